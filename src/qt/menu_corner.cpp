#include "qt/menu_corner.h"

#include <QHBoxLayout>
#include <QMenuBar>
#include <QWidget>

namespace column {

void add_beside_menus(QMenuBar* bar, QWidget* widget) {
  QWidget* corner = bar->cornerWidget(Qt::TopRightCorner);
  if (corner == nullptr || corner->objectName() != QStringLiteral("menu_corner")) {
    auto* row_widget = new QWidget(bar);
    row_widget->setObjectName(QStringLiteral("menu_corner"));
    auto* row = new QHBoxLayout(row_widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (corner != nullptr) row->addWidget(corner);
    bar->setCornerWidget(row_widget, Qt::TopRightCorner);
    corner = row_widget;
  }
  widget->setParent(corner);
  static_cast<QHBoxLayout*>(corner->layout())->addWidget(widget);
}

}  // namespace column
