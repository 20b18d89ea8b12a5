/*
 * Copies the settings file into a scratch folder, runs the simulated column there and returns what
 * the run printed.
 */
#include "setup/dry_run.h"

#include <filesystem>
#include <sstream>

#include "plant_runner.h"
#include "platform/failure.h"
#include "scratch_folder.h"

namespace column {

namespace fs = std::filesystem;

std::string dry_run_summary(const std::string& type) {
  ScratchFolder scratch("setup");
  std::error_code error;
  fs::copy_file("mytunes.log", scratch.file("mytunes.log"), error);
  if (error) throw Failure("mytunes.log: " + error.message());
  const fs::path here = fs::current_path();
  // The current folder belongs to the whole process, so relative paths opened during the run
  // resolve inside the scratch folder.
  fs::current_path(scratch.path());
  std::ostringstream out, err;
  const int status = run_plant({"--type", type}, out, err);
  fs::current_path(here);
  if (status != 0) throw Failure("the dry run failed: " + err.str());
  return out.str();
}

}  // namespace column
