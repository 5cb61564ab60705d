// The device list's context menu and the site dialogs, against simulated
// devices over real HTTP.
#include "GuiHelpers.h"
#include "Messages.h"
#include "store/DbAccess.h"
#include "support/StoreLists.h"
#include "support/TestProgramDir.h"
#include "tools/devsim/web/SimWebServer.h"
#include "transfer/DeviceWorkDirs.h"
#include "transfer/HttpAuthSettings.h"
#include "ui/CompareDlg.h"
#include "ui/FileChooser.h"
#include "ui/HistoryDlg.h"
#include "ui/HttpAuthSettingDlg.h"
#include "ui/ImgButton.h"
#include "ui/KestrovaneDlg.h"
#include "ui/MyListCtrl.h"
#include "ui/RfcardAddDlg.h"
#include "ui/TransparentStatic.h"
#include "ui/UpdateDevicesDlg.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {
using Dlg = CKestrovaneDlg;

// Builds the card list XML a simulated device serves: a header, one Key element per attribute
// string, and the closing tag, with each line ending in CRLF. For example, {"Code=\"X\""} gives
// the single line "    <Key Code=\"X\"/>" between them.
std::string KeyData(const QStringList& keys)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KeyData>\r\n");
    for (const QString& key : keys)
        xml += QStringLiteral("    <Key %1/>\r\n").arg(key);
    return (xml + QStringLiteral("</KeyData>\r\n")).toStdString();
}

class SiteDialogsTest : public testing::Test {
protected:
    void SetUp() override { RecordMessages(); }
    void TearDown() override { CMessageBoxes::SetTestMode(false); }

    // A stored device served by a simulated one at 127.0.0.<40 + n>.
    int AddDevice(const QString& name, int state = 1)
    {
        // n serves as the device's store ID and as the index passed to Device, so devices must be
        // added in order and never removed.
        const int n = ++m_devices;
        DeviceRecord d;
        d.LocalName = name;
        d.MAC = QStringLiteral("0C11050000%1").arg(n, 2, 10, QLatin1Char('0'));
        d.IP = QStringLiteral("127.0.0.%1").arg(40 + n);
        d.State = state;
        CDbAccess::GetInstance()->InsertDevice(d);
        // The state is written both in the record and by MAC through SetDeviceState; state 0 marks
        // a device as off line.
        CDbAccess::GetInstance()->SetDeviceState(d.MAC, state);
        CreateDeviceWorkDirs(d.MAC);
        auto server = std::make_unique<SimWebServer>();
        // Each simulated device listens on its own loopback address, and the fixture owns it until
        // the test ends.
        EXPECT_TRUE(server->Start(d.IP.toStdString()));
        m_servers.push_back(std::move(server));
        return n;
    }
    SimWebServer& Device(int n) { return *m_servers[size_t(n - 1)]; }
    // The same MAC that AddDevice gives device n, for example 0C1105000002 for n = 2.
    static QString Mac(int n)
    {
        return QStringLiteral("0C11050000%1").arg(n, 2, 10, QLatin1Char('0'));
    }
    // Each card gets the given door, Monday only and 07:00 to 19:00, which the compare dialog
    // shows as "door 1; Mon; 07:00-19:00" for door 1.
    static void AddCard(int owner, const QString& code, const QString& door)
    {
        CardRecord c;
        c.Code = code;
        c.Name = QStringLiteral("Holder ") + code;
        c.DoorNumber = door;
        c.Mon = 1;
        c.TimeStart = QStringLiteral("07:00");
        c.TimeEnd = QStringLiteral("19:00");
        c.Owner = OwnerKey(owner);
        Save(c);
    }

