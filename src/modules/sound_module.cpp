// The sound module (sound.so): the stop sound with Qt Multimedia, loaded at the first sound.
#include <type_traits>

#include "qt/sound_output.h"

extern "C" column::SoundOutput* column_make_sound_output() {
  return column::make_sound_output().release();
}
static_assert(std::is_same_v<decltype(&column_make_sound_output), column::MakeSoundOutput>);
