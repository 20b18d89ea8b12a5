/*
 * An event filter on the application object queues a report when a QWindow is first exposed; the
 * queued call prints the time and ends the event loop with code 0.
 */
#include "qt/first_window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace column {

namespace {

class FirstExpose : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (done_ || event->type() != QEvent::Expose) return false;
    auto* window = qobject_cast<QWindow*>(watched);
    // An Expose event also arrives when a window stops being exposed, so the event alone is not
    // enough.
    if (!window || !window->isExposed()) return false;
    done_ = true;
    // Queued: the expose paints the window before the loop comes back to this.
    QTimer::singleShot(0, this, [] {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      std::printf("first window %lld\n",
                  static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
      std::fflush(stdout);
      QCoreApplication::exit(0);
    });
    return false;
  }

 private:
  bool done_ = false;
};

}  // namespace

void report_first_window() {
  const char* value = std::getenv("COLUMN_FIRST_WINDOW_EXIT");
  if (!value || std::strcmp(value, "1") != 0 || !QCoreApplication::instance()) return;
  // The application is the filter's parent and deletes it. Installed there, the filter sees events
  // bound for other objects too.
  QCoreApplication::instance()->installEventFilter(new FirstExpose(QCoreApplication::instance()));
}

}  // namespace column