    Dlg& Open()
    {
        m_window = std::make_unique<Dlg>(Dlg::CoreHooks{});
        m_window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        return *m_window;
    }
    // Asks for the device list's context menu as the mouse or the menu key does;
    // the menu shown, or null.
    QMenu* RequestMenu(QContextMenuEvent::Reason reason, QPoint at = QPoint())
    {
        CMyListCtrl* list = m_window->DeviceList();
        // A mouse request goes to the viewport at the given point. A keyboard request goes to the
        // list itself with no point, as the menu key sends it.
        QWidget* target = reason == QContextMenuEvent::Mouse ? list->viewport() : list;
        QContextMenuEvent event(reason, at, target->mapToGlobal(at));
        QApplication::sendEvent(target, &event);
        // sendEvent delivers at once, so any popup the list opened is already the active one on
        // return.
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    QPoint RowCenter(int row) const
    {
        CMyListCtrl* list = m_window->DeviceList();
        // Column 1 is the column holding the device name.
        return list->visualRect(list->Model()->index(row, 1)).center();
    }
    // Opens the menu on the row and picks the entry.
    void Choose(int row, const QString& entry)
    {
        QMenu* menu = RequestMenu(QContextMenuEvent::Mouse, RowCenter(row));
        // A failed ASSERT ends only this helper, not the calling test.
        ASSERT_NE(menu, nullptr);
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == entry)
                chosen = action;
        ASSERT_NE(chosen, nullptr) << entry.toStdString();
        // The menu is closed first, and then the chosen entry is triggered as a click on it would.
        menu->close();
        chosen->trigger();
    }

    TestProgramDir dir;
    std::vector<std::unique_ptr<SimWebServer>> m_servers;
    std::unique_ptr<Dlg> m_window;
    int m_devices = 0;
};

TEST_F(SiteDialogsTest, ContextMenuOnADeviceRowOnly)
{
    AddDevice(QStringLiteral("Gate"));
    AddDevice(QStringLiteral("Garage"));
    Dlg& w = Open();

    // A right click on row 1 also selects that row.
    QMenu* menu = RequestMenu(QContextMenuEvent::Mouse, RowCenter(1));
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    for (QAction* action : menu->actions())
        entries << action->text();
    EXPECT_EQ(
        entries,
        (QStringList{QStringLiteral("Compare With Device..."), QStringLiteral("Update Devices..."),
                     QStringLiteral("Device Credentials..."), QStringLiteral("History..."),
                     QStringLiteral("People and Groups...")}));
    // The clicked row is the one the entries act on.
    EXPECT_EQ(w.SelectedDeviceRow(), 1);
    EXPECT_EQ(w.Field(Dlg::IDC_DEVICE_NAME)->text(), QStringLiteral("Garage"));
    menu->close();

    // Below the last row there is nothing to act on.
    const QPoint empty(RowCenter(1).x(), w.DeviceList()->viewport()->height() - 5);
    // A point five pixels above the bottom of the viewport lies below both rows, so no menu opens
    // there.
    EXPECT_EQ(RequestMenu(QContextMenuEvent::Mouse, empty), nullptr);

    // The menu key opens it for the selected row, and not without one.
    menu = RequestMenu(QContextMenuEvent::Keyboard);
    ASSERT_NE(menu, nullptr);
    menu->close();
    // With no row selected, the menu key opens nothing.
    w.DeviceList()->clearSelection();
    EXPECT_EQ(RequestMenu(QContextMenuEvent::Keyboard), nullptr);
}

