/*
 * Checks the HTTP credentials dialog against its settings file in a per-test program directory,
 * with message boxes recorded through the fixture's test mode. The tests cover the default state,
 * saving, an unknown stored mode, closing without saving, field length and a failed write. The
 * last test builds every dialog from EveryDialog and drags each one by its heading with synthetic
 * mouse events.
 */
#include "ui/HttpAuthSettingDlg.h"
#include "DialogSet.h"
#include "base/MessageBox.h"
#include "support/TestProgramDir.h"
#include "transfer/HttpAuthSettings.h"
#include "ui/ImgButton.h"
#include "ui/MessageBoxes.h"
#include "ui/TransparentStatic.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {
class HttpAuthSettingDlgTest : public testing::Test {
protected:
    void SetUp() override { CMessageBoxes::SetTestMode(true); }
    void TearDown() override { CMessageBoxes::SetTestMode(false); }

    // The settings file inside the test's program directory. dir is a fixture member, and gtest
    // builds a new fixture for each test, so each test gets its own directory.
    QString Ini() const { return dir.File(QStringLiteral("config/Setting.ini")); }
    QByteArray IniText() const
    {
        QFile file(Ini());
        // A missing or unreadable file reads as empty bytes, so a check on it fails rather than
        // crashing.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void WriteIni(const QByteArray& text) const
    {
        QFile file(Ini());
        // An ASSERT in a void helper ends only the helper; the calling test goes on even when the
        // file could not be opened.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    void PickMode(QComboBox* list, int index) const
    {
        // Moves the selection with keys, Home then Down index times, so the combo box changes its
        // current item as it would for a user. For example, index 2 is the third item.
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Home);
        for (int i = 0; i < index; ++i)
            QTest::keyClick(list, Qt::Key_Down);
    }

    TestProgramDir dir;
};

TEST_F(HttpAuthSettingDlgTest, FreshInstallationSavesDigestWithItsCredentials)
{
    CHttpAuthSettingDlg dialog;
    dialog.show();
    EXPECT_EQ(dialog.ModeList()->currentText(), QStringLiteral("None"));
    EXPECT_TRUE(dialog.UserEdit()->text().isEmpty());
    EXPECT_TRUE(dialog.PasswordEdit()->text().isEmpty());
    EXPECT_EQ(dialog.PasswordEdit()->echoMode(), QLineEdit::Password);

    PickMode(dialog.ModeList(), 2);
    QTest::keyClicks(dialog.UserEdit(), QStringLiteral("admin"));
    // A password with '=' and a space checks that the file keeps such text intact, as the
    // read-back below compares.
    QTest::keyClicks(dialog.PasswordEdit(), QStringLiteral("pa=ss word"));
    QTest::mouseClick(dialog.SaveButton(), Qt::LeftButton);

    // Save accepts and hides the dialog and shows one OK box, all before the file is read back.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_EQ(CMessageBoxes::Calls().size(), 1);
    EXPECT_EQ(CMessageBoxes::Calls()[0].text, QStringLiteral("Saving succeed"));
    EXPECT_EQ(CMessageBoxes::Calls()[0].style, kMsgStyleOk);
    const QByteArray ini = IniText();
    EXPECT_TRUE(ini.contains("AuthMode=2")) << ini.constData();
    const HttpAuthSettings saved = ReadHttpAuthSettings();
    EXPECT_EQ(saved.AuthMode, 2);
    EXPECT_EQ(saved.User, QStringLiteral("admin"));
    EXPECT_EQ(saved.Password, QStringLiteral("pa=ss word"));
}

TEST_F(HttpAuthSettingDlgTest, UnknownModeOpensWithNoItemAndSavesMinusOne)
{
    WriteIni("[HttpAuth]\nAuthMode=5\nUser=bob\nPassword=x\n");
    CHttpAuthSettingDlg dialog;
    dialog.show();
    // Mode 5 matches no item, so the combo opens with none selected. Saving without touching it
    // writes that -1 back.
    EXPECT_EQ(dialog.ModeList()->currentIndex(), -1);
    EXPECT_EQ(dialog.UserEdit()->text(), QStringLiteral("bob"));
    QTest::mouseClick(dialog.SaveButton(), Qt::LeftButton);
    EXPECT_TRUE(IniText().contains("AuthMode=-1")) << IniText().constData();
}

TEST_F(HttpAuthSettingDlgTest, CloseButtonLeavesTheFileUntouched)
{
    const QByteArray before = "[HttpAuth]\nAuthMode=1\nUser=bob\nPassword=x\n";
    WriteIni(before);
    CHttpAuthSettingDlg dialog;
    dialog.show();
    PickMode(dialog.ModeList(), 2);
    QTest::keyClicks(dialog.UserEdit(), QStringLiteral("changed"));
    // Close discards the changed mode and user: the file stays byte for byte the same and no box
    // is shown.
    QTest::mouseClick(dialog.CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(IniText(), before);
    EXPECT_TRUE(CMessageBoxes::Calls().isEmpty());
}

TEST_F(HttpAuthSettingDlgTest, FieldsTakeSixtyThreeCharactersAndAFailedWriteSaysSo)
{
    // Removing the config directory is what makes the save fail here.
    ASSERT_TRUE(QDir(dir.File(QStringLiteral("config"))).removeRecursively());
    CHttpAuthSettingDlg dialog;
    dialog.show();
    // 70 key presses leave 63 characters, because the edit stops taking more at that length.
    QTest::keyClicks(dialog.UserEdit(), QString(70, QLatin1Char('u')));
    EXPECT_EQ(dialog.UserEdit()->text().size(), 63);
    QTest::mouseClick(dialog.SaveButton(), Qt::LeftButton);
    ASSERT_EQ(CMessageBoxes::Calls().size(), 1);
    EXPECT_EQ(CMessageBoxes::Calls()[0].text, QStringLiteral("Saving failed."));
}
} // namespace

namespace {
// Takes the dialog's heading and moves it 40 by 30 pixels, then lets go.
void DragHeading(CFramelessDlg& dialog)
{
    dialog.move(100, 100);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QWidget* heading = dialog.Heading();
    const QPoint start = dialog.pos();
    // Where the pointer takes the heading, on the screen; the moves are from there.
    const QPoint grip = heading->mapToGlobal(QPoint(20, 5));
    // Each event is built from a screen point offset from the grip and sent straight to the
    // heading. The position local to the heading is recomputed for every event.
    auto send = [&](QEvent::Type type, QPoint offset, Qt::MouseButtons buttons) {
        const QPoint global = grip + offset;
        QMouseEvent event(type, QPointF(heading->mapFromGlobal(global)), QPointF(global),
                          Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(heading, &event);
    };
    send(QEvent::MouseButtonPress, {}, Qt::LeftButton);
    // Two moves ending at 40 by 30. The dialog ends at start plus the last offset, not the sum of
    // both, so movement is measured from the press point.
    send(QEvent::MouseMove, {15, 10}, Qt::LeftButton);
    send(QEvent::MouseMove, {40, 30}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {40, 30}, Qt::NoButton);
    EXPECT_EQ(dialog.pos(), start + QPoint(40, 30));
    // A move with no button held, after the release.
    send(QEvent::MouseMove, {90, 90}, Qt::NoButton);
    EXPECT_EQ(dialog.pos(), start + QPoint(40, 30)) << "let go, it stays";

    // The rest of the dialog is no handle.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 60), dialog.mapToGlobal(QPointF(5, 60)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &press);
    EXPECT_EQ(dialog.pos(), start + QPoint(40, 30));
}
} // namespace

// No caption bar: the heading is where the dialog is taken to be moved, in
// every dialog of the program. The offscreen platform has no move of its own,
// so the dialog follows itself.
TEST_F(HttpAuthSettingDlgTest, DraggingTheHeadingMovesEveryDialog)
{
    // Dialogs are made with Prepare wherever EveryDialog calls it. Each is destroyed at the end of
    // its pass, and SCOPED_TRACE names the dialog a failure comes from.
    for (const auto& [name, make] : EveryDialog()) {
        SCOPED_TRACE(name);
        const std::unique_ptr<QDialog> made = make();
        // Every dialog must derive from CFramelessDlg; otherwise the cast is null and the assert
        // stops the test.
        auto* frame = qobject_cast<CFramelessDlg*>(made.get());
        ASSERT_TRUE(frame);
        DragHeading(*frame);
    }
}
