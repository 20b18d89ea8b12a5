#include "qt/menu_corner.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QResizeEvent>
#include <QWidget>

namespace column {

namespace {

// The bar lays its corner out only when the corner itself shows, hides or the bar is resized;
// a notice in the row that shows or hides changes the row's size without any of those, so the
// row would keep the width it had (none at first). Each change of the row's layout lays the
// bar out again.
class RowWatch : public QObject {
 public:
  RowWatch(QWidget* row, QMenuBar* bar) : QObject(row), bar_(bar) { row->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) {
      QResizeEvent resize(bar_->size(), bar_->size());
      QCoreApplication::sendEvent(bar_, &resize);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QMenuBar* bar_;
};

}  // namespace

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
    new RowWatch(row_widget, bar);
    corner = row_widget;
  }
  widget->setParent(corner);
  static_cast<QHBoxLayout*>(corner->layout())->addWidget(widget);
}

}  // namespace column