TEST_F(SiteDialogsTest, CompareShowsEachKindOfDifferenceAndUpdatesFromThere)
{
    const int gate = AddDevice(QStringLiteral("Gate"));
    // The device holds ONDEVICE, SAME and MOVED, the last on door 3 and ending at 21:30. The store
    // holds SAME, MOVED on door 1 ending at 19:00, and STOREDONLY.
    Device(gate).SetCardList(KeyData(
        {QStringLiteral("Name=\"Holder ONDEVICE\" Code=\"ONDEVICE\" DoorNum=\"1\" Mon=\"1\" "
                        "TimeStart=\"07:00\" TimeEnd=\"19:00\""),
         QStringLiteral("Name=\"Holder SAME\" Code=\"SAME\" DoorNum=\"1\" Mon=\"1\" "
                        "TimeStart=\"07:00\" TimeEnd=\"19:00\""),
         QStringLiteral("Name=\"Holder MOVED\" Code=\"MOVED\" DoorNum=\"3\" Mon=\"1\" "
                        "TimeStart=\"07:00\" TimeEnd=\"21:30\"")}));
    AddCard(gate, QStringLiteral("SAME"), QStringLiteral("1"));
    AddCard(gate, QStringLiteral("MOVED"), QStringLiteral("1"));
    AddCard(gate, QStringLiteral("STOREDONLY"), QStringLiteral("1"));
    Open();

    QVector<QStringList> rows;
    QString summary;
    WhenModalOpens<CCompareDlg>([&](CCompareDlg* compare) {
        EXPECT_TRUE(compare->Heading()->text().contains(QStringLiteral("Gate")));
        summary = compare->SummaryLabel()->text();
        // Five columns: code, name, kind of difference, device value and stored value.
        for (int r = 0; r < compare->List()->Model()->RowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < 5; ++c)
                row << compare->List()->Model()->Text(r, c);
            rows << row;
        }
        // The dialog's own Update From Device button, clicked while the dialog is open.
        compare->UpdateFromButton()->click();
    });
    Choose(0, QStringLiteral("Compare With Device..."));

    EXPECT_EQ(summary, QStringLiteral("1 card only on the device, 1 only stored here, 1 with "
                                      "different fields."));
    const QString kept = QStringLiteral("door 1; Mon; 07:00-19:00");
    // SAME gives no row. MOVED gives one row per differing field, door and end time, each with the
    // device value before the stored one.
    EXPECT_EQ(rows, (QVector<QStringList>{
                        {"ONDEVICE", "Holder ONDEVICE", "Only on the device", kept, ""},
                        {"STOREDONLY", "Holder STOREDONLY", "Only stored here", "", kept},
                        {"MOVED", "Holder MOVED", "Door Number", "3", "1"},
                        {"MOVED", "Holder MOVED", "Time End", "21:30", "19:00"},
                    }));
    // Update From Device from the dialog took the device's cards in.
    EXPECT_EQ(Cards(gate).count(QStringLiteral("ONDEVICE")), 1u);
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Updating Succeeded.")});

    // Once both sides hold the same, the dialog says so in one line.
    CardRecord* stored = CDbAccess::GetInstance()->ListCards(OwnerKey(gate));
    for (CardRecord* c = stored; c; c = c->next)
        if (c->Code == QStringLiteral("STOREDONLY"))
            CDbAccess::GetInstance()->DeleteCardById(c->ID);
    FreeCardList(stored);
    bool listShown = true;
    WhenModalOpens<CCompareDlg>([&](CCompareDlg* compare) {
        summary = compare->SummaryLabel()->text();
        listShown = compare->List()->isVisible();
        compare->CloseDialogButton()->click();
    });
    Choose(0, QStringLiteral("Compare With Device..."));
    EXPECT_EQ(summary, QStringLiteral("The device holds the same cards as stored here."));
    // With nothing different, the summary is one line and the list is hidden.
    EXPECT_FALSE(listShown);
    EXPECT_TRUE(TakeMessages().isEmpty());
}

TEST_F(SiteDialogsTest, CompareReportsADownloadFailureAsUpdateFromDeviceDoes)
{
    const int gate = AddDevice(QStringLiteral("Gate"));
    // The device demands Basic credentials that this test never saves, so the download fails.
    Device(gate).SetAuth(SimWebServer::Auth::Basic, "admin", "secret");
    Open();
    bool compareShown = false;
    WhenModalOpens<CCompareDlg>(
        [&](CCompareDlg* compare) {
            compareShown = true;
            compare->reject();
        },
        3000);
    Choose(0, QStringLiteral("Compare With Device..."));
    // The failure is reported as Update From Device reports it, and the compare dialog never
    // opens.
    EXPECT_FALSE(compareShown);
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Authentication failed.")});
}

