/*
 * Plays local files through one QSoundEffect that lives as long as the output, and asks Qt for the
 * audio devices anew at each has_output call.
 */
#include "qt/sound_output.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace column {

namespace {

class EffectOutput : public SoundOutput {
 public:
  bool has_output() override { return !QMediaDevices::audioOutputs().isEmpty(); }
  void play(const QString& path) override {
    const QUrl url = QUrl::fromLocalFile(path);
    // The same file again keeps its loaded source.
    if (effect_.source() != url) effect_.setSource(url);
    effect_.play();
  }

 private:
  QSoundEffect effect_;
};

}  // namespace

std::unique_ptr<SoundOutput> make_sound_output() { return std::make_unique<EffectOutput>(); }

}  // namespace column
