// The window's side of the platform: modal message boxes, the stop sound and the topmost
// window. Port writes and program starts go to the platform it wraps.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "platform/platform.h"

class QSoundEffect;

namespace column {

// The title of the program's message boxes.
inline constexpr const char* kProgramTitle = "Тальвер";

// A sound file in a folder: the name as given, or else the one file whose name matches it
// without regard to case (a "Stop.wav" copied from elsewhere). Empty when there is none.
QString find_sound_file(const QString& folder, const QString& name);

// A message text for a Qt box: the record's CR LF line ends become Qt's line ends.
QString box_text(const std::string& text);

// One controller per working folder: a second one would drive the same relays and write the
// same settings file. Takes the folder for the rest of the process's life; when another
// process holds it (or it cannot be locked), says so in a box and returns false.
bool hold_working_folder();

class QtPlatform : public Platform {
 public:
  explicit QtPlatform(Platform& outside);
  ~QtPlatform() override;

  // The window that owns the boxes and is kept on top; set once it exists.
  void set_window(QWidget* window) { window_ = window; }
  // Called each time a message box has closed (the event host moves its clock on).
  void set_after_box(std::function<void()> after_box) { after_box_ = std::move(after_box); }

  bool write_port_first(std::uint16_t address, std::uint8_t byte) override;
  bool write_port_second(std::uint16_t address, std::uint8_t byte) override;
  std::string port_message(PortMessage which) override { return outside_.port_message(which); }
  void message_box(const std::string& text) override;
  // Starts "stop.wav" of the working directory without waiting. A missing file is not heard;
  // false only when the machine has no sound output at all.
  bool play_sound(const std::string& file) override;
  void start_program(const std::string& path) override;
  void make_topmost() override;

 private:
  Platform& outside_;
  QPointer<QWidget> window_;
  std::unique_ptr<QSoundEffect> sound_;
  std::function<void()> after_box_;
};

}  // namespace column