TEST_F(SiteDialogsTest, UpdateDevicesRunsMany)
{
    // Default credentials in mode 1, matching the Basic admin and secret that each device is given
    // below.
    ASSERT_EQ(SaveHttpAuthSettings(1, QStringLiteral("admin"), QStringLiteral("secret")), 0);
    for (const char* name : {"Gate", "Garage", "Lobby", "Back Door"})
        AddDevice(QString::fromLatin1(name));
    const int offline = AddDevice(QStringLiteral("Spare"), 0);
    for (int n = 1; n <= offline; ++n) {
        Device(n).SetAuth(SimWebServer::Auth::Basic, "admin", "secret");
        AddCard(n, QStringLiteral("CARD%1").arg(n), QString::number(n));
    }
    // The garage has a password of its own, the back door one nobody told us.
    Device(2).SetAuth(SimWebServer::Auth::Digest, "garage", "own");
    // The garage's own section, mode 2 with its own user and password, is used in place of the
    // default and succeeds against its Digest check.
    ASSERT_EQ(
        SaveDeviceHttpAuthSettings(Mac(2), 2, QStringLiteral("garage"), QStringLiteral("own")), 0);
    Device(4).SetAuth(SimWebServer::Auth::Basic, "admin", "changed");
    // Lobby answers 700 ms late.
    Device(3).SetFault(SimWebServer::Fault::Slow);
    Device(3).SetSlowDelayMs(700);
    Open();

    QStringList results, credentials;
    QVector<int> checked;
    QString summary;
    bool refusedClose = false;
    WhenModalOpens<CUpdateDevicesDlg>([&](CUpdateDevicesDlg* update) {
        CReportModel* model = update->List()->Model();
        // The rows are read as checked before the run starts; the off-line spare starts unchecked.
        checked = model->CheckedRows();
        // Chooses sending to the devices, with up to four devices handled at a time through
        // SetJobs(4).
        update->ToDevices()->click();
        update->SetJobs(4);
        update->StartButton()->click();
        EXPECT_TRUE(update->IsRunning());
        // Close is clicked mid-run and refused, so the dialog stays visible.
        update->CloseDialogButton()->click();
        refusedClose = update->isVisible();
        // Waits up to 20000 ms for the run to end.
        EXPECT_TRUE(WaitUntil([&] { return !update->IsRunning(); }, 20000));
        for (int r = 0; r < model->RowCount(); ++r) {
            results << model->Text(r, CUpdateDevicesDlg::kResult);
            credentials << model->Text(r, CUpdateDevicesDlg::kCredentials);
        }
        summary = update->SummaryLabel()->text();
        update->CloseDialogButton()->click();
    });
    Choose(0, QStringLiteral("Update Devices..."));

    EXPECT_EQ(checked, (QVector<int>{0, 1, 2, 3})); // the off-line spare is left out
    EXPECT_TRUE(refusedClose);
    // Results come per row in device order. The back door fails on its changed password, and the
    // unchecked spare gets no result.
    EXPECT_EQ(results, (QStringList{"done", "done", "done", "Authentication failed.", ""}));
    // Only the garage, which has a section of its own, shows anything under credentials.
    EXPECT_EQ(credentials, (QStringList{"", "own", "", "", ""}));
    EXPECT_TRUE(summary.startsWith(QStringLiteral("4 devices: 3 done, 1 failed")))
        << summary.toStdString();
    // Each of the first three devices received its own CARDn.
    for (int n = 1; n <= 3; ++n)
        EXPECT_NE(Device(n).CardList().find(QStringLiteral("CARD%1").arg(n).toStdString()),
                  std::string::npos)
            << n;
    // The back door got no upload, and the spare received no request at all.
    EXPECT_EQ(Device(4).UploadCount(), 0);
    EXPECT_EQ(Device(offline).Requests().size(), 0u);
    // Sending changes nothing stored.
    for (int n = 1; n <= offline; ++n)
        EXPECT_EQ(Cards(n).size(), 1u);
    EXPECT_TRUE(TakeMessages().isEmpty());
}

