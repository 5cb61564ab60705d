/*
 * Drives the main window through its device list, its card list, the paging buttons and page box,
 * the check marks, card deletion and the status refresh. Message boxes run in test mode, so each
 * one is recorded and answered from a preset instead of being shown. The fixture fills the store
 * with devices and cards before Open builds the window. The window's two core hooks only append to
 * a log, so tests can check what ran and in what order. Helpers click through QTest at the real
 * positions of rows, check squares and header sections, so the window's own mouse and key handling
 * is exercised.
 */
#include "GuiHelpers.h"
#include "base/MessageBox.h"
#include "store/DbAccess.h"
#include "support/LogCapture.h"
#include "support/TestProgramDir.h"
#include "ui/ImgButton.h"
#include "ui/KestrovaneDlg.h"
#include "ui/MessageBoxes.h"
#include "ui/MyListCtrl.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {
using Dlg = CKestrovaneDlg;

class MainWindowTest : public testing::Test {
protected:
    // Test mode must be on before any window opens, so that every box is recorded. TearDown turns
    // it off again for the tests that follow.
    void SetUp() override { CMessageBoxes::SetTestMode(true); }
    void TearDown() override { CMessageBoxes::SetTestMode(false); }

    // Returns the device's running number, 1 for the first device, and the tests use that number
    // as the device's ID. The MAC ends in the number with two digits and the IP in 10 plus it. For
    // example, the second device gets 0C1105AABB02 and 127.0.0.12.
    int AddDevice(const QString& name, int state = 0)
    {
        DeviceRecord d;
        d.LocalName = name;
        d.MAC = QStringLiteral("0C1105AABB%1").arg(++m_devices, 2, 10, QLatin1Char('0'));
        d.IP = QStringLiteral("127.0.0.%1").arg(10 + m_devices);
        d.Firmware = QStringLiteral("111.30.1.201");
        d.State = state;
        CDbAccess::GetInstance()->InsertDevice(d);
        return m_devices;
    }
    // Names restart at Card 1 on each call, but codes come from one counter shared by all calls
    // (C0000001, C0000002, and so on). Codes therefore stay distinct across devices.
    void AddCards(int deviceId, int count)
    {
        for (int i = 0; i < count; ++i) {
            CardRecord c;
            c.Name = QStringLiteral("Card %1").arg(i + 1);
            c.Code = QStringLiteral("C%1").arg(++m_cards, 7, 10, QLatin1Char('0'));
            c.Owner = OwnerKey(deviceId);
            CDbAccess::GetInstance()->SaveCard(&c);
        }
    }
    Dlg& Open()
    {
        // The window calls the first hook as it starts and the second when it announces. Each hook
        // appends a mark to m_log. The first returns an empty QString.
        m_window =
            std::make_unique<Dlg>(Dlg::CoreHooks{[this] {
                                                     m_log += QStringLiteral("init;");
                                                     return QString();
                                                 },
                                                 [this] { m_log += QStringLiteral("announce;"); }});
        m_window->show();
        // Later clicks need the window shown and laid out, or their positions would be wrong.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        return *m_window;
    }
    void Click(int id) { QTest::mouseClick(m_window->Button(id), Qt::LeftButton); }
    QString Cell(int row, int column) const
    {
        return m_window->CardList()->Model()->Text(row, column);
    }
    int CardRows() const { return m_window->CardList()->Model()->RowCount(); }
    QString Indicator() const { return m_window->PageIndicator()->text(); }
    void ClickCheckAll()
    {
        // Clicks five pixels into header section 0, the check-all heading, so the click goes
        // through the header's own handling.
        QHeaderView* header = m_window->CardList()->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
    }
    void ClickCheckBox(int row)
    {
        // Clicks the centre of the square that the list reports for this row, so the mark toggles
        // through the list's mouse handling.
        QTest::mouseClick(m_window->CardList()->viewport(), Qt::LeftButton, {},
                          m_window->CardList()->CheckSquare(row).center());
    }
    void ClickDevice(int row)
    {
        CMyListCtrl* list = m_window->DeviceList();
        // Clicks the centre of column 1 of the row, which selects the row as a user would.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->Model()->index(row, 1)).center());
    }
    // The texts of the recorded message boxes, in the order they were shown.
    QVector<QString> Messages() const
    {
        QVector<QString> texts;
        for (const auto& call : CMessageBoxes::Calls())
            texts.append(call.text);
        return texts;
    }

