// A test that runs column-sim's commands in a fresh folder of its own, as a user would in a
// scratch folder, with a decimal comma, and keeps what each run printed.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace column {

struct SimRunTest : ::testing::Test {
  using Runner = int (*)(const std::vector<std::string>&, std::ostream&, std::ostream&);

  testing::TempDir dir;
  std::filesystem::path before = std::filesystem::current_path();
  std::string out, err;

  SimRunTest() { std::filesystem::current_path(dir.path()); }
  ~SimRunTest() override { std::filesystem::current_path(before); }

  int run_sim(Runner runner, std::vector<std::string> args) {
    args.insert(args.begin(), "--locale=comma");
    std::ostringstream o, e;
    const int rc = runner(args, o, e);
    out = o.str();
    err = e.str();
    return rc;
  }
};

}  // namespace column
