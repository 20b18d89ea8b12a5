// The log's last-line reader and the field cutting, against the line rule applied to the whole
// file. A few leading bytes of the input choose the code page, the kept length and a stretch of
// filler, so that line ends fall on every side of the reader's block boundaries and of its
// window, beyond which a last line is refused as too long.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cycle/acquisition.h"
#include "fuzz_support.h"
#include "platform/failure.h"
#include "platform/text_file.h"

namespace column::fuzz {
namespace {

constexpr std::size_t kKeep[] = {
    0, 1, kLogLineRead - 1, kLogLineRead, kLogLineRead + 1, 4096, kLastLineBlock + 3};
const std::string kFiller[] = {"x", std::string(1, '\0'), "\r\n", "\n", "\r", " "};

void check_field(std::string_view line, std::size_t first, std::size_t width) {
  const std::string field = log_field(line, first, width);
  if (field.size() > width) fail("a field wider than its columns");
  if (!field.empty() && (field.front() == ' ' || field.back() == ' '))
    fail("a field with spaces left at its ends");
  // The field lies within its columns of the line.
  if (!field.empty()) {
    const std::string_view columns = line.substr(first - 1, width);
    if (columns.find(field) == std::string_view::npos) fail("a field not from its columns");
  }
}

// The last line by the line rule, found going forwards: a line ends at CR, an LF right after
// the CR belongs to that line end, and a final line end starts no further line.
std::string_view last_line_forwards(std::string_view bytes) {
  std::size_t start = 0;
  std::string_view last;
  for (std::size_t cr; (cr = bytes.find('\r', start)) != std::string_view::npos;) {
    last = bytes.substr(start, cr - start);
    start = cr + 1;
    if (start < bytes.size() && bytes[start] == '\n') ++start;
  }
  return start < bytes.size() ? bytes.substr(start) : last;
}

}  // namespace
}  // namespace column::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace column;
  using namespace column::fuzz;
  if (size < 4) return 0;
  const CodePage page = (data[0] & 1) ? CodePage::cp1251 : CodePage::utf8;
  const std::size_t keep = kKeep[(data[0] >> 1) % std::size(kKeep)];
  const std::string& filler = kFiller[(data[0] >> 4) % std::size(kFiller)];
  // Up to about 2.5 blocks of filler, placed at a chosen point of the rest of the input.
  const std::size_t repeats = (static_cast<std::size_t>(data[1]) << 8 | data[2]) * 3;
  const std::string_view rest = as_text(data + 4, size - 4);
  const std::size_t split = rest.empty() ? 0 : data[3] % (rest.size() + 1);

  // Doubled up rather than appended one by one: the harness's own loops cost coverage calls.
  std::string fill = repeats > 0 ? filler : std::string();
  while (fill.size() < repeats * filler.size()) fill += fill;
  fill.resize(repeats * filler.size());
  std::string bytes(rest.substr(0, split));
  bytes += fill;
  bytes += rest.substr(split);

  static const std::string path = temp_file("keeper.log");
  write_file(path, bytes);

  const std::string last(last_line_forwards(bytes));
  LastLine got;
  try {
    got = read_last_line(path, page, keep);
  } catch (const Failure& f) {
    // Only a last line longer than the search's window is refused, and as too long.
    const std::string why = f.what();
    if (last.size() <= kLastLineWindow) fail("a readable file failed: " + why);
    if (why != kLineTooLong && why != kLineTooLongBareLf)
      fail("refused for another reason: " + why);
    return 0;
  }
  if (last.size() > kLastLineWindow) fail("a line longer than the window was read");
  if (got.length != last.size()) fail("the last line's length differs from the line rule's");
  if (got.text != to_utf8(last.substr(0, keep), page))
    fail("the kept text is not the start of the last line");

  // The acquisition's columns, and one chosen by the input.
  const std::string raw = last.substr(0, kLogLineRead);
  check_field(raw, 1, 8);
  for (std::size_t first = 10; first <= 50; first += 10) check_field(raw, first, 9);
  check_field(last, 1 + data[3] % 70, data[2] % 12);
  return 0;
}