    // Members are destroyed in reverse order, so the window goes before the program directory it
    // was opened in.
    TestProgramDir dir;
    std::unique_ptr<Dlg> m_window;
    QString m_log;
    int m_devices = 0;
    int m_cards = 0;
};

TEST_F(MainWindowTest, EmptyStoreShowsNothingSelectedAndOnePage)
{
    Dlg& w = Open();
    // Opening ran the start hook once, then the announce hook once.
    EXPECT_EQ(m_log, QStringLiteral("init;announce;"));
    EXPECT_EQ(w.DeviceList()->Model()->RowCount(), 0);
    EXPECT_EQ(w.SelectedDeviceRow(), -1);
    for (int id :
         {Dlg::IDC_DEVICE_NAME, Dlg::IDC_DEVICE_IP, Dlg::IDC_DEVICE_MAC, Dlg::IDC_DEVICE_FIRMWARE})
        EXPECT_TRUE(w.Field(id)->text().isEmpty());
    EXPECT_EQ(CardRows(), 0);
    EXPECT_EQ(Indicator(), QStringLiteral("Page:1/1"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Kestrovane"));
    // The status cycle is already running once the window opens, every 10000 ms.
    EXPECT_TRUE(w.StatusTimer()->isActive());
    EXPECT_EQ(w.StatusTimer()->interval(), 10000);

    // Without a device, deleting cards only asks for one.
    Click(Dlg::IDC_DELETE_CARD);
    EXPECT_EQ(Messages(), QVector<QString>{QStringLiteral("Please select a device first.")});
}

TEST_F(MainWindowTest, CardsComeInPagesOfEighteenWithRunningNumbers)
{
    AddDevice(QStringLiteral("Gate"));
    // Device 2 gets its 19 cards before device 1 gets its 18, so the cards of the two devices are
    // not stored in device order.
    AddCards(AddDevice(QStringLiteral("Nineteen")), 19);
    AddCards(1, 18);
    Dlg& w = Open();

    EXPECT_EQ(w.SelectedDeviceRow(), 0);
    EXPECT_EQ(w.Field(Dlg::IDC_DEVICE_NAME)->text(), QStringLiteral("Gate"));
    // 18 cards fill exactly one page, so Gate shows Page:1/1. Device 2's 19 cards need two pages,
    // and the second holds one row.
    EXPECT_EQ(CardRows(), 18);
    EXPECT_EQ(Indicator(), QStringLiteral("Page:1/1"));

    ClickDevice(1);
    EXPECT_EQ(w.Field(Dlg::IDC_DEVICE_NAME)->text(), QStringLiteral("Nineteen"));
    EXPECT_EQ(w.Field(Dlg::IDC_DEVICE_MAC)->text(), QStringLiteral("0C1105AABB02"));
    EXPECT_EQ(Indicator(), QStringLiteral("Page:1/2"));
    // Column 2 is the running number across the whole list, so row 17 of page 1 shows 18 and row 0
    // of page 2 shows 19.
    EXPECT_EQ(Cell(17, 2), QStringLiteral("18"));
    Click(Dlg::IDC_NEXT_PAGE);
    EXPECT_EQ(Indicator(), QStringLiteral("Page:2/2"));
    ASSERT_EQ(CardRows(), 1);
    EXPECT_EQ(Cell(0, 2), QStringLiteral("19"));
    EXPECT_EQ(Cell(0, 3), QStringLiteral("Card 19"));

    // Clicking the same device again goes back to page 1.
    ClickDevice(1);
    EXPECT_EQ(Indicator(), QStringLiteral("Page:1/2"));

    // The keyboard moves the selection, and fields and cards follow it.
    w.DeviceList()->setFocus();
    QTest::keyClick(w.DeviceList(), Qt::Key_Up);
    EXPECT_EQ(w.SelectedDeviceRow(), 0);
    EXPECT_EQ(w.Field(Dlg::IDC_DEVICE_NAME)->text(), QStringLiteral("Gate"));
    EXPECT_EQ(Indicator(), QStringLiteral("Page:1/1"));
    // The owner key of device 1 is its ID followed by a semicolon.
    EXPECT_EQ(w.SelectedOwnerKey(), QStringLiteral("1;"));
}

TEST_F(MainWindowTest, EachDeviceClickLoadsTheCardsOnce)
{
    AddCards(AddDevice(QStringLiteral("Gate")), 20);
    AddCards(AddDevice(QStringLiteral("Garage")), 20);
    Dlg& w = Open();
    // RowsReplaced fires once per card load, so its count shows how many loads a click caused.
    QSignalSpy loads(w.CardList()->Model(), &CReportModel::RowsReplaced);

    // A click that changes the selection.
    ClickDevice(1);
    EXPECT_EQ(loads.count(), 1);
    EXPECT_EQ(w.Field(Dlg::IDC_DEVICE_NAME)->text(), QStringLiteral("Garage"));

    // A click on the selected row still goes back to page 1.
    Click(Dlg::IDC_NEXT_PAGE);
    loads.clear();
    ClickDevice(1);
    // Clicking the already selected row still reloads, exactly once, and returns to page 1.
    EXPECT_EQ(loads.count(), 1);
    EXPECT_EQ(Indicator(), QStringLiteral("Page:1/2"));

    // So does one on the row the keyboard selected.
    w.DeviceList()->setFocus();
    QTest::keyClick(w.DeviceList(), Qt::Key_Up);
    EXPECT_EQ(w.SelectedDeviceRow(), 0);
    Click(Dlg::IDC_NEXT_PAGE);
    loads.clear();
    ClickDevice(0);
    EXPECT_EQ(loads.count(), 1);
    EXPECT_EQ(Indicator(), QStringLiteral("Page:1/2"));
}

TEST_F(MainWindowTest, GoBoxPicksThePageAsUnsignedAndIsEmptiedAfterwards)
{
    AddCards(AddDevice(QStringLiteral("Gate")), 37);
    Dlg& w = Open();
    // 37 cards make pages of 18, 18 and 1. Empty, "0" and "abc" go to page 1. "99", "-2" (read as
    // a large unsigned number) and the overflowing entry all end on the last page, 3. " 2x" is
    // read as 2.
    const struct {
        const char* typed;
        int page;
    } cases[] = {{"", 1},   {"0", 1},  {"abc", 1}, {"2", 2},
                 {"99", 3}, {"-2", 3}, {" 2x", 2}, {"99999999999", 3}};
    for (const auto& c : cases) {
        // Each case starts freshly loaded on page 2, so a result of 1 is a real move and not the
        // page the case started on.
        w.SetCurrentPage(2);
        w.LoadCardPage();
        QTest::keyClicks(w.PageNumberBox(), QString::fromLatin1(c.typed));
        Click(Dlg::IDC_GO_PAGE);
        EXPECT_EQ(w.CurrentPage(), c.page) << c.typed;
        EXPECT_EQ(Indicator(), QStringLiteral("Page:%1/3").arg(c.page)) << c.typed;
        EXPECT_TRUE(w.PageNumberBox()->text().isEmpty()) << c.typed;
    }
    // Page 1 starts at number 1, the last page holds only 37, and the page before the last starts
    // at 19.
    Click(Dlg::IDC_FIRST_PAGE);
    EXPECT_EQ(Cell(0, 2), QStringLiteral("1"));
    Click(Dlg::IDC_LAST_PAGE);
    EXPECT_EQ(Cell(0, 2), QStringLiteral("37"));
    Click(Dlg::IDC_PREV_PAGE);
    EXPECT_EQ(Cell(0, 2), QStringLiteral("19"));
}

TEST_F(MainWindowTest, PageButtonsThatChangeNothingDoNotReload)
{
    AddCards(AddDevice(QStringLiteral("Gate")), 20);
    Dlg& w = Open();
    // A reload would drop the check marks.
    ClickCheckBox(0);
    // On page 1 both of these buttons would stay on the same page, so the mark on row 0 survives.
    for (int id : {Dlg::IDC_PREV_PAGE, Dlg::IDC_FIRST_PAGE}) {
        Click(id);
        EXPECT_TRUE(w.CardList()->Model()->IsChecked(0));
    }
    // This is a real move, and the freshly loaded page 2 has no marks.
    Click(Dlg::IDC_LAST_PAGE);
    EXPECT_FALSE(w.CardList()->Model()->IsChecked(0));
    ClickCheckBox(0);
    // On page 2, which is the last page, both of these buttons would stay put.
    for (int id : {Dlg::IDC_NEXT_PAGE, Dlg::IDC_LAST_PAGE}) {
        Click(id);
        EXPECT_TRUE(w.CardList()->Model()->IsChecked(0));
    }
    EXPECT_EQ(w.CurrentPage(), 2);
}

TEST_F(MainWindowTest, CheckAllHeadingAlternatesAndAReloadResetsIt)
{
    AddCards(AddDevice(QStringLiteral("Gate")), 20);
    Dlg& w = Open();
    CReportModel* cards = w.CardList()->Model();
    ClickCheckAll();
    // Only the 18 rows of the current page are checked, not all 20 cards.
    EXPECT_EQ(cards->CheckedRows().size(), 18);
    ClickCheckAll();
    EXPECT_TRUE(cards->CheckedRows().isEmpty());
    ClickCheckAll();
    EXPECT_EQ(cards->CheckedRows().size(), 18);

    // After a reload the next click checks all again, even with rows unchecked.
    Click(Dlg::IDC_NEXT_PAGE);
    ClickCheckAll();
    // Page 2 holds the 2 remaining cards. The reload reset the heading, so this click checks
    // rather than unchecks.
    EXPECT_EQ(cards->CheckedRows().size(), 2);

    // Other headings do nothing.
    QHeaderView* header = w.CardList()->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(3) + 5, header->height() / 2));
    // Section 3 is a plain column; clicking it leaves the marks as they were.
    EXPECT_EQ(cards->CheckedRows().size(), 2);
}

