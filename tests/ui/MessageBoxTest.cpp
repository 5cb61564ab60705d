/*
 * Exercises the confirmation box that ShowMessageBox opens once CMessageBoxes is installed as its
 * handler. The tests cover which answer each button and key gives for each style, how a plain
 * message is laid out, and that a call from a worker thread is shown on the interface thread. They
 * also check that test mode records calls without opening any box. SetUp installs the handler with
 * test mode off so real boxes appear, and TearDown removes the handler.
 */
#include "base/MessageBox.h"
#include "GuiHelpers.h"
#include "support/TestProgramDir.h"
#include "ui/ConfirmDlg.h"
#include "ui/ImgButton.h"
#include "ui/MessageBoxes.h"
#include "ui/TransparentStatic.h"

#include <QLabel>
#include <QTest>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {
class MessageBoxTest : public testing::Test {
protected:
    void SetUp() override
    {
        CMessageBoxes::Install();
        CMessageBoxes::SetTestMode(false);
    }
    void TearDown() override { SetMessageBoxHandler(nullptr); }
    TestProgramDir dir;
};

enum class Act { First, Second, Escape, Enter };

TEST_F(MessageBoxTest, AnswersFollowTheButtonAndKeyForEachStyle)
{
    // In Ok style the button and Return give 1 and Escape gives 0. In yes/no style the first
    // button and Return give 1, and the second button and Escape give 0.
    const struct {
        int style;
        Act act;
        int answer;
    } cases[] = {{kMsgStyleOk, Act::First, 1},     {kMsgStyleOk, Act::Escape, 0},
                 {kMsgStyleOk, Act::Enter, 1},     {kMsgStyleYesNo, Act::First, 1},
                 {kMsgStyleYesNo, Act::Second, 0}, {kMsgStyleYesNo, Act::Escape, 0},
                 {kMsgStyleYesNo, Act::Enter, 1}};
    for (const auto& c : cases) {
        // The action is set up before ShowMessageBox, which returns only after the box has been
        // answered.
        WhenModalOpens<CConfirmDlg>([act = c.act](CConfirmDlg* box) {
            switch (act) {
            case Act::First:
                QTest::mouseClick(box->FirstButton(), Qt::LeftButton);
                break;
            case Act::Second:
                QTest::mouseClick(box->SecondButton(), Qt::LeftButton);
                break;
            case Act::Escape:
                QTest::keyClick(box, Qt::Key_Escape);
                break;
            case Act::Enter:
                QTest::keyClick(box, Qt::Key_Return);
                break;
            }
        });
        EXPECT_EQ(ShowMessageBox(QStringLiteral("Question?"), kConfirmCaption, c.style), c.answer)
            << "style " << c.style << " act " << int(c.act);
    }
}

TEST_F(MessageBoxTest, PlainMessageShowsOneCentredOkUnderTheConfirmationHeading)
{
    CConfirmDlg box;
    box.SetMessage(QStringLiteral("Please select a device first."));
    box.SetCaption(kMsgCaption);
    box.SetStyle(kMsgStyleOk);
    box.Prepare();
    box.show();
    EXPECT_EQ(box.FirstButton()->text(), QStringLiteral("OK"));
    EXPECT_FALSE(box.SecondButton()->isVisible());
    // The single button sits within 6 pixels of the box's horizontal centre.
    EXPECT_NEAR(box.FirstButton()->geometry().center().x(), box.width() / 2, 6);
    EXPECT_EQ(box.Heading()->text(), QStringLiteral(" Confirmation"));
    EXPECT_EQ(box.windowTitle(), kMsgCaption);
    EXPECT_EQ(box.MessageLabel()->text(), QStringLiteral("Please select a device first."));

    // A long message wraps inside the label; the box keeps its size.
    const QSize size = box.size();
    // A 400-character message, broken by a space every five characters so it can wrap, leaves the
    // box at the short message's size.
    CConfirmDlg longBox;
    longBox.SetMessage(
        QString(400, QLatin1Char('w')).replace(QStringLiteral("wwwww"), QStringLiteral("wwww ")));
    longBox.SetStyle(kMsgStyleOk);
    longBox.Prepare();
    longBox.show();
    EXPECT_EQ(longBox.size(), size);
    EXPECT_TRUE(longBox.MessageLabel()->wordWrap());
}

TEST_F(MessageBoxTest, WorkerThreadGetsTheAnswerOfABoxShownOnTheInterfaceThread)
{
    std::atomic<int> answer{-1};
    QThread* boxThread = nullptr;
    // Records which thread owns the box, then answers with the first button.
    WhenModalOpens<CConfirmDlg>([&](CConfirmDlg* box) {
        boxThread = box->thread();
        QTest::mouseClick(box->FirstButton(), Qt::LeftButton);
    });
    // The worker blocks in ShowMessageBox until the box is answered, while the main thread waits
    // in WaitUntil.
    std::thread worker([&] {
        answer = ShowMessageBox(QStringLiteral("Updating Succeeded."), kMsgCaption, kMsgStyleYesNo);
    });
    EXPECT_TRUE(WaitUntil([&] { return answer.load() != -1; }));
    worker.join();
    EXPECT_EQ(answer.load(), 1);
    // The box belongs to the application's thread, not the worker's.
    EXPECT_EQ(boxThread, QApplication::instance()->thread());
}

TEST_F(MessageBoxTest, TestModeRecordsAndAnswersWithoutABox)
{
    CMessageBoxes::SetTestMode(true);
    CMessageBoxes::SetNextAnswer(1);
    EXPECT_EQ(ShowMessageBox(QStringLiteral("Sure?"), kConfirmCaption, kMsgStyleYesNo), 1);
    // The second call returns 0 although 1 was set before the first.
    EXPECT_EQ(ShowMessageBox(QStringLiteral("Done."), kMsgCaption, kMsgStyleOk), 0);
    const auto calls = CMessageBoxes::Calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].text, QStringLiteral("Sure?"));
    EXPECT_EQ(calls[1].caption, kMsgCaption);
    // No modal box was opened in test mode.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    CMessageBoxes::SetTestMode(false);
}
} // namespace