TEST_F(SiteDialogsTest, DeviceCredentialsEditTheDevicesOwnSection)
{
    ASSERT_EQ(SaveHttpAuthSettings(1, QStringLiteral("admin"), QStringLiteral("secret")), 0);
    AddDevice(QStringLiteral("Gate"));
    const int garage = AddDevice(QStringLiteral("Garage"));
    Open();

    WhenModalOpens<CHttpAuthSettingDlg>([](CHttpAuthSettingDlg* settings) {
        EXPECT_EQ(settings->Heading()->text(), QStringLiteral("Http Auth Setting: Garage"));
        // Without a section of its own the device starts from the default.
        EXPECT_EQ(settings->UserEdit()->text(), QStringLiteral("admin"));
        settings->ModeList()->setCurrentIndex(2);
        settings->UserEdit()->setText(QStringLiteral("garage"));
        settings->PasswordEdit()->setText(QStringLiteral("own"));
        settings->SaveButton()->click();
    });
    Choose(garage - 1, QStringLiteral("Device Credentials..."));
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Saving succeed")});
    ASSERT_TRUE(HasDeviceHttpAuthSettings(Mac(garage)));
    EXPECT_EQ(ReadDeviceHttpAuthSettings(Mac(garage)).AuthMode, 2);
    EXPECT_EQ(ReadHttpAuthSettings().User, QStringLiteral("admin")); // the default stays
    EXPECT_FALSE(HasDeviceHttpAuthSettings(Mac(1)));

    WhenModalOpens<CHttpAuthSettingDlg>([](CHttpAuthSettingDlg* settings) {
        EXPECT_EQ(settings->UserEdit()->text(), QStringLiteral("garage"));
        settings->UseDefaultButton()->click();
    });
    Choose(garage - 1, QStringLiteral("Device Credentials..."));
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Saving succeed")});
    EXPECT_FALSE(HasDeviceHttpAuthSettings(Mac(garage)));
}
} // namespace

namespace {
TEST_F(SiteDialogsTest, StopLetsTheRunningTransferEndAndStartsNoNewOne)
{
    for (const char* name : {"Gate", "Garage", "Lobby"}) {
        const int n = AddDevice(QString::fromLatin1(name));
        // Both %1 take n, so device 1 serves "Holder 1" with code FROM1.
        Device(n).SetCardList(
            KeyData({QStringLiteral("Name=\"Holder %1\" Code=\"FROM%1\"").arg(n)}));
        // Each device answers 600 ms late, which keeps the first transfer running long enough to
        // stop it.
        Device(n).SetFault(SimWebServer::Fault::Slow);
        Device(n).SetSlowDelayMs(600);
    }
    Open();
    QStringList results;
    WhenModalOpens<CUpdateDevicesDlg>([&](CUpdateDevicesDlg* update) {
        // With one job, the devices are handled one after another.
        update->SetJobs(1);
        update->StartButton()->click(); // from the devices, as the dialog opens
        // Stop is pressed only once row 0 shows the running text.
        EXPECT_TRUE(WaitUntil([&] {
            return update->List()->Model()->Text(0, CUpdateDevicesDlg::kResult) ==
                   CUpdateDevicesDlg::Running();
        }));
        update->StopButton()->click();
        EXPECT_TRUE(WaitUntil([&] { return !update->IsRunning(); }, 10000));
        for (int r = 0; r < 3; ++r)
            results << update->List()->Model()->Text(r, CUpdateDevicesDlg::kResult);
        update->CloseDialogButton()->click();
    });
    Choose(0, QStringLiteral("Update Devices..."));
    // The running transfer finishes and stores FROM1. The other two never start, and the garage
    // receives no request.
    EXPECT_EQ(results, (QStringList{"done", "not started", "not started"}));
    EXPECT_EQ(Cards(1).count(QStringLiteral("FROM1")), 1u);
    EXPECT_TRUE(Cards(2).empty());
    EXPECT_EQ(Device(2).Requests().size(), 0u);
}
} // namespace

