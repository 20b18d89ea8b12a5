// make-stop-wav FILE: writes the controller's stop sound. Run by the build.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "stop_sound.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make-stop-wav FILE\n";
    return 2;
  }
  const std::string wave = column::wave_file(column::stop_sound_samples(), column::kStopSoundRate);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(wave.data(), static_cast<std::streamsize>(wave.size()));
  out.close();
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
