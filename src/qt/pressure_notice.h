// Where the operator sees that the air pressure is not the sensor's: while the IIO pressure
// sensor gives nothing (gone, a bad value) the strength estimates go by the fixed pressure of
// estimates.conf, and a short red mark at the right end of the menu bar says so ("Давление ✗",
// the reason in its tooltip), beside the journal's notice and the broker's mark. When the sensor
// reads again the mark turns to "Давление ✓" for a while and goes. Standard error has the failure's first reason and the return.
#pragma once

#include <QLabel>
#include <QObject>
#include <QTimer>
#include <functional>
#include <string>

class QMenuBar;

namespace column {

class PressureNotice : public QObject {
 public:
  // A child of the bar, which it stands in. `back_ms`: how long "read again" stays.
  explicit PressureNotice(QMenuBar* bar, int back_ms = 10000);

  // What the estimates tell, on the control's thread, as they see the change: the sensor's
  // failure, or an empty text when it reads again. Only posts to the window's thread.
  std::function<void(const std::string&)> teller();
  // On the window's thread.
  void show(const std::string& problem);
  const QLabel* label() const { return label_; }

 private:
  QLabel* label_;
  QTimer back_;
  bool failing_ = false;
};

}  // namespace column
