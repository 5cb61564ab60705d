// The whole program against simulated devices: the real main window and its
// dialogs, the control core on its real ports, and kestrovane-devsim playing
// four devices on 127.0.1.x with their web interfaces, all inside the test's
// own network namespace; once on the database file, once on a server store.
#include "GuiHelpers.h"
#include "Messages.h"
#include "cardlist/RfKeyXml.h"
#include "store/DbAccess.h"
#include "support/ScriptedReader.h"
#include "support/StoreBackends.h"
#include "support/TestProgramDir.h"
#include "transfer/DeviceSync.h"
#include "transfer/DeviceWorkDirs.h"
#include "transfer/HttpAuthSettings.h"
#include "ui/CopyRfcardDlg.h"
#include "ui/DeviceAddDlg.h"
#include "ui/FileChooser.h"
#include "ui/ImgButton.h"
#include "ui/KestrovaneDlg.h"
#include "ui/MyListCtrl.h"
#include "ui/RfcardAddDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {
using Dlg = CKestrovaneDlg;

// One simulated device: the name it gets when added, the MAC it reports, its loopback address,
// extra devsim options appended to its config line, and how many cards WriteSeed gives it.
struct SimDevice {
    const char* name;
    const char* mac;
    const char* ip;
    const char* auth; // devsim options
    int cards;        // cards the device holds at the start
};
// Garage starts with no cards, so the cards it holds later come only from the import and the copy;
// the Basic and Digest gates answer only with the credentials in their options.
const SimDevice kLobby{"Lobby", "0C1105E2E001", "127.0.1.1", "", 5};
const SimDevice kGarage{"Garage", "0C1105E2E002", "127.0.1.2", "", 0};
const SimDevice kBasic{"Basic gate", "0C1105E2E003", "127.0.1.3",
                       "auth=basic user=admin password=b4sic", 2};
const SimDevice kDigest{"Digest gate", "0C1105E2E004", "127.0.1.4",
                        "auth=digest user=admin password=d1gest", 1};
// This order is used both for the devices.conf lines and for the rows the add dialog takes from
// the scan.
const SimDevice* const kDevices[] = {&kLobby, &kGarage, &kBasic, &kDigest};

// A card as the tests compare it: every field a card-list file carries (the
// relay, tags and frequency are read from files but never written).
QString Describe(const CardRecord& c)
{
    // Fields are joined with '|' and the days become seven digits, Mon to Sun, e.g.
    // "Visitor|C3B2A104|1|00:00|23:59|1111111"; WebRelay, Tags and Frequency are left out.
    return QStringList({c.Name, c.Code, c.DoorNumber, c.TimeStart, c.TimeEnd,
                        QString::number(c.Mon) + QString::number(c.Tue) + QString::number(c.Wed) +
                            QString::number(c.Thur) + QString::number(c.Fri) +
                            QString::number(c.Sat) + QString::number(c.Sun)})
        .join('|');
}

// Takes ownership of the list: every node is described, then deleted, so the caller must not touch
// head afterwards.
QStringList Describe(CardRecord* head)
{
    QStringList cards;
    for (CardRecord* c = head; c; c = c->next)
        cards << Describe(*c);
    while (head) {
        CardRecord* next = head->next;
        delete head;
        head = next;
    }
    // Sorted so that a store list and a parsed file compare equal whatever order each returns the
    // cards in.
    cards.sort();
    return cards;
}

QStringList StoredCards(int deviceId)
{
    // Reads the device's cards through its owner key; the returned list is freed by Describe.
    return Describe(CDbAccess::GetInstance()->ListCards(OwnerKey(deviceId)));
}
QStringList FileCards(const QString& path)
{
    // Parses the card-list file at path; a missing or empty file gives an empty list.
    return Describe(CRfKeyXml::ParseRfxmlFile(path.toUtf8().constData()));
}