TEST_F(MainWindowTest, DeletingCheckedCardsAsksOnceAndHonoursTheAnswer)
{
    LogCapture log;
    AddCards(AddDevice(QStringLiteral("Gate")), 5);
    Dlg& w = Open();

    Click(Dlg::IDC_DELETE_CARD);
    // With no card checked, the window only shows a hint and asks nothing.
    EXPECT_EQ(Messages(), QVector<QString>{QStringLiteral("Please Select a rfcard first.")});

    for (int row : {0, 2, 4})
        ClickCheckBox(row);
    CMessageBoxes::ClearCalls();
    // Answer 0 to the yes/no question: the store keeps all 5 cards.
    CMessageBoxes::SetNextAnswer(0);
    Click(Dlg::IDC_DELETE_CARD);
    ASSERT_EQ(CMessageBoxes::Calls().size(), 1);
    EXPECT_EQ(CMessageBoxes::Calls()[0].text,
              QStringLiteral("Are you sure you want to delete this rfcard?"));
    EXPECT_EQ(CMessageBoxes::Calls()[0].caption, kConfirmCaption);
    EXPECT_EQ(CMessageBoxes::Calls()[0].style, kMsgStyleYesNo);
    EXPECT_EQ(CDbAccess::GetInstance()->CountCards(QStringLiteral("1;")), 5);

    CMessageBoxes::ClearCalls();
    // Answer 1: checked rows 0, 2 and 4 (Cards 1, 3 and 5) are deleted, and the reload shows the
    // remaining Card 2 and Card 4.
    CMessageBoxes::SetNextAnswer(1);
    Click(Dlg::IDC_DELETE_CARD);
    EXPECT_EQ(CMessageBoxes::Calls().size(), 1);
    EXPECT_EQ(CDbAccess::GetInstance()->CountCards(QStringLiteral("1;")), 2);
    ASSERT_EQ(CardRows(), 2);
    EXPECT_EQ(Cell(0, 3), QStringLiteral("Card 2"));
    EXPECT_EQ(Cell(1, 3), QStringLiteral("Card 4"));
    // Only the question was recorded, so success is reported through the log, which is awaited
    // here.
    EXPECT_TRUE(log.WaitFor(QStringLiteral("Deleting rfcard succeeded.")));
}

