/*
 * Carries samples from the observer to the chart through one queue guarded by a mutex. The
 * observer appends to waiting_; a one-second timer, data() and the panel's own refresh empty it
 * into data_ through take_waiting(). open() builds the panel over data_ the first time and
 * afterwards refreshes and raises the same one.
 */
#include "qt/live_trend.h"

#include <QMessageBox>
#include <cstdio>

#include "model/controller.h"
#include "platform/optional_module.h"
#include "qt/qt_platform.h"

namespace column {

LiveTrend::LiveTrend(Controller& c, QMenuBar* bar, std::function<std::int64_t()> wall_ms,
                     const Estimates* estimates)
    : c_(c), wall_ms_(std::move(wall_ms)), bar_(bar) {
  observer_ = c_.observers.add([this, estimates](const EventView& v) {
    // The sample is made before the lock is taken, so the mutex is held just for the queue itself.
    TrendSample sample = trend_sample(v, wall_ms_(), estimates ? &estimates->values() : nullptr);
    std::lock_guard lock(mutex_);
    if (waiting_.size() >= kMaxWaiting) waiting_.pop_front();
    waiting_.push_back(std::move(sample));
  });
  entry_ = bar->addAction(QStringLiteral("График"));
  entry_->setObjectName(QStringLiteral("trend"));
  QObject::connect(entry_, &QAction::triggered, entry_, [this] { open(); });
  // Taken in now and then whether the window is open or not, so that little waits.
  take_.setInterval(1000);
  QObject::connect(&take_, &QTimer::timeout, entry_, [this] { take_waiting(); });
  take_.start();
}

// The observer's callback uses the mutex and the list, so it is removed while both still exist.
LiveTrend::~LiveTrend() { c_.observers.remove(observer_); }

void LiveTrend::take_waiting() {
  std::deque<TrendSample> samples;
  {
    std::lock_guard lock(mutex_);
    // The swap keeps the lock short: new samples can queue up while these are applied, oldest
    // first.
    samples.swap(waiting_);
  }
  for (const TrendSample& s : samples) data_.apply(s);
}

void LiveTrend::allow_notes(std::function<void(const std::string&)> add) {
  add_note_ = std::move(add);
  // Works in either order with open(): an existing window gets the handler now, a later one gets
  // it from add_note_.
  if (window_) window_->allow_notes(add_note_);
}

const TrendData& LiveTrend::data() {
  take_waiting();
  return data_;
}

void LiveTrend::open() {
  if (!window_) {
    std::string problem;
    const auto make = module_function<MakeTrendPanel>(kTrendModule, kTrendEntry, problem);
    // On failure window_ stays empty, so the next click tries the module again.
    if (!make) {
      std::fprintf(stderr, "%s\n", problem.c_str());
      // Holding nothing, like the controller's boxes: "Стоп системы" stays at hand.
      auto* box =
          new QMessageBox(QMessageBox::Warning, QString::fromUtf8(kProgramTitle),
                          QStringLiteral("График недоступен: ") + QString::fromStdString(problem),
                          QMessageBox::Ok, bar_->window());
      box->setWindowFlag(Qt::WindowStaysOnTopHint, true);  // above the main window
      box->setWindowModality(Qt::NonModal);
      box->setAttribute(Qt::WA_DeleteOnClose);
      box->setObjectName(QStringLiteral("trend-missing"));
      box->show();
      return;
    }
    window_.reset(make(data_));
    window_->set_before_refresh([this] { take_waiting(); });
    if (add_note_) window_->allow_notes(add_note_);
    // Beside the controller's window, which stays on top of everything.
    window_->widget().move(bar_->window()->frameGeometry().topRight() + QPoint(8, 0));
  }
  QWidget& window = window_->widget();
  window_->refresh(true);
  window.show();
  window.raise();
  window.activateWindow();
}

}  // namespace column
