// The Qt side of the platform: the box with one OK button and the program's title, and
// how the stop sound's file is found in the working directory.
#include "qt/qt_platform.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "platform/fake_platform.h"
#include "platform/linux_platform.h"
#include "temp_dir.h"

namespace column {
namespace {

// Takes one box through its life: queued by the call, created by the first pass of the event loop,
// closed by the click, and gone from the list after the next pass. Each processEvents() matters,
// since the checks after it read what that pass did.
TEST(QtPlatform, MessageBoxIsShownWithoutWaitingWithOneOkButtonAndTheProgramsTitle) {
  FakePlatform outside;
  QtPlatform platform(outside);
  platform.message_box("LPT driver error\r\ndlportio.dll");  // returns at once
  EXPECT_EQ(platform.open_box(), nullptr);  // shown on the window's thread, by its loop
  QApplication::processEvents();
  QMessageBox* box = platform.open_box();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->windowModality(), Qt::NonModal);  // the window stays usable beside it
  EXPECT_EQ(box->windowTitle(), QStringLiteral("Тальвер"));
  // The CR LF in the message comes back as a single LF.
  EXPECT_EQ(box->text(), QStringLiteral("LPT driver error\ndlportio.dll"));
  EXPECT_EQ(box->buttons().size(), 1);
  ASSERT_NE(box->button(QMessageBox::Ok), nullptr);
  box->button(QMessageBox::Ok)->click();
  QApplication::processEvents();
  EXPECT_EQ(platform.open_box(), nullptr);
  EXPECT_EQ(platform.boxes().size(), 0u);
}

// A held box is counted in boxes() while open_box() is still null, which is how the test tells a
// waiting box from a lost one.
TEST(QtPlatform, BoxesWaitForTheFirstPaintOfTheProgramsWindow) {
  FakePlatform outside;
  QtPlatform platform(outside);
  QWidget window;
  platform.set_window(&window);
  platform.hold_boxes_until_painted(window);
  platform.message_box("LPT driver error\r\ndlportio.dll");
  QApplication::processEvents();
  EXPECT_EQ(platform.open_box(), nullptr);  // waiting, not lost
  EXPECT_EQ(platform.boxes().size(), 1u);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));  // and painted
  QApplication::processEvents();
  ASSERT_NE(platform.open_box(), nullptr);
  EXPECT_EQ(platform.open_box()->text(), QStringLiteral("LPT driver error\ndlportio.dll"));
  platform.open_box()->button(QMessageBox::Ok)->click();
  QApplication::processEvents();
  // Held once only: a later box shows at once.
  platform.message_box("СИСТЕМА ОСТАНОВЛЕНА");
  QApplication::processEvents();
  ASSERT_NE(platform.open_box(), nullptr);
  platform.open_box()->button(QMessageBox::Ok)->click();
  QApplication::processEvents();
}

// The first holder is a forked child, so that the folder is held by another process and not by the
// one that asks again.
TEST(HoldWorkingFolder, ASecondProgramInTheFolderIsToldAndRefused) {
  testing::TempDir dir;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  int ready[2];
  // The child writes to the pipe only after trying the lock, so the parent's read blocks until the
  // folder is taken. Without it the parent could ask first and get the folder itself.
  ASSERT_EQ(pipe(ready), 0);
  const pid_t first = fork();
  ASSERT_GE(first, 0);
  if (first == 0) {  // the controller already running here
    const char answer = lock_folder_for_life(".") ? 'y' : 'n';
    // _exit leaves without running the exit handlers and test state copied from the parent.
    if (write(ready[1], &answer, 1) != 1) _exit(1);
    for (;;) pause();
  }
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');

  QString title, text;
  bool boxed = false;
  // The refusal's box is modal and runs its own event loop inside hold_working_folder(). The
  // timer, queued beforehand, fires in that loop, notes the texts and presses OK; without it the
  // call would never return.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    boxed = true;
    title = box->windowTitle();
    text = box->text();
    box->button(QMessageBox::Ok)->click();
  });
  EXPECT_FALSE(hold_working_folder());
  EXPECT_TRUE(boxed);
  EXPECT_EQ(title, QStringLiteral("Тальвер"));
  EXPECT_EQ(text, QStringLiteral("Контроллер уже запущен в этой папке.\n") +
                      QString::fromStdString(dir.path().string()));

  kill(first, SIGKILL);
  // Waits until the child is really gone, and its hold on the folder with it, before asking again.
  waitpid(first, nullptr, 0);
  boxed = false;
  // If a box did come up, this would close it, so the test would fail on the flag and not hang.
  QTimer::singleShot(0, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      boxed = true;
      box->button(QMessageBox::Ok)->click();
    }
  });
  EXPECT_TRUE(hold_working_folder());
  QApplication::processEvents();  // the check above runs, and finds no box
  EXPECT_FALSE(boxed);
  // Leaves the temporary folder before its destructor runs, and gives later tests their old
  // working folder.
  std::filesystem::current_path(previous);
}

TEST(QtPlatform, PortsAndProgramsGoToTheWrappedPlatform) {
  FakePlatform outside;
  // The two drivers answer differently, so a call passed to the wrong one would show.
  outside.first_driver_ok = false;
  outside.second_driver_ok = true;
  QtPlatform platform(outside);
  EXPECT_FALSE(platform.port().write_first(888, 5));
  EXPECT_TRUE(platform.port().write_second(888, 6));
  platform.start_program("/opt/tk");
  EXPECT_EQ(outside.last_byte(), 6);
  // Three calls, two effects: byte 6 and the program's start. The refused byte 5 leaves none.
  ASSERT_EQ(outside.effects.size(), 2u);
  EXPECT_EQ(outside.effects.back().text, "/opt/tk");
}

TEST(SoundFile, FoundByItsNameOrWithoutRegardToCase) {
  testing::TempDir dir;
  const QString folder = QString::fromStdString(dir.path().string());
  EXPECT_TRUE(find_sound_file(folder, "stop.wav").isEmpty());  // missing: nothing to play

  // Only the other spelling exists at this point, so the match has to ignore case.
  dir.write("Stop.WAV", "RIFF");
  EXPECT_EQ(find_sound_file(folder, "stop.wav").toStdString(), dir.file("Stop.WAV"));

  // Now both spellings exist, and the exact name wins. This order needs a file system that tells
  // case apart.
  dir.write("stop.wav", "RIFF");
  EXPECT_EQ(find_sound_file(folder, "stop.wav").toStdString(), dir.file("stop.wav"));
}

}  // namespace
}  // namespace column