TEST_F(MainWindowTest, EmptyingTheLastPageFallsBackToPageOne)
{
    AddCards(AddDevice(QStringLiteral("Gate")), 19);
    Dlg& w = Open();
    // With 19 cards, page 2 holds one. Deleting it leaves 18 cards on one page, so the window
    // falls back to page 1 instead of showing an empty page 2.
    Click(Dlg::IDC_LAST_PAGE);
    ClickCheckAll();
    CMessageBoxes::SetNextAnswer(1);
    Click(Dlg::IDC_DELETE_CARD);
    EXPECT_EQ(w.CurrentPage(), 1);
    EXPECT_EQ(Indicator(), QStringLiteral("Page:1/1"));
    EXPECT_EQ(CardRows(), 18);
}

TEST_F(MainWindowTest, StatusTimerChangesMarksInPlaceThenAnnounces)
{
    AddDevice(QStringLiteral("Gate"));
    AddDevice(QStringLiteral("Garage"), 1);
    AddDevice(QStringLiteral("Lobby"));
    Dlg& w = Open();
    CReportModel* devices = w.DeviceList()->Model();
    // Column 2 shows U+00D7 for a device in state 0 and U+221A for one in state 1.
    EXPECT_EQ(devices->Text(0, 2), QStringLiteral("\u00D7"));
    EXPECT_EQ(devices->Text(1, 2), QStringLiteral("\u221A"));
    // The selection on row 2 must survive the refresh below.
    ClickDevice(2);

    // The store's states of the first two devices are swapped without the window knowing.
    CDbAccess::GetInstance()->SetDeviceState(QStringLiteral("0C1105AABB01"), 1);
    CDbAccess::GetInstance()->SetDeviceState(QStringLiteral("0C1105AABB02"), 0);
    QSignalSpy reset(devices, &QAbstractItemModel::modelReset);
    QSignalSpy removed(devices, &QAbstractItemModel::rowsRemoved);
    m_log.clear();
    w.RefreshStatus();

    EXPECT_EQ(devices->Text(0, 2), QStringLiteral("\u221A"));
    EXPECT_EQ(devices->Text(1, 2), QStringLiteral("\u00D7"));
    EXPECT_EQ(devices->Text(2, 2), QStringLiteral("\u00D7"));
    // The marks change in the existing rows, with no reset and no removal. That is why the
    // selection on row 2 and its fields stay as they were.
    EXPECT_EQ(reset.count() + removed.count(), 0);
    EXPECT_EQ(w.SelectedDeviceRow(), 2);
    EXPECT_EQ(w.Field(Dlg::IDC_DEVICE_NAME)->text(), QStringLiteral("Lobby"));
    // The refresh announces once and does not run the start hook again.
    EXPECT_EQ(m_log, QStringLiteral("announce;"));
}

