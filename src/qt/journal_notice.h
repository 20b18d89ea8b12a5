// Where the operator sees that the run journal cannot be written: a short red line at the right
// end of the menu bar, beside the menus, so that the status box and every panel stay as they are.
// Empty (and so invisible) while rows go in; the full text is its tooltip.
#pragma once

#include <QLabel>
#include <string>

class QMenuBar;

namespace column {

class JournalNotice {
 public:
  explicit JournalNotice(QMenuBar* bar);
  // The failure's text, or an empty one when the journal is written again.
  void show(const std::string& text);
  const QLabel* label() const { return label_; }

 private:
  QLabel* label_;
};

}  // namespace column
