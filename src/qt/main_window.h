// The controller's one window: the menu bar and the five panels, drawn from the record and the
// window model after every event. It holds no logic: every action of the operator becomes an
// event of the core. A window built `after_first_paint` makes at first only what its first
// frame shows: the menu bar's entries, and each panel when it first comes to the corner; the
// menus' items and the other panels follow just after the first paint (complete()), or
// sooner when a menu opens.
#pragma once

#include <QMainWindow>
#include <array>
#include <memory>
#include <vector>

#include "model/window_model.h"
#include "qt/controls.h"
#include "qt/window_link.h"

namespace column {

class MenuBar;
class MainPanel;
class ParametersPanel;
class PathPanel;
class ServicePanel;

class MainWindow : public QMainWindow {
 public:
  enum class Build { at_once, after_first_paint };
  // Builds the controls and draws the record; the link then draws after every event.
  explicit MainWindow(WindowLink& link, Build build = Build::at_once);
  ~MainWindow() override;

  // Builds and draws whatever was left for later; nothing once everything is there.
  void complete();

  // Every control from the record and the window model, with signals blocked.
  void redraw();

  // The panel as placed in the window: its frame on an opaque holder of the same size.
  QWidget* panel(PanelId id) const { return holders_[static_cast<std::size_t>(id)]; }
  const Twips& twips() const { return ctx_.twips; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Before the window is mapped, every time (a change of the topmost flag maps it again).
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void draw_panels();
  // The panel's controls on its holder, sized to them and drawn, once.
  void build(PanelId id);
  bool built(PanelId id) const { return built_[static_cast<std::size_t>(id)]; }

  WindowContext ctx_;
  QWidget* client_;
  std::unique_ptr<MenuBar> menus_;
  std::unique_ptr<MainPanel> main_;
  std::unique_ptr<ParametersPanel> parameters_;
  std::unique_ptr<PathPanel> log_path_;
  std::unique_ptr<PathPanel> program_path_;
  std::unique_ptr<ServicePanel> service_;
  std::array<QWidget*, 5> holders_{};
  std::array<bool, 5> built_{};
  bool complete_posted_ = false;  // the rest is built after the first paint
  std::vector<PanelId> corner_drawn_;
  bool leaving_ = false;  // the stop before leaving has been asked for
};

}  // namespace column
