#include "qt/pressure_notice.h"

#include <QMenuBar>
#include <cerrno>  // program_invocation_short_name
#include <cstdio>

#include "qt/menu_corner.h"

namespace column {

PressureNotice::PressureNotice(QMenuBar* bar, int back_ms) : QObject(bar), label_(new QLabel(bar)) {
  label_->setObjectName(QStringLiteral("pressure_notice"));
  add_beside_menus(bar, label_);
  label_->hide();
  back_.setSingleShot(true);
  back_.setInterval(back_ms);
  connect(&back_, &QTimer::timeout, label_, [this] {
    if (!failing_) label_->hide();
  });
}

std::function<void(const std::string&)> PressureNotice::teller() {
  // Queued to this object: a call still waiting when it goes is dropped with it.
  return [this](const std::string& problem) {
    QMetaObject::invokeMethod(
        this, [this, problem] { show(problem); }, Qt::QueuedConnection);
  };
}

void PressureNotice::show(const std::string& problem) {
  // Standard error from here, the window's thread: a stalled pipe never holds up the cycle.
  if (!problem.empty()) {
    // Once as it starts failing; a reason that changes meanwhile (the device's file gone, then
    // no such device) only changes the tooltip.
    if (!failing_) std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, problem.c_str());
    failing_ = true;
    back_.stop();
    label_->setStyleSheet(QStringLiteral("color: rgb(200, 0, 0); padding-right: 4px;"));
    label_->setText(QStringLiteral("Давление ✗"));
    label_->setToolTip(QString::fromStdString(problem));
    label_->show();
    return;
  }
  if (!failing_) return;
  failing_ = false;
  std::fprintf(stderr, "%s: the pressure sensor reads again\n", program_invocation_short_name);
  label_->setStyleSheet(QStringLiteral("color: rgb(0, 110, 0); padding-right: 4px;"));
  label_->setText(QStringLiteral("Давление ✓"));
  label_->setToolTip(QStringLiteral("Датчик давления читается снова"));
  back_.start();
}

}  // namespace column
