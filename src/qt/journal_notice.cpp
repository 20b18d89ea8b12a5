#include "qt/journal_notice.h"

#include <QMenuBar>

#include "qt/menu_corner.h"

namespace column {

JournalNotice::JournalNotice(QMenuBar* bar) : label_(new QLabel(bar)) {
  label_->setObjectName(QStringLiteral("journal_notice"));
  label_->setStyleSheet(QStringLiteral("color: rgb(200, 0, 0); padding-right: 4px;"));
  add_beside_menus(bar, label_);
  label_->hide();
}

void JournalNotice::show(const std::string& text) {
  const QString full = QString::fromStdString(text);
  // The bar is narrow: the line says what, the tooltip says where and why.
  label_->setText(full.isEmpty() ? QString() : QStringLiteral("Журнал не пишется"));
  label_->setToolTip(full);
  label_->setVisible(!full.isEmpty());
}

}  // namespace column
