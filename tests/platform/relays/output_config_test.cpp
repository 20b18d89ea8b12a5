/*
 * Checks how the text of an outputs file becomes an `OutputConfig`, how that is described in one
 * line, and how bad input is refused. Most cases pass text straight to `parse_output_config`,
 * whose second argument is the name that leads its failure messages. The last test goes through
 * `read_output_config` with real paths in a temporary folder, where the path takes the place of
 * that name. Messages are compared whole, so a change of wording, line number or default shows up
 * here.
 */
#include "platform/relays/output_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>

#include "temp_dir.h"

namespace column {
namespace {

using testing::failure_text;
using testing::TempDir;

TEST(OutputConfig, ReadsEachKind) {
  // Empty text is a valid configuration: the parallel port with its default device.
  const OutputConfig parport = parse_output_config("", "outputs.conf");
  EXPECT_EQ(parport.kind, OutputKind::parport);
  EXPECT_EQ(parport.parport_device, "/dev/parport0");

  const OutputConfig other = parse_output_config("kind=parport\ndevice = /dev/parport1\n", "f");
  EXPECT_EQ(other.parport_device, "/dev/parport1");

  // CRLF line ends, a comment and a blank line must leave no trace in the values, and the offsets
  // must keep their written order.
  const OutputConfig gpio = parse_output_config(
      "# relays on the header\r\n\r\n  kind = gpio \r\nchip = /dev/gpiochip4\r\n"
      "lines = 17 27 22 23 24 25 5 6\r\ntimeout = 20\r\n",
      "f");
  EXPECT_EQ(gpio.kind, OutputKind::gpio);
  EXPECT_EQ(gpio.gpio_chip, "/dev/gpiochip4");
  EXPECT_EQ(gpio.gpio_lines, (std::array<unsigned, 8>{17, 27, 22, 23, 24, 25, 5, 6}));
  EXPECT_EQ(gpio.timeout_ms, 20);

  // `serial` stands before `kind` here, so whether a key suits the kind can only be decided once
  // the whole text has been read.
  const OutputConfig relay = parse_output_config("serial = QWERT\nkind = hidrelay\n", "f");
  EXPECT_EQ(relay.kind, OutputKind::hidrelay);
  EXPECT_EQ(relay.relay_serial, "QWERT");
  // No timeout was given, so this is the default.
  EXPECT_EQ(relay.timeout_ms, 50);

  const OutputConfig ftdi =
      parse_output_config("kind = ftdi\nserial = A10KZP45ABCDEFGH\ntimeout = 300\n", "f");
  EXPECT_EQ(ftdi.kind, OutputKind::ftdi);
  EXPECT_EQ(ftdi.relay_serial, "A10KZP45ABCDEFGH");
  EXPECT_EQ(ftdi.timeout_ms, 300);
}

TEST(OutputConfig, ActiveLowNamesPinsOfEveryKind) {
  // Pin p sets bit p - 2 of the mask. "2 3 9" gives 0x01 | 0x02 | 0x80 = 0x83, and "4,5, 6", with
  // commas and spaces mixed, gives 0x04 | 0x08 | 0x10 = 0x1C.
  struct Case {
    std::string value;
    int mask;
  } cases[] = {{"yes", 0xFF}, {"no", 0x00}, {"2", 0x01}, {"9", 0x80},
               {"2 3 9", 0x83}, {"4,5, 6", 0x1C}};
  for (const Case& k : cases) {
    for (const std::string kind : {"parport", "gpio", "hidrelay", "ftdi"}) {
      std::string text = "kind = " + kind + "\nactive_low = " + k.value + "\n";
      // The gpio kind is refused without a chip and eight lines, so they are added to let the mask
      // be reached.
      if (kind == "gpio") text += "chip = c\nlines = 0 1 2 3 4 5 6 7\n";
      EXPECT_EQ(parse_output_config(text, "f").active_low, k.mask) << text;
    }
  }
  EXPECT_EQ(parse_output_config("", "f").active_low, 0);
}

TEST(OutputConfig, DescribesThePortInOneLine) {
  EXPECT_EQ(describe(parse_output_config("", "f")), "parport: /dev/parport0, then direct port I/O");
  EXPECT_EQ(
      describe(parse_output_config("kind=gpio\nchip=cp2112_gpio\nlines=7 6 5 4 3 2 1 0\n", "f")),
      "gpio: chip cp2112_gpio, lines 7 6 5 4 3 2 1 0, timeout 50 ms");
  EXPECT_EQ(describe(parse_output_config("kind=hidrelay\ntimeout=200\n", "f")),
            "hidrelay: the one USB relay board, timeout 200 ms");
  EXPECT_EQ(describe(parse_output_config("kind=hidrelay\nserial=QWERT\n", "f")),
            "hidrelay: USB relay board QWERT, timeout 50 ms");
  EXPECT_EQ(describe(parse_output_config("kind=ftdi\n", "f")),
            "ftdi: the one FTDI relay board, timeout 50 ms");
  // With all eight pins inverted the description says just "active low", without a pin list.
  EXPECT_EQ(describe(parse_output_config("active_low = yes\n", "f")),
            "parport: /dev/parport0, then direct port I/O, active low");
  // The pins come out in ascending order, not as written, because the mask 0x81 keeps no order.
  EXPECT_EQ(describe(parse_output_config("kind=hidrelay\nactive_low = 9 2\n", "f")),
            "hidrelay: the one USB relay board, timeout 50 ms, active low pins 2 9");
}

TEST(OutputConfig, RefusesWhatIsNotRightWithLineAndReason) {
  const std::string gpio = "kind = gpio\nchip = cp2112_gpio\n";
  // A fault in a given line is reported with that line's number, while a key missing altogether
  // has no line to name. Without a `kind` line the keys are judged as parport's, which is why a
  // lone `serial = AB` is refused. The timeouts 9 and 1001 lie just outside the accepted range of
  // 10 to 1000, and the two long serials are one character over their kind's limit.
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"kind = lpt\n", "outputs.conf: line 1: kind \"lpt\" is none of parport, gpio, hidrelay, ftdi"},
      {"\nkind: gpio\n", "outputs.conf: line 2: \"kind: gpio\" is not key = value"},
      {"kind = gpio\nspeed = 3\n", "outputs.conf: line 2: unknown key \"speed\""},
      {"kind = parport\nkind = gpio\n", "outputs.conf: line 2: \"kind\" is given twice"},
      {"serial =\n", "outputs.conf: line 1: \"serial\" has no value"},
      {"serial = AB\n", "outputs.conf: line 1: \"serial\" is not a key of kind parport"},
      {"kind = hidrelay\nchip = x\n",
       "outputs.conf: line 2: \"chip\" is not a key of kind hidrelay"},
      {"kind = gpio\nlines = 1 2 3 4 5 6 7 8\n", "outputs.conf: kind gpio needs chip"},
      {gpio, "outputs.conf: kind gpio needs lines (eight offsets)"},
      {gpio + "lines = 1 2 3 4 5 6 7\n",
       "outputs.conf: line 3: lines needs eight offsets, for pins 2 to 9"},
      {gpio + "lines = 1 2 3 4 5 6 7 8 9\n",
       "outputs.conf: line 3: lines needs eight offsets, for pins 2 to 9"},
      {gpio + "lines = 1 2 3 4 5 6 7 x8\n",
       "outputs.conf: line 3: line offset \"x8\" is not a number"},
      {gpio + "lines = 1 2 3 4 5 6 7 -1\n",
       "outputs.conf: line 3: line offset \"-1\" is not a number"},
      {gpio + "lines = 1 2 3 4 5 6 7 1\n", "outputs.conf: line 3: line offset 1 is given twice"},
      {"kind = hidrelay\ntimeout = 9\n",
       "outputs.conf: line 2: timeout \"9\" is not 10 to 1000 ms"},
      {"kind = hidrelay\ntimeout = 1001\n",
       "outputs.conf: line 2: timeout \"1001\" is not 10 to 1000 ms"},
      {"kind = hidrelay\ntimeout = 50ms\n",
       "outputs.conf: line 2: timeout \"50ms\" is not 10 to 1000 ms"},
      {"kind = hidrelay\nserial = HIL02X\n",
       "outputs.conf: line 2: serial \"HIL02X\" is longer than the 5 characters a USB relay "
       "board reports"},
      {"kind = ftdi\nserial = A10KZP45ABCDEFGHI\n",
       "outputs.conf: line 2: serial \"A10KZP45ABCDEFGHI\" is longer than the 16 characters an "
       "FTDI board reports"},
      {"kind = ftdi\nchip = x\n", "outputs.conf: line 2: \"chip\" is not a key of kind ftdi"},
      {"active_low = 1\n", "outputs.conf: line 1: active_low \"1\" is none of yes, no or pins 2 to 9"},
      {"active_low = 2 10\n",
       "outputs.conf: line 1: active_low \"10\" is none of yes, no or pins 2 to 9"},
      {"active_low = Yes\n",
       "outputs.conf: line 1: active_low \"Yes\" is none of yes, no or pins 2 to 9"},
      {"active_low = ,\n", "outputs.conf: line 1: active_low \",\" is none of yes, no or pins 2 to 9"},
      {"active_low = 3 4 3\n", "outputs.conf: line 1: active_low pin 3 is given twice"},
  };
  for (const Case& k : cases) {
    // The message must match exactly; the input is printed on a mismatch, since the cases have no
    // names.
    EXPECT_EQ(failure_text([&] { parse_output_config(k.text, "outputs.conf"); }), k.message)
        << k.text;
  }
}

