// The window shows, without a click, what the command line (another process,
// or another workstation on a shared server) changes in the store.
#include "CliRun.h"
#include "GuiHelpers.h"
#include "store/DbAccess.h"
#include "support/StoreBackends.h"
#include "ui/ImgButton.h"
#include "ui/KestrovaneDlg.h"
#include "ui/MessageBoxes.h"
#include "ui/MyListCtrl.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <memory>

namespace {

using Dlg = CKestrovaneDlg;

// Each test runs against the store the base fixture sets up; `dir` and `StoreArgs()` come from
// `BackendTest`, so the window and the command line address the same store.
class WindowFollowsStore : public BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        // Switched on for every test here and switched off again in TearDown.
        CMessageBoxes::SetTestMode(true);
    }
    void TearDown() override
    {
        // The window is destroyed first, while message boxes are still in test mode.
        m_window.reset();
        CMessageBoxes::SetTestMode(false);
    }
    void Cli(const QStringList& args)
    {
        // `StoreArgs()` is prepended so each command addresses the fixture's store. A failing
        // `ASSERT_EQ` returns only from this helper, and the message names the command and its
        // error output.
        const CliResult r = RunCli(dir.Path(), StoreArgs() + args);
        ASSERT_EQ(r.exitCode, 0) << args.join(u' ').toStdString() << ": " << r.err.toStdString();
    }
    Dlg& Open()
    {
        m_window = std::make_unique<Dlg>(Dlg::CoreHooks{[] { return QString(); }, [] {}});
        m_window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        return *m_window;
    }
    QStringList DeviceNames() const
    {
        QStringList names;
        // Column 1 holds the device name, which is what the checks compare.
        for (int r = 0; r < m_window->DeviceList()->Model()->RowCount(); ++r)
            names << m_window->DeviceList()->Model()->Text(r, 1);
        return names;
    }
    QString CardCell(int row, int column) const
    {
        return m_window->CardList()->Model()->Text(row, column);
    }

    std::unique_ptr<Dlg> m_window;
};

} // namespace

TEST_P(WindowFollowsStore, ChangesMadeElsewhereShowWithoutAClick)
{
    Cli({"devices", "add", "Gate", "127.0.0.3", "0C1105000003"});
    Cli({"devices", "add", "Hall", "127.0.0.4", "0C1105000004"});
    // Adds 20 cards to Hall with codes C0000 to C0019; the code number is zero-padded to four
    // digits.
    for (int i = 0; i < 20; ++i)
        Cli({"cards", "add", "Hall", QStringLiteral("Tenant %1").arg(i),
             QStringLiteral("C%1").arg(i, 4, 10, QLatin1Char('0'))});
    Dlg& w = Open();
    ASSERT_EQ(DeviceNames(), (QStringList{"Gate", "Hall"}));
    // Row 1 is Hall. Its cards fill two pages, so one Next click reaches "Page:2/2".
    w.DeviceList()->SelectRow(1);
    QTest::mouseClick(w.Button(Dlg::IDC_NEXT_PAGE), Qt::LeftButton);
    ASSERT_EQ(w.PageIndicator()->text(), QStringLiteral("Page:2/2"));

    // A device added and the shown one renamed elsewhere: the list follows,
    // the selection and the page stay.
    Cli({"devices", "add", "Lift", "127.0.0.5", "0C1105000005"});
    // Lobby stays in Hall's place ahead of Lift, so the expected list is in store order, not
    // sorted by name.
    Cli({"devices", "rename", "Hall", "Lobby"});
    // Polled with `WaitUntil` because the window picks up the change on its own; a check right
    // after `Cli` could run before that.
    EXPECT_TRUE(WaitUntil([&] {
        return DeviceNames() == QStringList{"Gate", "Lobby", "Lift"};
    })) << DeviceNames().join(u',').toStdString();
    EXPECT_TRUE(WaitUntil(
        [&] { return w.Field(Dlg::IDC_DEVICE_NAME)->text() == QStringLiteral("Lobby"); }));
    EXPECT_EQ(w.SelectedDeviceRow(), 1);
    EXPECT_EQ(w.PageIndicator()->text(), QStringLiteral("Page:2/2"));

    // A card of the shown page changed, then cards added until a third page.
    Cli({"cards", "modify", "Lobby", "C0019", "--name", "Moved in"});
    // C0019 is expected at row 1 of the shown second page, column 3 holding the name.
    EXPECT_TRUE(WaitUntil([&] { return CardCell(1, 3) == QStringLiteral("Moved in"); }))
        << CardCell(1, 3).toStdString();
    // 17 more cards make 37 on Lobby, so the indicator gains a third page while page 2 stays
    // shown.
    for (int i = 20; i < 37; ++i)
        Cli({"cards", "add", "Lobby", QStringLiteral("Tenant %1").arg(i),
             QStringLiteral("C%1").arg(i, 4, 10, QLatin1Char('0'))});
    EXPECT_TRUE(WaitUntil([&] { return w.PageIndicator()->text() == QStringLiteral("Page:2/3"); }))
        << w.PageIndicator()->text().toStdString();

    // The shown device removed elsewhere: the first one shows.
    Cli({"devices", "remove", "Lobby"});
    EXPECT_TRUE(WaitUntil([&] { return DeviceNames() == QStringList{"Gate", "Lift"}; }));
    // Once the shown device is gone the window falls back to the first row, Gate, which has no
    // cards and so one page.
    EXPECT_EQ(w.Field(Dlg::IDC_DEVICE_NAME)->text(), QStringLiteral("Gate"));
    EXPECT_EQ(w.PageIndicator()->text(), QStringLiteral("Page:1/1"));
}

// Instantiates the parameterized fixture, so the test runs once per backend parameter the macro
// supplies.
KV_ON_EVERY_BACKEND(WindowFollowsStore);