TEST_F(SiteDialogsTest, HistoryFromEitherListShowsTheWindowsChangesAndFilters)
{
    // Gate is device 1 and is selected on opening. Garage stores AA01 only, so the card's history
    // can find it on another device.
    const int gate = AddDevice(QStringLiteral("Gate"));
    AddCard(AddDevice(QStringLiteral("Garage")), QStringLiteral("AA01"), QStringLiteral("1"));
    // The gate serves AA01 on door 2, unlike the door 1 imported below, and DD04, which is not
    // stored.
    Device(gate).SetCardList(KeyData(
        {QStringLiteral("Name=\"Ann\" Code=\"AA01\" DoorNum=\"2\" Mon=\"1\" TimeStart=\"07:00\" "
                        "TimeEnd=\"19:00\""),
         QStringLiteral("Name=\"Dev\" Code=\"DD04\" DoorNum=\"1\" Mon=\"1\" TimeStart=\"07:00\" "
                        "TimeEnd=\"19:00\"")}));
    const QString file = dir.File(QStringLiteral("cards.csv"));
    QFile csv(file);
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    // The CSV names AA01 and BB02, both on door 1.
    csv.write("Name,Code,DoorNum\r\nAnn,AA01,1\r\nBo,BB02,1\r\n");
    csv.close();
    Dlg& w = Open();
    ASSERT_EQ(w.SelectedDeviceIdText().toInt(), gate);
    const auto click = [&](int id) { QTest::mouseClick(w.Button(id), Qt::LeftButton); };

    // Import, Add, Delete and Update From Device on the gate, through the window.
    CFileChooser::SetNextFileName(file);
    click(Dlg::IDC_IMPORT);
    WhenModalOpens<CRfcardAddDlg>([](CRfcardAddDlg* card) {
        card->NameEdit()->setText(QStringLiteral("Cy"));
        card->CodeEdit()->setText(QStringLiteral("CC03"));
        QTest::mouseClick(card->AddButton(), Qt::LeftButton);
        QTest::mouseClick(card->CloseButton(), Qt::LeftButton);
    });
    click(Dlg::IDC_ADD_CARD);
    CReportModel* cards = w.CardList()->Model();
    // Column 4 of the card list holds the code; the result is -1 when no row has it.
    const auto rowOf = [&](const QString& code) {
        for (int row = 0; row < cards->RowCount(); ++row)
            if (cards->Text(row, 4) == code)
                return row;
        return -1;
    };
    ASSERT_GE(rowOf(QStringLiteral("BB02")), 0);
    // Checking BB02's row makes it the card that Delete Card removes once the question is answered
    // with 1.
    cards->SetChecked(rowOf(QStringLiteral("BB02")), true);
    CMessageBoxes::SetNextAnswer(1);
    click(Dlg::IDC_DELETE_CARD);
    click(Dlg::IDC_UPDATE_FROM);
    ASSERT_EQ(TakeMessages(),
              QStringList({QStringLiteral("Importing succeeded."),
                           QStringLiteral("Adding Rfcard succeeded."),
                           QStringLiteral("Are you sure you want to delete this rfcard?"),
                           QStringLiteral("Updating Succeeded.")}));

    // A dialog's rows as "Operation Device Code", and what its filters leave.
    struct Shown {
        QString heading, code;
        QStringList rows, programs, byCode, byUser;
        QString byUserPage;
    };
    // Takes the unfiltered rows and the program column. It then takes the rows left by a code
    // filter applied with Return, and the rows left by a user filter applied through Find. That
    // user matches no change, so the page label reads "No change recorded.". Finally the dialog is
    // rejected.
    const auto read = [](CHistoryDlg* h, const QString& filterCode, Shown& shown) {
        const auto rows = [h] {
            QStringList out;
            CReportModel* m = h->List()->Model();
            for (int r = 0; r < m->RowCount(); ++r)
                out << QStringList{m->Text(r, CHistoryDlg::kOperation),
                                   m->Text(r, CHistoryDlg::kDevice), m->Text(r, CHistoryDlg::kCode)}
                           .join(u' ');
            return out;
        };
        shown.heading = h->Heading()->text();
        shown.code = h->CodeEdit()->text();
        shown.rows = rows();
        for (int r = 0; r < h->List()->Model()->RowCount(); ++r)
            shown.programs << h->List()->Model()->Text(r, CHistoryDlg::kProgram);
        h->CodeEdit()->setText(filterCode);
        QTest::keyClick(h->CodeEdit(), Qt::Key_Return);
        shown.byCode = rows();
        h->UserEdit()->setText(QStringLiteral("nobody-at-all"));
        QTest::mouseClick(h->FindButton(), Qt::LeftButton);
        shown.byUser = rows();
        shown.byUserPage = h->PageLabel()->text();
        h->reject();
    };

    // The device list's History... shows the gate's changes, newest first.
    Shown device;
    WhenModalOpens<CHistoryDlg>([&](CHistoryDlg* h) { read(h, QStringLiteral("aa01"), device); });
    Choose(0, QStringLiteral("History..."));
    EXPECT_EQ(device.heading, QStringLiteral("History of Gate"));
    EXPECT_EQ(device.code, QString());
    // Update From Device's rows come in the store's order, so only the set of
    // them is fixed: the changed card and the new one.
    QStringList update = device.rows.filter(QStringLiteral("Update From Device"));
    update.sort();
    // Every row but the Update From Device ones is fixed. Five rows follow them, newest first,
    // ending with a row that has no operation or code.
    EXPECT_EQ(update.size() + 5, device.rows.size()) << device.rows.join(u'|').toStdString();
    EXPECT_EQ(device.rows.mid(update.size()),
              (QStringList{"Delete Gate BB02", "Add Gate CC03", "Import Gate BB02",
                           "Import Gate AA01", " Gate "}))
        << device.rows.join(u'|').toStdString();
    EXPECT_EQ(update,
              (QStringList{"Update From Device Gate AA01", "Update From Device Gate DD04"}));
    // Every row but that last one names the program as kestrovane.
    for (int r = 0; r < device.rows.size() - 1; ++r)
        EXPECT_TRUE(device.programs[r].startsWith(QStringLiteral("kestrovane "))) << r;
    for (const QString& row : device.byCode)
        EXPECT_TRUE(row.endsWith(QStringLiteral(" Gate AA01"))) << row.toStdString();
    // The lower-case filter "aa01" still matches the gate's AA01 rows: its Update From Device row
    // and its import.
    EXPECT_EQ(device.byCode.size(), 1 + update.filter(QStringLiteral("AA01")).size());
    EXPECT_TRUE(device.byUser.isEmpty());
    EXPECT_EQ(device.byUserPage, QStringLiteral("No change recorded."));

    // The card list's History... shows the selected card's code on every device.
    const int aa01 = rowOf(QStringLiteral("AA01"));
    ASSERT_GE(aa01, 0);
    w.CardList()->SelectRow(aa01);
    // A keyboard context menu event opens the card list's menu for the selected AA01 row. Its
    // second entry is History.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    QApplication::sendEvent(w.CardList(), &key);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* history = menu->actions().value(1);
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(history->text(), QStringLiteral("History..."));
    menu->close();
    Shown card;
    WhenModalOpens<CHistoryDlg>([&](CHistoryDlg* h) { read(h, QStringLiteral("BB02"), card); });
    history->trigger();
    EXPECT_EQ(card.heading, QStringLiteral("History of card AA01"));
    EXPECT_EQ(card.code, QStringLiteral("AA01"));
    QStringList expected = update.filter(QStringLiteral("AA01"));
    // The card's history covers every device: the gate's rows, and a last row for the garage's
    // stored AA01 with no operation.
    expected << QStringLiteral("Import Gate AA01") << QStringLiteral(" Garage AA01");
    EXPECT_EQ(card.rows, expected);
    // The code field narrows to another code, still on every device.
    EXPECT_EQ(card.byCode, (QStringList{"Delete Gate BB02", "Import Gate BB02"}));
    EXPECT_TRUE(card.byUser.isEmpty());
}
