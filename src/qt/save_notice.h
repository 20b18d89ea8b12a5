// Where the operator sees that the settings are not saved: a short red line beside the menus
// that stays from a failed save until a save succeeds, whatever the status box shows meanwhile
// (the next tick replaces its text). The full reason is its tooltip.
#pragma once

#include <QLabel>
#include <string>

class QMenuBar;

namespace column {

class SaveNotice {
 public:
  explicit SaveNotice(QMenuBar* bar);
  // The failure of the last save, or an empty text when it succeeded.
  void show(const std::string& failure);
  const QLabel* label() const { return label_; }

 private:
  QLabel* label_;
  std::string shown_;
};

}  // namespace column
