// The stop sound's output, without Qt Multimedia in the program: it comes from the sound
// module (sound.so, src/modules), loaded at the first sound.
#pragma once

#include <QString>
#include <memory>

namespace column {

class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  // Whether the machine has a sound output now.
  virtual bool has_output() = 0;
  // Starts the file at `path`; it plays once loaded, and nothing waits for it.
  virtual void play(const QString& path) = 0;
};

// The output with Qt Multimedia, in a program that links it (the sound module).
std::unique_ptr<SoundOutput> make_sound_output();

// The sound module's entry: a new output, the caller's to delete; on the window's thread.
inline constexpr const char* kSoundModule = "sound.so";
inline constexpr const char* kSoundEntry = "column_make_sound_output";
using MakeSoundOutput = SoundOutput* (*)();

}  // namespace column
