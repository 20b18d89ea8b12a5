// column-logger: every period, the five configured temperature sensors read and one line
// appended to the log the controller reads. Started without arguments (as the controller starts
// it), it reads column-logger.conf in its working folder, or the one in the user's
// configuration folder.
#include <poll.h>
#include <signal.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "logger/logger_config.h"
#include "logger/sensor_list.h"
#include "logger/sensor_logger.h"
#include "programs/options.h"

namespace {

const column::cli::Program kProgram{
    "column-logger",
    "",
    "Reads five temperature sensors every period and appends one line to the temperature log\n"
    "that the controller reads: the time in characters 1 to 8, then each reading in a field of\n"
    "9 characters at 10, 20, 30, 40 and 50, ended by CR LF. A sensor without a reading writes\n"
    "0.00, which the controller takes as a read error; the cause goes to standard error and to\n"
    "the system log. A new logger takes the log over from one still running, which then ends.",
    {{"config", "FILE",
      "the configuration (default: ./column-logger.conf, else "
      "$XDG_CONFIG_HOME/column-logger/column-logger.conf)"},
     {"log", "FILE",
      "the log to write, in place of the configuration's log (relative to the working "
      "folder); the user unit writes keeper.log in the controller's working folder"},
     {"list", "",
      "show the sensors found with their readings, a configuration to start "
      "from, and the corrections of the configuration in use"},
     {"root", "DIR", "the folder that holds sys/ (default /; a laid-out tree for tests)"},
     {"lines", "N", "end after N lines (default: run until ended by a signal)"},
     {"step", "",
      "write a line each time standard input gives its time (hh:mm:ss, one a line) "
      "and then say \"written\" on standard output, instead of one every period "
      "(for a simulated column in virtual time); the end of the input ends the "
      "logger"}},
    "The configuration holds \"key = value\" lines ('#' starts a comment):\n"
    "  log = FILE        the log (relative to the configuration's folder)\n"
    "  period = SECONDS  0.1 to 3600 (default 1)\n"
    "  sensor1 = ...     up to sensor5, at least one of them a sensor, each one of:\n"
    "      w1 DEVICE                a 1-Wire thermometer (w1_therm), e.g. w1 28-0316a2794bff\n"
    "      hwmon DRIVER CHANNEL     a hardware-monitoring temperature, CHANNEL its label or tempN\n"
    "      none                     no sensor (the field reads 0.00)\n"
    "  offset1 = DEGREES  up to offset5: added to that sensor's readings (-20 to 20)\n"
    "  calibration1 = READ_LOW TRUE_LOW READ_HIGH TRUE_HIGH\n"
    "                    up to calibration5, instead of an offset: two reference points\n"
    "                    (e.g. ice water and boiling water) giving the sensor's gain and offset\n"
    "The user unit (systemctl --user enable --now column-logger) runs it in the controller's\n"
    "working folder, ~/.local/share/column-controller, writing keeper.log there (--log).\n"
    "Exit status: 0 when ended, 1 when the configuration, a sensor or the log cannot be used,\n"
    "2 for a bad option."};

// Standard error and the system log.
class SystemReporter : public column::Reporter {
 public:
  SystemReporter() { ::openlog("column-logger", LOG_PID, LOG_USER); }
  ~SystemReporter() override { ::closelog(); }
  void error(const std::string& text) override { say(LOG_ERR, text); }
  void notice(const std::string& text) override { say(LOG_NOTICE, text); }

