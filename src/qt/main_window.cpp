#include "qt/main_window.h"

#include <QCloseEvent>
#include <QAbstractButton>
#include <QMessageBox>
#include <QCoreApplication>
#include <QShortcut>
#include <algorithm>

#include "model/controller.h"
#include "qt/main_panel.h"
#include "qt/menu_bar.h"
#include "qt/parameters_panel.h"
#include "qt/path_panel.h"
#include "qt/qt_platform.h"
#include "qt/service_panel.h"
#include "qt/taskbar.h"

namespace column {

namespace {

// Where a panel lies while it is not at the corner: beyond the window's right edge at the widest
// size the window ever takes (its design size), so that no part of it shows or takes a click
// beside the front panel, whatever panel is in front.
QPoint resting_place(const Twips& tw) { return {tw.x(kDesignWidth), 0}; }

constexpr PanelId kPanels[] = {PanelId::F1, PanelId::F2, PanelId::F4, PanelId::F5, PanelId::Frame2};

}  // namespace

MainWindow::MainWindow(WindowLink& link)
    : QMainWindow(nullptr,
                  // No border, so no maximize button; a tool window stays out of the taskbar.
                  Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      ctx_{link, Twips::of_screen()},
      client_(new QWidget(this)) {
  setObjectName(QStringLiteral("Form1"));
  setCentralWidget(client_);
  menus_ = std::make_unique<MenuBar>(menuBar(), ctx_);
  // Panels at the corner lie on one another, and a frame drawn by a style sheet lets what is
  // beneath show through: each frame sits on an opaque holder.
  auto holder = [this](PanelId id) {
    auto* h = new QWidget(client_);
    h->setAutoFillBackground(true);
    holders_[static_cast<std::size_t>(id)] = h;
    return h;
  };
  log_path_ = std::make_unique<PathPanel>(holder(PanelId::F1), ctx_, PanelId::F1);
  program_path_ = std::make_unique<PathPanel>(holder(PanelId::F2), ctx_, PanelId::F2);
  parameters_ = std::make_unique<ParametersPanel>(holder(PanelId::F5), ctx_);
  service_ = std::make_unique<ServicePanel>(holder(PanelId::Frame2), ctx_);
  main_ = std::make_unique<MainPanel>(holder(PanelId::F4), ctx_);
  for (QGroupBox* frame : {log_path_->frame(), program_path_->frame(), parameters_->frame(),
                           service_->frame(), main_->frame()})
    frame->parentWidget()->resize(frame->size());

  // Without a border the window has no close button; the usual key still closes it.
  auto* close_key = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), this);
  connect(close_key, &QShortcut::activated, this, &QWidget::close);

  link.set_draw([this] { redraw(); });
  redraw();
}

MainWindow::~MainWindow() { ctx_.link.set_draw({}); }

void MainWindow::draw_panels() {
  const WindowModel& w = ctx_.window();
  for (PanelId id : kPanels) {
    QWidget* frame = panel(id);
    const bool at_corner = std::find(w.corner.begin(), w.corner.end(), id) != w.corner.end();
    const QPoint place = at_corner ? QPoint(0, 0) : resting_place(ctx_.twips);
    if (frame->pos() != place) frame->move(place);
    if (frame->isVisibleTo(client_) != w.is_visible(id)) frame->setVisible(w.is_visible(id));
  }
  if (w.corner != corner_drawn_) {
    // The front panel is raised last, so it lies on top.
    for (auto it = w.corner.rbegin(); it != w.corner.rend(); ++it) panel(*it)->raise();
    corner_drawn_ = w.corner;
  }
}

void MainWindow::redraw() {
  const WindowModel& w = ctx_.window();
  const QString title = QString::fromStdString(w.title);
  if (windowTitle() != title) setWindowTitle(title);
  const QSize size = ctx_.twips.size(w.width, w.height);
  if (this->size() != size || minimumSize() != size) setFixedSize(size);

  draw_panels();
  menus_->redraw();
  main_->redraw();
  parameters_->redraw();
  log_path_->redraw();
  program_path_->redraw();
  service_->redraw();
}

void MainWindow::showEvent(QShowEvent* event) {
  keep_out_of_taskbar(*this);
  QMainWindow::showEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Closing the window ends the program; nothing is saved on the way out. A running system is
  // stopped first, so that no relay is left as the last tick set it.
  event->ignore();
  if (leaving_) return;
  if (ctx_.link.shown().loop.enabled(Timer1)) {
    QMessageBox ask(QMessageBox::Question, QString::fromUtf8(kProgramTitle),
                    QString::fromUtf8("Система работает. Остановить систему и выйти?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    ask.button(QMessageBox::Yes)->setText(QString::fromUtf8("Да"));
    ask.button(QMessageBox::No)->setText(QString::fromUtf8("Нет"));
    ask.setDefaultButton(QMessageBox::No);
    ask.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // The control loop runs on meanwhile; only the window waits for the answer.
    if (ask.exec() != QMessageBox::Yes) return;
  }
  leaving_ = true;
  end_program(ctx_.link.host(), "Программа закрыта");
}

}  // namespace column
