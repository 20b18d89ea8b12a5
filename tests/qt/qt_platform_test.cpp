// The Qt side of the platform: the modal box with one OK button and the program's title, and
// how the stop sound's file is found in the working directory.
#include "qt/qt_platform.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "platform/fake_platform.h"
#include "temp_dir.h"

namespace column {
namespace {

TEST(QtPlatform, MessageBoxHasOneOkButtonAndTheProgramsTitle) {
  FakePlatform outside;
  QtPlatform platform(outside);
  QString title, text;
  int buttons = -1;
  bool ok_button = false;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    title = box->windowTitle();
    text = box->text();
    buttons = static_cast<int>(box->buttons().size());
    ok_button = box->button(QMessageBox::Ok) != nullptr;
    box->button(QMessageBox::Ok)->click();
  });
  platform.message_box("LPT driver error\r\ndlportio.dll");  // returns once OK is pressed
  EXPECT_EQ(title, QStringLiteral("Тальвер"));
  EXPECT_EQ(text, QStringLiteral("LPT driver error\ndlportio.dll"));
  EXPECT_EQ(buttons, 1);
  EXPECT_TRUE(ok_button);
}

TEST(QtPlatform, PortsAndProgramsGoToTheWrappedPlatform) {
  FakePlatform outside;
  outside.first_driver_ok = false;
  outside.second_driver_ok = true;
  QtPlatform platform(outside);
  EXPECT_FALSE(platform.write_port_first(888, 5));
  EXPECT_TRUE(platform.write_port_second(888, 6));
  platform.start_program("/opt/tk");
  EXPECT_EQ(outside.port(), 6);
  ASSERT_EQ(outside.effects.size(), 2u);
  EXPECT_EQ(outside.effects.back().text, "/opt/tk");
}

TEST(SoundFile, FoundByItsNameOrWithoutRegardToCase) {
  testing::TempDir dir;
  const QString folder = QString::fromStdString(dir.path().string());
  EXPECT_TRUE(find_sound_file(folder, "stop.wav").isEmpty());  // missing: nothing to play

  dir.write("Stop.WAV", "RIFF");
  EXPECT_EQ(find_sound_file(folder, "stop.wav").toStdString(), dir.file("Stop.WAV"));

  dir.write("stop.wav", "RIFF");
  EXPECT_EQ(find_sound_file(folder, "stop.wav").toStdString(), dir.file("stop.wav"));
}

}  // namespace
}  // namespace column
