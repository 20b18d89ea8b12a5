// column-trend: the chart of a run from its file (a journal of column-controller, a trace of
// column-sim plant or a journal of column-sim replay), followed while it grows; or, with --png,
// drawn into a picture without a display.
#include <QApplication>
#include <iostream>
#include <string>
#include <vector>

#include "programs/options.h"
#include "journal/trend_data.h"
#include "qt/trend_window.h"
#include "trend/trend_file.h"

namespace {

const column::cli::Program kProgram{
    "column-trend",
    "FILE.csv",
    "The chart of a run: the four roles' temperatures with their thresholds, the valve's open\n"
    "times, the starts and stops. FILE.csv is a journal (journal/ of the controller's folder),\n"
    "a trace of column-sim plant or a journal of column-sim replay; the chart follows it while\n"
    "it grows. The wheel zooms, a drag or the arrow keys pan, Home shows the whole run.",
    {{"png", "OUT.png", "draw the whole run into OUT.png without a display, and end"},
     {"size", "WxH", "the picture's size in pixels (default 1200x700)"},
     {"column", "NAME", "the column's name in the picture's title"}},
    ""};

}  // namespace

int main(int argc, char** argv) {
  column::cli::Parsed parsed;
  // A status from parse ends the program here with that code. Without one, parsed holds the
  // operands and options read below.
  if (auto status = column::cli::parse(kProgram, std::vector<std::string>(argv + 1, argv + argc),
                                       parsed, std::cout, std::cerr, 1)) {
    return *status;
  }
  if (parsed.operands.empty())
    return column::cli::usage_error(kProgram, "FILE.csv is missing", std::cerr);
  std::string png, column_name;
  int width = 1200, height = 700;
  try {
    // Options are applied in the order given, so a later one of the same name overwrites the
    // earlier.
    for (const column::cli::Given& given : parsed.options) {
      if (given.name == "png") png = given.value;
      if (given.name == "column") column_name = given.value;
      if (given.name == "size") {
        const std::size_t x = given.value.find('x');
        if (x == std::string::npos)
          throw column::cli::UsageError("--size is WxH, such as 1200x700");
        // With 1200x700 the x stands at position 4: "1200" is read as the width, within 200 to
        // 10000, and "700" as the height, within 150 to 10000.
        width =
            static_cast<int>(column::cli::integer({"size", given.value.substr(0, x)}, 200, 10000));
        height =
            static_cast<int>(column::cli::integer({"size", given.value.substr(x + 1)}, 150, 10000));
      }
    }
  } catch (const std::exception& e) {
    return column::cli::usage_error(kProgram, e.what(), std::cerr);
  }
  // A picture needs no display.
  if (!png.empty() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication picks its platform plugin while it is constructed, so the variable has to be set
  // before this line. A platform already named in the environment is kept.
  QApplication app(argc, argv);

  column::TrendData data;
  // The file object holds a reference to data and fills it, so data is declared first and
  // destroyed after it.
  column::TrendFile file(parsed.operands[0], data);
  // The first read is made by hand, so a file that cannot be read ends the program before a window
  // or picture appears. The timer's later reads drop their error text.
  if (const std::string error = file.read_more(); !error.empty()) {
    return column::cli::usage_error(kProgram, "cannot read " + parsed.operands[0] + ": " + error,
                                    std::cerr);
  }
  // An empty file reads without an error but adds no record, so it has to be caught separately.
  if (!data.has_heads()) {
    return column::cli::usage_error(kProgram, parsed.operands[0] + " holds no rows", std::cerr);
  }
  if (!png.empty()) {
    const std::string& path = parsed.operands[0];
    // The caption shows the name without its folders: in journal/run.csv the last slash is at 7,
    // so the text from 8 on, run.csv, is taken. A path without a slash is used whole.
    const column::TrendCaption caption{
        QString::fromStdString(column_name),
        QString::fromStdString(path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1))};
    if (!column::save_trend_png(data, QString::fromStdString(png), QSize(width, height), caption)) {
      std::cerr << "column-trend: cannot write " << png << '\n';
      return 1;
    }
    return 0;
  }
  column::TrendWindow window(data);
  window.setWindowTitle(QStringLiteral("График: ") + QString::fromStdString(parsed.operands[0]));
  window.show();
  // Following goes on from the offset the first read reached. Its timer fires only once app.exec()
  // runs the event loop.
  file.follow();
  return app.exec();
}