// Writes d.cards seed cards as a card-list file, e.g. the Lobby's card 2 is "Lobby 2", code
// "00100002", door "23", weekdays on, Saturday off, 07:00 to 20:30.
void WriteSeed(const QString& path, const SimDevice& d)
{
    CardRecord* head = nullptr;
    CardRecord** tail = &head;
    for (int i = 1; i <= d.cards; ++i) {
        auto* c = new CardRecord;
        // Only the first word of the name is used, so "Basic gate" gives "Basic 1", "Basic 2".
        c->Name =
            QStringLiteral("%1 %2").arg(QString::fromLatin1(d.name).section(' ', 0, 0)).arg(i);
        // Last three MAC characters plus the index padded to five digits, so codes differ between
        // devices.
        c->Code = QStringLiteral("%1%2")
                      .arg(QString::fromLatin1(d.mac).right(3))
                      .arg(i, 5, 10, QLatin1Char('0'));
        // Odd cards open door 1, even cards doors 2 and 3.
        c->DoorNumber = i % 2 ? QStringLiteral("1") : QStringLiteral("23");
        c->Mon = c->Tue = c->Wed = c->Thur = c->Fri = 1;
        c->Sat = i % 2;
        c->TimeStart = QStringLiteral("07:00");
        c->TimeEnd = QStringLiteral("20:30");
        // These vary per card but are not compared, since Describe leaves them out.
        c->WebRelay = i;
        c->Tags = i % 3;
        c->Frequency = 1;
        *tail = c;
        tail = &c->next;
    }
    // WriteRfxmlFile returns 0 on success; the test stops here otherwise.
    ASSERT_EQ(WriteRfxmlFile(head, path.toUtf8().constData()), 0);
    while (head) {
        CardRecord* next = head->next;
        delete head;
        head = next;
    }
}

// Each instance runs on one store backend chosen by BackendTest and gets fresh seed files, a
// devices.conf and a running simulator.
class EndToEnd : public BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        // Message boxes are recorded from here on, for TakeMessages and WaitMessages; test mode is
        // turned off again in TearDown.
        RecordMessages();
        QFile config(dir.File(QStringLiteral("devices.conf")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        // One line per device: MAC, address, firmware 20.1.2, the path of its card file and its
        // auth options; a device without options ends in a blank.
        for (const SimDevice* d : kDevices) {
            const QString cards =
                dir.File(QStringLiteral("%1.xml").arg(QString::fromLatin1(d->mac)));
            WriteSeed(cards, *d);
            config.write(QStringLiteral("mac=%1 ip=%2 firmware=20.1.2 cards=%3 %4\n")
                             .arg(QString::fromLatin1(d->mac), QString::fromLatin1(d->ip), cards,
                                  QString::fromLatin1(d->auth))
                             .toUtf8());
        }
        config.close();
        m_devsim.setProcessChannelMode(QProcess::SeparateChannels);
        // KV_DEVSIM supplies the simulator's program path at build time.
        m_devsim.start(QStringLiteral(KV_DEVSIM), {QStringLiteral("--config"), config.fileName()});
        // Up to 10 s for the simulator's first output; on timeout its error output is printed with
        // the failure.
        ASSERT_TRUE(m_devsim.waitForReadyRead(10000))
            << m_devsim.readAllStandardError().toStdString();
        // The first line must report all four devices ready, so the window never scans before they
        // answer.
        ASSERT_TRUE(m_devsim.readLine().startsWith("ready 4"));
    }
    void TearDown() override
    {
        // Pending file names and test mode are cleared so the next test starts without leftovers;
        // the window goes before the simulator stops.
        CMessageBoxes::SetTestMode(false);
        CFileChooser::ClearNextFileNames();
        m_window.reset();
        m_devsim.terminate();
        // Waits at most 5 s for the simulator to exit.
        m_devsim.waitForFinished(5000);
    }

    // The card list the simulated device holds: the last one it received.
    QString DeviceFile(const SimDevice& d) const
    {
        // The same path SetUp seeded and handed to the simulator in the cards= option.
        return dir.File(QStringLiteral("%1.xml").arg(QString::fromLatin1(d.mac)));
    }
    void Click(int id) { QTest::mouseClick(m_window->Button(id), Qt::LeftButton); }
    int Row(const SimDevice& d) const
    {
        // Looks up the device by its name in column 1; -1 when it is not listed, as after
        // deletion.
        const CReportModel* rows = m_window->DeviceList()->Model();
        for (int row = 0; row < rows->RowCount(); ++row)
            if (rows->Text(row, 1) == QString::fromLatin1(d.name))
                return row;
        return -1;
    }
    int Id(const SimDevice& d) const
    {
        // Column 0 holds the device id; Row is not checked here, so call it only for listed
        // devices.
        return m_window->DeviceList()->Model()->Text(Row(d), 0).toInt();
    }
    void Select(const SimDevice& d)
    {
        CMyListCtrl* list = m_window->DeviceList();
        const int row = Row(d);
        ASSERT_GE(row, 0) << d.name;
        // Clicks the middle of the name cell, then checks the window's MAC follows the selection;
        // an ASSERT here ends only this helper, not the test.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->Model()->index(row, 1)).center());
        ASSERT_EQ(m_window->DeviceMac(), QString::fromLatin1(d.mac));
    }
    // Waits for the message a worker shows after its progress dialog has ended.
    QStringList WaitMessages(int count)
    {
        // Waits up to 20 s for at least count messages, then returns all recorded ones even if the
        // wait ran out, so a timeout shows up as a mismatch.
        WaitUntil([&] { return CMessageBoxes::Calls().size() >= count; }, 20000);
        return TakeMessages();
    }

    // Runs from SetUp to TearDown.
    QProcess m_devsim;
    // Built by the test itself, since SetUp must finish starting the simulator first.
    std::unique_ptr<Dlg> m_window;
};

