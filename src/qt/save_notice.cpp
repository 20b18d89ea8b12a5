/*
 * Keeps a label in the menu bar in step with the last save: it starts hidden, and show changes its
 * text, tooltip and visibility together when the failure text differs from the remembered one.
 */
#include "qt/save_notice.h"

#include <QMenuBar>

#include "qt/menu_corner.h"

namespace column {

SaveNotice::SaveNotice(QMenuBar* bar) : label_(new QLabel(bar)) {
  label_->setObjectName(QStringLiteral("save_notice"));
  label_->setStyleSheet(QStringLiteral("color: rgb(200, 0, 0); padding-right: 4px;"));
  add_beside_menus(bar, label_);
  label_->hide();
}

void SaveNotice::show(const std::string& failure) {
  // Drawn after every event: only a change touches the label.
  if (failure == shown_) return;
  shown_ = failure;
  label_->setText(failure.empty() ? QString() : QStringLiteral("Настройки не сохранены"));
  label_->setToolTip(failure.empty() ? QString()
                                     : QStringLiteral("Файл настроек не сохранен\n") +
                                           QString::fromStdString(failure));
  label_->setVisible(!failure.empty());
}

}  // namespace column
