/*
 * Serves both path panels with one class: the PanelId given at construction selects the object
 * names, the list model, the path field and the handler of the button. The operator's choices in
 * the lists go to the core as row numbers together with the panel, and the core's answer comes
 * back through redraw(). Row numbers therefore have to match the positions in the model's lists,
 * which holds because redraw() adds the entries in the model's order.
 */
#include "qt/path_panel.h"

#include <QApplication>
#include <QSignalBlocker>

#include "model/controller.h"
#include "ui/panels.h"

namespace column {

namespace {

constexpr int kWidth = 4215, kHeight = 3015;

}  // namespace

// Returns a reference into the record, so the caller can assign to it. Being static, it can be
// called from an event's function that captures the panel id and not the object.
std::string& PathPanel::path_text(ControllerState& s, PanelId panel) {
  return panel == PanelId::F1 ? s.LogPath[1] : s.Path;
}

PathPanel::PathPanel(QWidget* parent, const WindowContext& ctx, PanelId panel)
    : ctx_(ctx),
      panel_(panel),
      frame_(make_frame(
          parent, panel == PanelId::F1 ? "F(1)" : "F(2)",
          panel == PanelId::F1 ? "Путь и имя лог-файла ТемпКипера" : "Путь и имя ТемпКипера",
          true)) {
  const bool log = panel == PanelId::F1;
  const Twips& tw = ctx_.twips;
  frame_->resize(tw.size(kWidth, kHeight));

  drive_ = new QComboBox(frame_);
  drive_->setObjectName(log ? QStringLiteral("Drive1") : QStringLiteral("Drive2"));
  drive_->setGeometry(tw.rect(90, 255, 1950, 300));
  dir_ = new QListWidget(frame_);
  dir_->setObjectName(log ? QStringLiteral("Dir1") : QStringLiteral("Dir2"));
  dir_->setGeometry(tw.rect(90, 600, 1950, 1530));
  file_ = new QListWidget(frame_);
  file_->setObjectName(log ? QStringLiteral("File1") : QStringLiteral("File2"));
  file_->setGeometry(tw.rect(2115, 255, 2010, 1875));
  path_ = make_text_box(frame_, log ? QStringLiteral("LogPath(1)") : QStringLiteral("Path"));
  path_->setGeometry(tw.rect(90, 2190, 4035, 300));
  ok_ = new QPushButton(QStringLiteral("Применить"), frame_);
  ok_->setObjectName(log ? QStringLiteral("OK") : QStringLiteral("OK2"));
  ok_->setGeometry(tw.rect(2715, 2565, 1410, 345));

  // activated comes from the operator's choice alone, also when the same drive is chosen again;
  // setCurrentIndex() in redraw() does not send it.
  QObject::connect(drive_, &QComboBox::activated, drive_, [this](int index) {
    ctx_.event([panel = panel_, index](Controller& c) { change_Drive(c, panel, index); });
  });
  // A folder opens as a folder list's does: by a double click or Enter.
  QObject::connect(dir_, &QListWidget::itemActivated, dir_, [this](QListWidgetItem* item) {
    const int index = dir_->row(item);
    ctx_.event([panel = panel_, index](Controller& c) { change_Dir(c, panel, index); });
  });
  auto choose_file = [this](int index) {
    // A list without a current row reports -1, which is no file.
    if (index < 0) return;
    ctx_.event([panel = panel_, index](Controller& c) { click_File(c, panel, index); });
  };
  QObject::connect(file_, &QListWidget::itemClicked, file_,
                   [this, choose_file](QListWidgetItem* item) { choose_file(file_->row(item)); });
  // The arrow keys choose a file too; a mouse click is taken by itemClicked alone.
  QObject::connect(file_, &QListWidget::currentRowChanged, file_, [choose_file](int row) {
    // Pressing the mouse changes the row while the button is still down. Without this test one
    // click would reach click_File twice, here and through itemClicked.
    if (QApplication::mouseButtons() == Qt::NoButton) choose_file(row);
  });
  QObject::connect(path_, &QLineEdit::textEdited, path_, [this](const QString& text) {
    // Writes the record inside an event instead of through a pointer to member, which cannot name
    // the element LogPath[1].
    ctx_.event([panel = panel_, typed = text.toStdString()](Controller& c) {
      path_text(c.state, panel) = typed;
    });
  });
  QObject::connect(ok_, &QPushButton::clicked, ok_,
                   [this, log] { ctx_.event(log ? click_OK : click_OK2); });
}

void PathPanel::redraw() {
  const PathLists& lists = panel_ == PanelId::F1 ? ctx_.window().lists1 : ctx_.window().lists2;

  // A refill loses the scroll position and the current row, so each list is compared with what it
  // shows and left alone when equal.
  if (lists.drives != drives_shown_) {
    const QSignalBlocker block(drive_);
    drive_->clear();
    for (const std::string& d : lists.drives) drive_->addItem(QString::fromStdString(d));
    drives_shown_ = lists.drives;
  }
  // Set after the refill, because the row must exist before it can be chosen.
  if (drive_->currentIndex() != lists.drive) {
    const QSignalBlocker block(drive_);
    drive_->setCurrentIndex(lists.drive);
  }

  if (lists.folders != folders_shown_) {
    const QSignalBlocker block(dir_);
    dir_->clear();
    const QIcon closed = dir_->style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon open = dir_->style()->standardIcon(QStyle::SP_DirOpenIcon);
    for (int i = 0; i < static_cast<int>(lists.folders.size()); ++i) {
      // The chain down to the open folder, then its subfolders one step further in.
      const int depth = i <= lists.folder_index ? i : lists.folder_index + 1;
      // With folder_index 2, rows 0, 1 and 2 are the open chain, indented by 0, 2 and 4 spaces;
      // rows from 3 on are its subfolders, all at depth 3 with 6 spaces and the closed icon.
      auto* item = new QListWidgetItem(
          i <= lists.folder_index ? open : closed,
          QString(depth * 2, QLatin1Char(' ')) + QString::fromStdString(folder_caption(lists, i)));
      // The row shows a caption; the tooltip shows the model's whole entry.
      item->setToolTip(QString::fromStdString(lists.folders[static_cast<std::size_t>(i)]));
      dir_->addItem(item);
    }
    folders_shown_ = lists.folders;
  }
  if (dir_->currentRow() != lists.folder_index) {
    const QSignalBlocker block(dir_);
    dir_->setCurrentRow(lists.folder_index);
  }

  if (lists.files != files_shown_) {
    // The rows of this list are listened to through currentRowChanged, so a refill with signals on
    // could start an event in the middle of a redraw.
    const QSignalBlocker block(file_);
    file_->clear();
    for (const std::string& f : lists.files) file_->addItem(QString::fromStdString(f));
    files_shown_ = lists.files;
  }

  // The same choice as in path_text(), spelled out for reading; the two must stay in step.
  draw(path_, panel_ == PanelId::F1 ? ctx_.state().LogPath[1] : ctx_.state().Path);
}

}  // namespace column
