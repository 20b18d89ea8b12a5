#include "qt/live_trend.h"


namespace column {

LiveTrend::LiveTrend(WindowLink& link, QMenuBar* bar) : bar_(bar) {
  link.add_record_observer(
      [this](const EventView& v, std::int64_t wall_ms) { data_.observe(v, wall_ms); });
  entry_ = bar->addAction(QStringLiteral("График"));
  entry_->setObjectName(QStringLiteral("trend"));
  QObject::connect(entry_, &QAction::triggered, entry_, [this] { open(); });
}

void LiveTrend::open() {
  if (!window_) {
    window_ = std::make_unique<TrendWindow>(data_);
    // Beside the controller's window, which stays on top of everything.
    window_->move(bar_->window()->frameGeometry().topRight() + QPoint(8, 0));
  }
  window_->refresh(true);
  window_->show();
  window_->raise();
  window_->activateWindow();
}

}  // namespace column
