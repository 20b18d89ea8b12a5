// File faults for the scripted operator: commands that change files under a running controller,
// make the next save fail, and choose the Windows-1251 code page.
#pragma once

#include <iosfwd>
#include <string_view>

#include "model/controller.h"
#include "model/numbers.h"
#include "platform/text_file.h"

namespace column {

// What the file commands act on: the runner's number format and code page (chosen before
// `create`), the controller once it exists, and where `file show` prints.
struct FileCommandTarget {
  NumberFormat& number_format;
  CodePage& code_page;
  Controller* controller;
  std::ostream& out;
};

// Runs `line` when it is one of the file commands and returns true; false for any other line.
// Throws ScriptError for a file command it cannot carry out.
bool run_file_command(std::string_view line, FileCommandTarget target);

}  // namespace column