TEST_F(MainWindowTest, EnterAndEscapeNeverCloseTheWindow)
{
    AddCards(AddDevice(QStringLiteral("Gate")), 20);
    Dlg& w = Open();
    QSignalSpy finished(&w, &QDialog::finished);
    QTest::keyClick(&w, Qt::Key_Escape);
    QTest::keyClick(w.DeviceList(), Qt::Key_Escape);
    QTest::keyClick(w.DeviceList(), Qt::Key_Return);
    QTest::keyClicks(w.PageNumberBox(), QStringLiteral("2"));
    QTest::keyClick(w.PageNumberBox(), Qt::Key_Enter);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(finished.count(), 0);
    // The page box typed 2 but Enter did not act on it, so the window is still on page 1.
    EXPECT_EQ(w.CurrentPage(), 1);
}
} // namespace

namespace {
TEST_F(MainWindowTest, EachPageHoldsTheRowsOfTheWholeListAtItsPositions)
{
    const int gate = AddDevice(QStringLiteral("Gate"));
    const int other = AddDevice(QStringLiteral("Other"));
    // Interleaved owners, so a device's IDs have gaps.
    for (int i = 0; i < 20; ++i) {
        AddCards(gate, 2);
        AddCards(other, 1);
    }
    Dlg& w = Open();
    // The whole list for the owner, as a linked list through next, freed below once the IDs are
    // read.
    CardRecord* all = CDbAccess::GetInstance()->ListCards(OwnerKey(gate));
    QStringList ids;
    for (const CardRecord* c = all; c; c = c->next)
        ids.append(QString::number(c->ID));
    FreeCardList(all);
    ASSERT_EQ(ids.size(), 40);

    // Back and forth, so the short last page both drops and regains rows; each
    // page comes up as a fresh list whatever was selected and checked before.
    for (int page : {1, 2, 3, 2, 3, 1}) {
        // Selects row 1 and checks row 0 before each load, so the checks below show that a load
        // clears both.
        w.CardList()->SelectRow(1);
        ClickCheckBox(0);
        w.SetCurrentPage(page);
        w.LoadCardPage();
        // For page 3, first is 36, so 4 of the 40 rows remain, with running numbers 37 to 40.
        const int first = (page - 1) * Dlg::kPageSize;
        ASSERT_EQ(CardRows(), qMin(Dlg::kPageSize, 40 - first)) << page;
        for (int row = 0; row < CardRows(); ++row) {
            // Column 1 holds the card's ID and column 2 its 1-based position in the whole list.
            EXPECT_EQ(Cell(row, 1), ids[first + row]) << page << ":" << row;
            EXPECT_EQ(Cell(row, 2), QString::number(first + row + 1));
        }
        EXPECT_EQ(w.CardList()->SelectedRow(), -1) << page;
        EXPECT_FALSE(w.CardList()->currentIndex().isValid()) << page;
        EXPECT_TRUE(w.CardList()->Model()->CheckedRows().isEmpty()) << page;
    }
}
} // namespace
