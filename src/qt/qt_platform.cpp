/*
 * Receives calls on the control loop's thread and queues the work to receiver_, so the box queue,
 * the sound object and the window are handled on the window's thread without a lock. Only audio_
 * is atomic, because play_sound reads it directly on the caller's thread. A message goes through
 * add_box to show_front, and each closed box queues the next show_front. hold_boxes_until_painted
 * stops add_box from opening boxes until release_boxes runs.
 */
#include "qt/qt_platform.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

#include "outputs/actuators.h"
#include "platform/failure.h"
#include "platform/linux_platform.h"
#include "platform/optional_module.h"
#include "qt/sound_output.h"

namespace column {

// The exact name is tried first, so with both "stop.wav" and "Stop.wav" in the folder the one
// asked for wins.
QString find_sound_file(const QString& folder, const QString& name) {
  const QDir dir(folder);
  if (QFileInfo(dir.filePath(name)).isFile()) return dir.absoluteFilePath(name);
  const QStringList matches = dir.entryList(QDir::Files | QDir::Hidden);
  for (const QString& entry : matches)
    if (entry.compare(name, Qt::CaseInsensitive) == 0) return dir.absoluteFilePath(entry);
  return {};
}

QString box_text(const std::string& text) {
  QString s = QString::fromStdString(text);
  // Pairs go first: replacing single CRs first would turn "a\r\nb" into "a\n\nb", an extra blank
  // line.
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

bool hold_working_folder() {
  QString refusal;
  try {
    // False means another holder and a Failure means the lock could not be tried or taken; both
    // end in the box below, with different texts.
    if (lock_folder_for_life(".")) return true;
    refusal = QString::fromUtf8("Контроллер уже запущен в этой папке.");
  } catch (const Failure& failure) {
    refusal = QString::fromUtf8("Папку контроллера нельзя занять: ") +
              QString::fromStdString(failure.what());
  }
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kProgramTitle),
                  refusal + QLatin1Char('\n') + QDir::currentPath(), QMessageBox::Ok);
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);  // the running one's window is on top
  // Runs its own event loop until the operator closes the box, so the QApplication must already
  // exist.
  box.exec();
  return false;
}

QtPlatform::QtPlatform(Platform& outside) : outside_(outside) {}
// Defined here, where SoundOutput is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
QtPlatform::~QtPlatform() = default;

void QtPlatform::start_program(const std::string& path) { outside_.start_program(path); }

void QtPlatform::message_box(const std::string& text) {
  // The text is captured by copy, since the caller's string may be gone when the queued call runs.
  QMetaObject::invokeMethod(&receiver_, [this, text] { add_box(text); }, Qt::QueuedConnection);
}

void QtPlatform::add_box(const std::string& text) {
  switch (boxes_.add(text)) {
    case BoxQueue::Added::front:
      if (!boxes_held_) show_front();
      break;
    case BoxQueue::Added::counted:
      // While boxes are held there is no open box to update; the count stays in the queue and
      // show_front puts it in the caption later.
      if (box_ && boxes_.front()) box_->setText(box_text(BoxQueue::caption(*boxes_.front())));
      break;
    case BoxQueue::Added::queued:
    case BoxQueue::Added::dropped:
      break;
  }
}

namespace {

// Tells once, after the first paint of the widget it watches.
class FirstPaint : public QObject {
 public:
  // The receiver is also the parent: it owns this filter, and eventFilter runs then_ on it through
  // parent().
  FirstPaint(QObject* receiver, std::function<void()> then)
      : QObject(receiver), then_(std::move(then)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      watched->removeEventFilter(this);
      QMetaObject::invokeMethod(parent(), then_, Qt::QueuedConnection);  // after the paint
    }
    return false;
  }

 private:
  std::function<void()> then_;
};

}  // namespace

void QtPlatform::hold_boxes_until_painted(QWidget& window) {
  boxes_held_ = true;
  // The paint and the timer both end in release_boxes; whichever comes second finds boxes_held_
  // false and does nothing.
  window.installEventFilter(new FirstPaint(&receiver_, [this] { release_boxes(); }));
  // A window that cannot be painted (no screen to draw on) holds them a moment at most.
  QTimer::singleShot(2000, &receiver_, [this] { release_boxes(); });
}

void QtPlatform::release_boxes() {
  if (!boxes_held_) return;
  boxes_held_ = false;
  // A box opened before the hold still stands for the front entry, so it is not shown twice.
  if (!box_) show_front();
}

// The entry stays at the front of the queue while its box is open; only the finished handler
// removes it.
void QtPlatform::show_front() {
  const BoxQueue::Box* front = boxes_.front();
  if (!front) return;
  auto* box = new QMessageBox(QMessageBox::NoIcon, QString::fromUtf8(kProgramTitle),
                              box_text(BoxQueue::caption(*front)), QMessageBox::Ok,
                              window_.data());
  // The main window stays above everything; its box must not open behind it. The box holds
  // nothing: the window stays usable beside it ("Стоп системы" included).
  box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  box->setWindowModality(Qt::NonModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(box, &QMessageBox::finished, &receiver_, [this] {
    boxes_.close_front();
    // Queued, so that the closing box is done with its signal before the next one opens.
    QMetaObject::invokeMethod(&receiver_, [this] { show_front(); }, Qt::QueuedConnection);
  });
  box_ = box;
  box->show();
}

bool QtPlatform::play_sound(const std::string& file) {
  // Answers from the last look that play stored, not from a look now; it starts true, so the first
  // sound is always queued.
  if (!audio_) return false;
  QMetaObject::invokeMethod(&receiver_, [this, file] { play(file); }, Qt::QueuedConnection);
  return true;
}

void QtPlatform::play(const std::string& file) {
  // Noted before loading, so a module that failed to load is not tried again at every sound.
  const bool first = !sound_looked_;
  sound_looked_ = true;
  if (first) {
    std::string problem;
    const auto make = module_function<MakeSoundOutput>(kSoundModule, kSoundEntry, problem);
    if (make) {
      sound_.reset(make());
    } else {
      std::fprintf(stderr, "%s\n", problem.c_str());
    }
  }
  audio_ = sound_ && sound_->has_output();
  if (!audio_) {
    // play_sound has already returned true for this first sound, so the caller will not show the
    // box itself.
    if (first) add_box(kStopSoundFailure);
    return;
  }
  const QString path = find_sound_file(QDir::currentPath(), QString::fromStdString(file));
  if (path.isEmpty()) return;  // nothing to hear, and nothing wrong with the sound
  sound_->play(path);  // plays once loaded; never waits
}

void QtPlatform::make_topmost() {
  QMetaObject::invokeMethod(&receiver_, [this] { raise_window(); }, Qt::QueuedConnection);
}

void QtPlatform::raise_window() {
  if (!window_) return;
  if (!window_->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
    // Remembered so that a window hidden before the call stays hidden.
    const bool shown = window_->isVisible();
    window_->setWindowFlag(Qt::WindowStaysOnTopHint, true);  // hides a shown window
    if (shown) window_->show();
  }
  if (window_->isVisible()) window_->raise();
}

}  // namespace column
