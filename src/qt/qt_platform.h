// The window's side of the platform: message boxes, the stop sound and the topmost window.
// Port writes and program starts go to the platform it wraps. The control loop calls it on
// its own thread: what needs the window is handed to the window's thread and never waited for.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/box_queue.h"
#include "platform/platform.h"

namespace column {

class SoundOutput;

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
  // The boxes wait until `window` (the program's window, about to be shown) has been painted
  // for the first time, so that it is on the screen first with the boxes over it, and its start
  // is not held up by theirs; on the window's thread.
  void hold_boxes_until_painted(QWidget& window);

  PortOutput& port() override { return outside_.port(); }
  // Shows the box on the window's thread and returns at once: the boxes come one at a time,
  // in order, with one OK button; a text asked for again while its box is open is counted
  // on it ("… (3)").
  void message_box(const std::string& text) override;
  // Starts "stop.wav" of the working directory on the window's thread. A missing file is not
  // heard; false only when the machine has no sound output at all. The sound's module is
  // loaded at the first sound, on the window's thread: until then an output is taken for
  // granted, and when that first look finds none (or no module), the stop's box is shown
  // from there, as the controller shows it for every later stop.
  bool play_sound(const std::string& file) override;
  void start_program(const std::string& path) override;
  void make_topmost() override;

  // On the window's thread: the box in front, if one is open, and the boxes waiting.
  QMessageBox* open_box() const { return box_.data(); }
  const BoxQueue& boxes() const { return boxes_; }

 private:
  // On the window's thread.
  void add_box(const std::string& text);
  void show_front();
  void release_boxes();
  void play(const std::string& file);
  void raise_window();

  Platform& outside_;
  QObject receiver_;  // lives on the window's thread: what is handed over runs there
  QPointer<QWidget> window_;
  std::unique_ptr<SoundOutput> sound_;
  bool sound_looked_ = false;  // on the window's thread
  BoxQueue boxes_;
  QPointer<QMessageBox> box_;
  bool boxes_held_ = false;  // on the window's thread
  std::atomic<bool> audio_{true};
};

}  // namespace column