TEST(OutputConfig, NoFileIsTheParallelPortAndAnUnreadableOneIsRefused) {
  TempDir dir;
  // Nothing has been written at this path yet: a missing file means the defaults, not a failure.
  EXPECT_EQ(read_output_config(dir.file("outputs.conf")).kind, OutputKind::parport);

  const std::string good = dir.write("good.conf", "kind = hidrelay\n");
  EXPECT_EQ(read_output_config(good).kind, OutputKind::hidrelay);

  const std::string bad = dir.write("bad.conf", "kind = relays\n");
  EXPECT_EQ(failure_text([&] { read_output_config(bad); }),
            bad + ": line 1: kind \"relays\" is none of parport, gpio, hidrelay, ftdi");

  // A path that exists but can't be read as a file must not pass for a missing one, or the
  // parallel port would be chosen silently.
  EXPECT_EQ(failure_text([&] { read_output_config(dir.path().string()); }),
            dir.path().string() + ": Not a regular file");
  const std::string loop = dir.file("loop");
  // The link points to itself, so resolving it fails with an error other than "no such file".
  ASSERT_EQ(::symlink(loop.c_str(), loop.c_str()), 0);
  EXPECT_EQ(failure_text([&] { read_output_config(loop); }),
            loop + ": Too many levels of symbolic links");
  const std::string fifo = dir.file("fifo");
  // Nobody writes to this fifo, so a plain blocking open for reading would hang the test instead
  // of failing.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(failure_text([&] { read_output_config(fifo); }), fifo + ": Not a regular file");
}

}  // namespace
}  // namespace column
