#include "qt/main_window.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMessageBox>
#include <QShortcut>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <type_traits>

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

MainWindow::MainWindow(WindowLink& link, Build build)
    : QMainWindow(nullptr,
                  // No border, so no maximize button; a tool window stays out of the taskbar.
                  Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      ctx_{link, Twips::of_screen()},
      client_(new QWidget(this)),
      complete_posted_(build == Build::at_once) {
  setObjectName(QStringLiteral("Form1"));
  setCentralWidget(client_);
  {
    // The bar is the window's own (the menus set it so): made without a look for the desktop's
    // global menu, which a native bar would take and which cost milliseconds at every start.
    const bool native_asked = !QCoreApplication::testAttribute(Qt::AA_DontUseNativeMenuBar);
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar, true);
    menuBar();
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar, !native_asked);
  }
  menus_ = std::make_unique<MenuBar>(menuBar(), ctx_, build == Build::at_once);
  // Panels at the corner lie on one another, and a frame drawn by a style sheet lets what is
  // beneath show through: each frame sits on an opaque holder.
  for (PanelId id : {PanelId::F1, PanelId::F2, PanelId::F5, PanelId::Frame2, PanelId::F4}) {
    auto* h = new QWidget(client_);
    h->setAutoFillBackground(true);
    holders_[static_cast<std::size_t>(id)] = h;
    if (build == Build::at_once) this->build(id);
  }

  // Without a border the window has no close button; the usual key still closes it.
  auto* close_key = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), this);
  connect(close_key, &QShortcut::activated, this, &QWidget::close);

  link.set_draw([this] { redraw(); });
  redraw();
}

void MainWindow::build(PanelId id) {
  auto& done = built_[static_cast<std::size_t>(id)];
  if (done) return;
  done = true;
  QWidget* holder = panel(id);
  QGroupBox* frame = nullptr;
  // The panel made into its slot, drawn, and its frame given back to lay out.
  auto made = [holder, this](auto& slot, auto&&... args) -> QGroupBox* {
    using Panel = typename std::decay_t<decltype(slot)>::element_type;
    slot = std::make_unique<Panel>(holder, ctx_, args...);
    slot->redraw();
    return slot->frame();
  };
  switch (id) {
    case PanelId::F1:
      frame = made(log_path_, PanelId::F1);
      break;
    case PanelId::F2:
      frame = made(program_path_, PanelId::F2);
      break;
    case PanelId::F5:
      frame = made(parameters_);
      break;
    case PanelId::Frame2:
      frame = made(service_);
      break;
    case PanelId::F4:
      frame = made(main_);
      break;
  }
  holder->resize(frame->size());
  // A child made under a widget already on the screen waits for a show of its own.
  if (holder->isVisible()) frame->show();
}

void MainWindow::complete() {
  menus_->complete();
  for (PanelId id : kPanels) build(id);
}

bool MainWindow::event(QEvent* event) {
  if (event->type() == QEvent::Paint && !complete_posted_) {
    complete_posted_ = true;
    // Queued: the frame painted now reaches the screen first.
    QTimer::singleShot(0, this, [this] { complete(); });
  }
  return QMainWindow::event(event);
}

MainWindow::~MainWindow() { ctx_.link.set_draw({}); }

void MainWindow::draw_panels() {
  const WindowModel& w = ctx_.window();
  for (PanelId id : kPanels) {
    QWidget* frame = panel(id);
    const bool at_corner = std::find(w.corner.begin(), w.corner.end(), id) != w.corner.end();
    if (at_corner) build(id);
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
  if (main_) main_->redraw();
  if (parameters_) parameters_->redraw();
  if (log_path_) log_path_->redraw();
  if (program_path_) program_path_->redraw();
  if (service_) service_->redraw();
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