 private:
  static void say(int priority, const std::string& text) {
    std::cerr << "column-logger: " << text << std::endl;
    ::syslog(priority, "%s", text.c_str());
  }
};

int fail(column::Reporter& reporter, const std::string& text) {
  reporter.error(text);
  return 1;
}

// Waits until `until` or a signal that ends the logger, whichever comes first.
bool wait_for(const sigset_t& ending, std::chrono::steady_clock::time_point until) {
  for (;;) {
    const auto left = until - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return true;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec wait{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    const int signal = ::sigtimedwait(&ending, nullptr, &wait);
    if (signal > 0) return false;
    if (errno != EAGAIN && errno != EINTR) return true;
  }
}

// The times of the lines from standard input, read a block at a time.
class StepInput {
 public:
  explicit StepInput(const sigset_t& ending) : ending_(ending) {}

  // The time of the next line, or nothing at the input's end or on a signal that ends the
  // logger.
  std::optional<std::string> next() {
    for (;;) {
      const timespec now{0, 0};
      if (::sigtimedwait(&ending_, nullptr, &now) > 0) return std::nullopt;
      const std::size_t eol = held_.find('\n');
      if (eol != std::string::npos) {
        std::string time = held_.substr(0, eol);
        held_.erase(0, eol + 1);
        if (!time.empty() && time.back() == '\r') time.pop_back();
        return time;
      }
      if (ended_) return std::nullopt;
      pollfd p{0, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[512];
      const ssize_t n = ::read(0, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A last time without its line end is no line.
        ended_ = true;
        held_.clear();
        continue;
      }
      held_.append(buf, static_cast<std::size_t>(n));
    }
  }

 private:
  const sigset_t& ending_;
  std::string held_;
  bool ended_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  column::cli::Parsed parsed;
  if (auto status = column::cli::parse(kProgram, std::vector<std::string>(argv + 1, argv + argc),
                                       parsed, std::cout, std::cerr)) {
    return *status;
  }
  std::string config_file, log_file, root = "/";
  bool list = false, step = false;
  long lines = 0;
  try {
    for (const column::cli::Given& g : parsed.options) {
      if (g.name == "config") config_file = g.value;
      if (g.name == "root") root = g.value;
      if (g.name == "log") log_file = g.value;
      if (g.name == "list") list = true;
      if (g.name == "step") step = true;
      if (g.name == "lines") lines = static_cast<long>(column::cli::integer(g, 1, 1000000000));
    }
  } catch (const column::cli::UsageError& e) {
    return column::cli::usage_error(kProgram, e.what(), std::cerr);
  }
  // The time zone is read once: its rules hold the changes to and from summer time, so the
  // local time of every line stays right without a look at the zone's file per line. A zone
  // the system is switched to takes a start of the logger.
  ::tzset();
  const column::SensorTree tree(root);
  const auto candidates =
      column::config_candidates(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  if (config_file.empty()) {
    for (const std::string& c : candidates) {
      if (::access(c.c_str(), F_OK) == 0) {
        config_file = c;
        break;
      }
    }
  }
  if (list) {
    column::print_sensor_list(tree, std::cout);
    // The corrections of the configuration a start would use, on the readings of now.
    if (!config_file.empty()) column::print_corrections(tree, config_file, std::cout);
    return 0;
  }

  SystemReporter reporter;
  if (config_file.empty()) {
    std::string where;
    for (const std::string& c : candidates) where += (where.empty() ? "" : " nor ") + c;
    return fail(reporter, "no configuration: neither " + where +
                              " exists (column-logger --list shows the sensors found and a "
                              "configuration to start from)");
  }
  column::LoggerConfig config;
  try {
    config = column::read_config(config_file);
  } catch (const column::ConfigError& e) {
    return fail(reporter, e.what());
  }
  if (!log_file.empty()) config.log = log_file;
  // A sensor that is not there at the start is a mistake of the configuration, not a failure.
  for (std::size_t i = 0; i < config.sensors.size(); ++i) {
    if (!tree.present(config.sensors[i])) {
      return fail(reporter, config_file + ": sensor" + std::to_string(i + 1) + " (" +
                                config.sensors[i].text() +
                                ") is not there (column-logger --list shows the sensors found)");
    }
  }

  // The ending signals are taken by sigtimedwait only: blocked here, before any thread starts.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGHUP);
  ::pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  try {
    column::LogWriter writer(config.log, {}, [&](pid_t old) {
      reporter.notice(config.log + ": taking the log over from the logger " + std::to_string(old));
    });
    column::SensorLogger sensors(tree, config.sensors, reporter);
    sensors.calibrate(config.calibrations);
    if (step) {
      StepInput input(ending);
      column::run_logger(
          sensors, writer, config.period_ms, reporter, [&] { return input.next(); }, lines,
          [] { (void)!::write(1, "written\n", 8); });
    } else {
      column::run_logger(sensors, writer, config.period_ms, reporter,
                         column::periodic_clock(config.period_ms,
                                                [&](std::chrono::steady_clock::time_point until) {
                                                  return wait_for(ending, until);
                                                }),
                         lines);
    }
  } catch (const column::WriterError& e) {
    return fail(reporter, e.what());
  }
  return 0;
}
