// column-sim: hosts the controller core on the fake platform in virtual time.
#include <clocale>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "plant_runner.h"
#include "platform/linux_platform.h"
#include "script/script_runner.h"

namespace {

int usage() {
  std::cerr << "usage: column-sim script [FILE]\n"
               "       column-sim plant [options]   (--help for the options)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  column::ignore_file_size_signal();
  // The code page of the system's files comes from the environment's character set.
  std::setlocale(LC_CTYPE, "");
  if (argc >= 2 && std::string_view(argv[1]) == "plant") {
    return column::run_plant(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr);
  }
  if (argc < 2 || argc > 3 || std::string_view(argv[1]) != "script") return usage();

  column::ScriptRunner runner(std::cout, std::cerr);
  if (argc == 2 || std::string_view(argv[2]) == "-") return runner.run(std::cin);
  std::ifstream file(argv[2], std::ios::binary);
  if (!file) {
    std::cerr << "error: cannot open " << argv[2] << '\n';
    return 2;
  }
  return runner.run(file);
}
