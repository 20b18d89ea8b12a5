#include "qt/live_trend.h"


namespace column {

LiveTrend::LiveTrend(WindowLink& link, QMenuBar* bar) : bar_(bar) {
  link.add_record_observer(
      [this](const EventView& v, std::int64_t wall_ms, const EstimateValues* estimates) {
        data_.set_estimates(estimates);
        data_.observe(v, wall_ms);
        data_.set_estimates(nullptr);
      });
  entry_ = bar->addAction(QStringLiteral("График"));
  entry_->setObjectName(QStringLiteral("trend"));
  QObject::connect(entry_, &QAction::triggered, entry_, [this] { open(); });
}

void LiveTrend::allow_notes(std::function<void(const std::string&)> add) {
  add_note_ = std::move(add);
  if (window_) window_->allow_notes(add_note_);
}

void LiveTrend::open() {
  if (!window_) {
    window_ = std::make_unique<TrendWindow>(data_);
    if (add_note_) window_->allow_notes(add_note_);
    // Beside the controller's window, which stays on top of everything.
    window_->move(bar_->window()->frameGeometry().topRight() + QPoint(8, 0));
  }
  window_->refresh(true);
  window_->show();
  window_->raise();
  window_->activateWindow();
}

}  // namespace column