// Steps run in order on shared state: each one works on the devices and cards the earlier steps
// left in the store.
TEST_P(EndToEnd, DevicesAreFoundAddedSynchronisedExchangedAndRemoved)
{
    m_window = std::make_unique<Dlg>();
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    Dlg& w = *m_window;

    // Add: the scan lists the four devices; each is taken from its row and named.
    QStringList scanned;
    QStringList afterAdding;
    // The handler drives the add dialog when Click below opens it modally, and closes it so Click
    // returns.
    WhenModalOpens<CDeviceAddDlg>([&](CDeviceAddDlg* add) {
        QSignalSpy listed(add, &CDeviceAddDlg::ScanListed);
        // Waits for the first scan result, up to the scan delay plus 3 s; on timeout the dialog is
        // rejected and scanned stays empty, failing the check below.
        if (!listed.wait(CDeviceAddDlg::kScanDelayMs + 3000))
            return add->reject();
        CMyListCtrl* list = add->ResultList();
        // Column 3 holds the MAC.
        for (int row = 0; row < list->Model()->RowCount(); ++row)
            scanned << list->Model()->Text(row, 3);
        for (const SimDevice* d : kDevices) {
            const int row = scanned.indexOf(QString::fromLatin1(d->mac));
            // A device missing from the scan is skipped; the scanned-list check reports it.
            if (row < 0)
                continue;
            list->SelectRow(row);
            const QPoint cell = list->visualRect(list->Model()->index(row, 2)).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell);
            // The row is clicked then double-clicked on column 2, the name typed and Add pressed,
            // once per device.
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell);
            QTest::keyClicks(add->NameEdit(), QString::fromLatin1(d->name));
            QTest::mouseClick(add->AddButton(), Qt::LeftButton);
        }
        // The next scan no longer offers them: they now report into the store.
        if (listed.wait(CDeviceAddDlg::kScanDelayMs + 3000))
            for (int row = 0; row < list->Model()->RowCount(); ++row)
                afterAdding << list->Model()->Text(row, 3);
        QTest::mouseClick(add->CloseButton(), Qt::LeftButton);
    });
    Click(Dlg::IDC_ADD_DEVICE);
    // Scan order is not fixed, so it is sorted before comparing.
    scanned.sort();
    EXPECT_EQ(scanned,
              QStringList({"0C1105E2E001", "0C1105E2E002", "0C1105E2E003", "0C1105E2E004"}));
    EXPECT_EQ(TakeMessages(), QStringList(4, QStringLiteral("Adding Device succeeded.")));
    EXPECT_TRUE(afterAdding.isEmpty()) << afterAdding.join(' ').toStdString();
    ASSERT_EQ(w.DeviceList()->Model()->RowCount(), 4);
    for (const SimDevice* d : kDevices) {
        // Adding a device creates both of its work directories, named by MAC.
        EXPECT_TRUE(QDir(GetUpdateToDir(QString::fromLatin1(d->mac))).exists()) << d->mac;
        EXPECT_TRUE(QDir(GetUpdateFromDir(QString::fromLatin1(d->mac))).exists()) << d->mac;
    }
    // On-line: the devices answered the add dialog's last announcement.
    ASSERT_TRUE(WaitUntil([] {
        int count = 0;
        DeviceRecord* head = CDbAccess::GetInstance()->ListDevicesByState(1, QString());
        for (DeviceRecord* d = head; d; d = d->next)
            ++count;
        while (head) {
            DeviceRecord* next = head->next;
            delete head;
            head = next;
        }
        return count == 4;
    }));
    w.RefreshStatus();
    // After RefreshStatus the Lobby's state column shows a check mark.
    EXPECT_EQ(w.DeviceList()->Model()->Text(Row(kLobby), 2), QStringLiteral("\u221A"));

    // Update From Device brings the lobby's five cards.
    Select(kLobby);
    Click(Dlg::IDC_UPDATE_FROM);
    EXPECT_EQ(WaitMessages(1), QStringList{QStringLiteral("Updating Succeeded.")});
    // The store now holds exactly the five seeded cards of the device's file.
    EXPECT_EQ(StoredCards(Id(kLobby)), FileCards(DeviceFile(kLobby)));
    EXPECT_EQ(StoredCards(Id(kLobby)).size(), 5);
    EXPECT_EQ(w.CardList()->Model()->RowCount(), 5);

    // One card modified, one added with its code from the reader.
    w.CardList()->selectRow(1);
    // Column 1 holds the card id, kept to read the card back after the edit.
    const int modifiedId = w.CardList()->Model()->Text(1, 1).toInt();
    WhenModalOpens<CRfcardAddDlg>([](CRfcardAddDlg* card) {
        card->NameEdit()->setText(QStringLiteral("Lobby renamed"));
        // The check of modified.Sun below expects box 6 to be Sunday.
        card->DayBox(6)->setChecked(true);
        QTest::mouseClick(card->AddButton(), Qt::LeftButton);
        QTest::mouseClick(card->CloseButton(), Qt::LeftButton);
    });
    Click(Dlg::IDC_MODIFY_CARD);
    ScriptedReader reader;
    // The reader's serial 04a1b2c3 is stored as C3B2A104: bytes reversed and upper-cased, as the
    // expectation below shows.
    reader.nextSerial = QByteArray("04a1b2c3");
    WhenModalOpens<CRfcardAddDlg>([](CRfcardAddDlg* card) {
        QTest::keyClicks(card->NameEdit(), QStringLiteral("Visitor"));
        QTest::mouseClick(card->ReadButton(), Qt::LeftButton);
        QTest::mouseClick(card->AddButton(), Qt::LeftButton);
        QTest::mouseClick(card->CloseButton(), Qt::LeftButton);
    });
    Click(Dlg::IDC_ADD_CARD);
    EXPECT_EQ(TakeMessages(), QStringList({QStringLiteral("Modifying Rfcard succeeded."),
                                           QStringLiteral("Adding Rfcard succeeded.")}));
    CardRecord modified;
    CDbAccess::GetInstance()->GetCardById(modifiedId, &modified);
    EXPECT_EQ(modified.Name, QStringLiteral("Lobby renamed"));
    EXPECT_EQ(modified.Sun, 1);
    const QStringList lobbyCards = StoredCards(Id(kLobby));
    ASSERT_EQ(lobbyCards.size(), 6);
    // The new card gets the defaults: door 1, 00:00 to 23:59, every day.
    EXPECT_TRUE(lobbyCards.contains(QStringLiteral("Visitor|C3B2A104|1|00:00|23:59|1111111")));
    const int visitorRow = w.CardList()->Model()->RowCount() - 1;
    EXPECT_EQ(w.CardList()->Model()->Text(visitorRow, 3), QStringLiteral("Visitor"));
    // Columns 15 to 17 show 1, 0, 1, the values FillCardRecord gives WebRelay, Tags and Frequency
    // by default.
    EXPECT_EQ(QStringList({w.CardList()->Model()->Text(visitorRow, 15),
                           w.CardList()->Model()->Text(visitorRow, 16),
                           w.CardList()->Model()->Text(visitorRow, 17)}),
              QStringList({"1", "0", "1"}));
    EXPECT_EQ(w.CardList()->Model()->RowCount(), 6);

    // Update To Device leaves the device holding exactly those six cards.
    Click(Dlg::IDC_UPDATE_TO);
    EXPECT_EQ(WaitMessages(1), QStringList{QStringLiteral("Updating Succeeded.")});
    // The device's file now matches the six stored cards.
    EXPECT_EQ(FileCards(DeviceFile(kLobby)), lobbyCards);

    // Export, then import into the garage: the same cards.
    const QString exported = dir.File(QStringLiteral("lobby export.xml"));
    // The file chooser returns this name instead of asking; the same path is queued again for the
    // import.
    CFileChooser::SetNextFileName(exported);
    Click(Dlg::IDC_EXPORT);
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Exporting succeeded.")});
    Select(kGarage);
    CFileChooser::SetNextFileName(exported);
    Click(Dlg::IDC_IMPORT);
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Importing succeeded.")});
    // Garage held no cards, so after the import it matches the Lobby exactly.
    EXPECT_EQ(StoredCards(Id(kGarage)), lobbyCards);

    // Basic and Digest devices: wrong credentials fail, right ones bring the cards.
    const struct {
        const SimDevice* device;
        int mode;
        const char* password;
        const char* message;
    } auths[] = {
        {&kBasic, 1, "wrong", "Authentication failed."},
        {&kBasic, 2, "b4sic", "Authentication failed."}, // Digest offered to a Basic device
        {&kBasic, 1, "b4sic", "Updating Succeeded."},
        {&kDigest, 2, "wrong", "Authentication failed."},
        {&kDigest, 0, "", "Authentication failed."},
        {&kDigest, 2, "d1gest", "Updating Succeeded."},
    };
    for (const auto& a : auths) {
        ASSERT_EQ(
            SaveHttpAuthSettings(a.mode, QStringLiteral("admin"), QString::fromLatin1(a.password)),
            0);
        Select(*a.device);
        Click(Dlg::IDC_UPDATE_FROM);
        EXPECT_EQ(WaitMessages(1), QStringList{QString::fromLatin1(a.message)})
            << a.device->name << " " << a.mode << " " << a.password;
        // A failed update must leave the store with no cards for that device.
        const bool through = QByteArray(a.message) == "Updating Succeeded.";
        EXPECT_EQ(StoredCards(Id(*a.device)).size(), through ? a.device->cards : 0)
            << a.device->name;
    }
    // Update To Device with the right Digest credentials; the device holds its one card.
    Click(Dlg::IDC_UPDATE_TO);
    EXPECT_EQ(WaitMessages(1), QStringList{QStringLiteral("Updating Succeeded.")});
    EXPECT_EQ(FileCards(DeviceFile(kDigest)), StoredCards(Id(kDigest)));

    // Copy into the garage from the Basic device; the garage is not offered.
    Select(kGarage);
    QStringList offered;
    // The selected Garage must not appear among the sources; the rest are expected in name order.
    WhenModalOpens<CCopyRfcardDlg>([&](CCopyRfcardDlg* copy) {
        for (int i = 0; i < copy->NameBox()->count(); ++i)
            offered << copy->NameBox()->itemText(i);
        copy->NameBox()->setCurrentText(QString::fromLatin1(kBasic.name));
        QTest::mouseClick(copy->CopyButton(), Qt::LeftButton);
        QTest::mouseClick(copy->CloseButton(), Qt::LeftButton);
    });
    Click(Dlg::IDC_COPY);
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Copying succeeded.")});
    EXPECT_EQ(offered, QStringList({"Basic gate", "Digest gate", "Lobby"}));
    // Copying adds the Basic gate's two cards to the six the Garage already had: 8 rows.
    QStringList gathered = lobbyCards + StoredCards(Id(kBasic));
    gathered.sort();
    EXPECT_EQ(StoredCards(Id(kGarage)), gathered);
    EXPECT_EQ(w.CardList()->Model()->RowCount(), 8);

    // Many more cards for the lobby, paged through: each page the window shows
    // is that part of the stored list.
    const SimDevice paged{"Paged", "0C1105E2E0FF", "127.0.1.9", "", 50};
    const QString many = dir.File(QStringLiteral("many.xml"));
    WriteSeed(many, paged);
    Select(kLobby);
    CFileChooser::SetNextFileName(many);
    Click(Dlg::IDC_IMPORT);
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Importing succeeded.")});
    const auto shownNames = [&] {
        QStringList names;
        for (int r = 0; r < w.CardList()->Model()->RowCount(); ++r)
            names << w.CardList()->Model()->Text(r, 3);
        return names;
    };
    // Reads a page straight from the store; page is 0-based here, so the offset is page *
    // kPageSize.
    const auto storedNames = [&](int page) {
        QStringList names;
        CardRecord* list = CDbAccess::GetInstance()->ListCardsPage(
            OwnerKey(Id(kLobby)), page * Dlg::kPageSize, Dlg::kPageSize);
        for (CardRecord* c = list; c; c = c->next)
            names << c->Name;
        FreeCardList(list);
        return names;
    };
    const int held = CDbAccess::GetInstance()->CountCards(OwnerKey(Id(kLobby)));
    // Bounds that make the Lobby's cards fill exactly four pages.
    ASSERT_GT(held, 3 * Dlg::kPageSize);
    ASSERT_LE(held, 4 * Dlg::kPageSize);
    EXPECT_EQ(w.PageCount(), 4) << held << " cards";
    // Window pages are 1-based: last gives 4, previous 3, first 1, next 2.
    for (const auto& [button, page] : {std::pair{Dlg::IDC_LAST_PAGE, 4},
                                       {Dlg::IDC_PREV_PAGE, 3},
                                       {Dlg::IDC_FIRST_PAGE, 1},
                                       {Dlg::IDC_NEXT_PAGE, 2}}) {
        Click(button);
        EXPECT_EQ(w.CurrentPage(), page);
        EXPECT_EQ(shownNames(), storedNames(page - 1)) << "page " << page;
    }

    // Removal of the lobby: device, cards and work directories go; the rest stays.
    Select(kLobby);
    const int lobbyId = Id(kLobby);
    // Answers yes to the confirmation, which is the only message recorded.
    CMessageBoxes::SetNextAnswer(1);
    Click(Dlg::IDC_DELETE_DEVICE);
    EXPECT_EQ(TakeMessages(),
              QStringList{QStringLiteral("Are you sure you want to delete this device?")});
    EXPECT_EQ(Row(kLobby), -1);
    DeviceRecord gone;
    CDbAccess::GetInstance()->GetDeviceById(lobbyId, &gone);
    // Looking up the deleted id leaves the record's ID at 0.
    EXPECT_EQ(gone.ID, 0);
    EXPECT_TRUE(StoredCards(lobbyId).isEmpty());
    EXPECT_FALSE(QDir(GetUpdateToDir(QString::fromLatin1(kLobby.mac))).exists());
    EXPECT_FALSE(QDir(GetUpdateFromDir(QString::fromLatin1(kLobby.mac))).exists());
    // The Garage keeps its 8 cards: deleting one device removes only its own cards.
    EXPECT_EQ(StoredCards(Id(kGarage)).size(), 8);
    // With the device gone, the MAC field is cleared.
    EXPECT_TRUE(w.Field(Dlg::IDC_DEVICE_MAC)->text().isEmpty());
}

} // namespace

// Instantiates the test once for every store backend.
KV_ON_EVERY_BACKEND(EndToEnd);
