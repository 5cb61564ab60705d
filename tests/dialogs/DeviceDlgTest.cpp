/*
 * Exercises the two device dialogs end to end: the add dialog's scan list, input checks, storing
 * and work directories, the Enter key, the modify dialog's loading and saving, and the HTTPS mark
 * both dialogs set. Scan answers are fed in through the default device link's control, and the
 * store is read back through CDbAccess. `Reported` builds a device as a scan answer carries it,
 * `Devices` copies the stored devices out, and `Fill` types into the add dialog's three edits.
 * Every message shown is collected by `RecordMessages` in SetUp, and each check takes and compares
 * them with `TakeMessages`.
 */
#include "Logic/Control.h"
#include "Logic/DeviceLink.h"
#include "Messages.h"
#include "store/DbAccess.h"
#include "support/TestProgramDir.h"
#include "transfer/DeviceWorkDirs.h"
#include "ui/DeviceAddDlg.h"
#include "ui/DeviceModifyDlg.h"
#include "ui/ImgButton.h"
#include "ui/MyListCtrl.h"
#include "usecase/DeviceHttpsService.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Only address, MAC, model and firmware are set; the name stays empty, so a row taken from the
// scan list leaves the name edit blank.
DeviceRecord Reported(const QString& ip, const QString& mac)
{
    DeviceRecord d;
    d.IP = ip;
    d.MAC = mac;
    d.Model = QStringLiteral("E12");
    d.Firmware = QStringLiteral("12.1.0.5");
    return d;
}

std::vector<DeviceRecord> Devices()
{
    std::vector<DeviceRecord> devices;
    // Each node is copied into the vector before `FreeDeviceList`, so the returned records stay
    // valid after the list is freed.
    DeviceRecord* head = CDbAccess::GetInstance()->ListDevices(QString());
    for (DeviceRecord* d = head; d; d = d->next)
        devices.push_back(*d);
    FreeDeviceList(head);
    return devices;
}

void Fill(CDeviceAddDlg& dlg, const QString& name, const QString& ip, const QString& mac)
{
    // The edits are cleared first because `keyClicks` appends to existing text; a refused case
    // would otherwise carry its text into the next one.
    for (QLineEdit* edit : {dlg.NameEdit(), dlg.IpEdit(), dlg.MacEdit()})
        edit->clear();
    QTest::keyClicks(dlg.NameEdit(), name);
    QTest::keyClicks(dlg.IpEdit(), ip);
    QTest::keyClicks(dlg.MacEdit(), mac);
}

class DeviceDlgTest : public ::testing::Test {
protected:
    void SetUp() override { RecordMessages(); }
    void TearDown() override { CMessageBoxes::SetTestMode(false); }
    TestProgramDir dir;
};

TEST_F(DeviceDlgTest, ScanListsTheAnswersNewestFirstAndDoubleClickTakesARow)
{
    CDeviceAddDlg dlg;
    // The spy is attached before `Prepare` so the listing signal of this scan cannot be missed.
    QSignalSpy listed(&dlg, &CDeviceAddDlg::ScanListed);
    // An answer of an earlier scan must not show up in this one.
    const DeviceRecord earlier =
        Reported(QStringLiteral("127.0.0.9"), QStringLiteral("0C1105000009"));
    // This answer arrives before `Prepare`; the row count of 0 right after, and of 2 later, show
    // that `Prepare` starts a new scan without it.
    CDeviceLink::GetDefault()->Control().AddScanDevice(&earlier);
    dlg.Prepare();
    dlg.show();
    EXPECT_TRUE(dlg.IsScanning());
    EXPECT_EQ(dlg.ResultList()->Model()->RowCount(), 0);
    const DeviceRecord first =
        Reported(QStringLiteral("127.0.0.2"), QStringLiteral("0C1105000002"));
    const DeviceRecord second =
        Reported(QStringLiteral("127.0.0.3"), QStringLiteral("0C1105000003"));
    CDeviceLink::GetDefault()->Control().AddScanDevice(&first);
    CDeviceLink::GetDefault()->Control().AddScanDevice(&second);
    // Text typed while the scan runs must survive the listing, as the check after the wait shows.
    dlg.IpEdit()->setText(QStringLiteral("typed meanwhile"));

    // Waits for `ScanListed` up to the dialog's scan delay plus 2000 ms.
    ASSERT_TRUE(listed.wait(CDeviceAddDlg::kScanDelayMs + 2000));
    const CReportModel* rows = dlg.ResultList()->Model();
    ASSERT_EQ(rows->RowCount(), 2);
    EXPECT_EQ(QStringList({rows->Text(0, 0), rows->Text(0, 2), rows->Text(0, 3), rows->Text(0, 4),
                           rows->Text(0, 5)}),
              QStringList({"1", "127.0.0.3", "0C1105000003", "E12", "12.1.0.5"}));
    EXPECT_EQ(rows->Text(1, 0), QStringLiteral("2"));
    EXPECT_EQ(rows->Text(1, 3), QStringLiteral("0C1105000002"));
    EXPECT_EQ(dlg.IpEdit()->text(), QStringLiteral("typed meanwhile"));

    dlg.ResultList()->SelectRow(1);
    const QRect cell = dlg.ResultList()->visualRect(rows->index(1, 2));
    // The row's IP cell is clicked and then double-clicked at its center. The double click copies
    // `first`'s IP, MAC and firmware into the edits and leaves the name empty.
    QTest::mouseClick(dlg.ResultList()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(dlg.ResultList()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(dlg.NameEdit()->text(), QString());
    EXPECT_EQ(dlg.IpEdit()->text(), QStringLiteral("127.0.0.2"));
    EXPECT_EQ(dlg.MacEdit()->text(), QStringLiteral("0C1105000002"));
    EXPECT_EQ(dlg.FirmwareEdit()->text(), QStringLiteral("12.1.0.5"));
    EXPECT_TRUE(TakeMessages().isEmpty());

    dlg.ResultList()->clearSelection();
    // Called directly with no selection, the handler only shows a message.
    dlg.OnResultDoubleClick();
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Please select a device first.")});
}

TEST_F(DeviceDlgTest, AddChecksStoresCreatesTheWorkDirectoriesAndScansAgain)
{
    CDeviceAddDlg dlg;
    dlg.Prepare();
    const struct {
        QString name, ip, mac, message;
    } refused[] = {
        {"   ", "10.0.0.1", "0c1105aabbcc", "You must input Device Name. "},
        {"Hall", "  ", "0c1105aabbcc", "You must input an IP"},
        {"Hall", "10.0.0.1", "0C:11:05:AA:BB:CC", "Invalid MAC address."},
        {"Hall", "10.0.0.1", "0C1105AABBC", "Invalid MAC address."},
    };
    for (const auto& c : refused) {
        Fill(dlg, c.name, c.ip, c.mac);
        QTest::mouseClick(dlg.AddButton(), Qt::LeftButton);
        EXPECT_EQ(TakeMessages(), QStringList{c.message}) << c.mac.toStdString();
        EXPECT_EQ(dlg.MacEdit()->text(), c.mac); // the input stays for correcting
    }
    EXPECT_TRUE(Devices().empty());

    // 64 characters typed: the edit keeps the 63 the name field holds.
    Fill(dlg, QString(64, 'h'), QStringLiteral("10.0.0.1"), QStringLiteral("0c1105aabbcc"));
    EXPECT_EQ(dlg.NameEdit()->text().size(), 63);
    QTest::mouseClick(dlg.AddButton(), Qt::LeftButton);
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Adding Device succeeded.")});
    auto devices = Devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].LocalName, QString(63, 'h'));
    // A MAC typed in lower case is stored in upper case, and the work directories are made under
    // that form.
    EXPECT_EQ(devices[0].MAC, QStringLiteral("0C1105AABBCC"));
    EXPECT_EQ(devices[0].IP, QStringLiteral("10.0.0.1"));
    EXPECT_TRUE(QDir(GetUpdateToDir(QStringLiteral("0C1105AABBCC"))).exists());
    EXPECT_TRUE(QDir(GetUpdateFromDir(QStringLiteral("0C1105AABBCC"))).exists());
    EXPECT_TRUE(dlg.NameEdit()->text().isEmpty());
    EXPECT_TRUE(dlg.MacEdit()->text().isEmpty());
    // After a successful add the edits are cleared and the dialog scans again.
    EXPECT_TRUE(dlg.IsScanning());

    // The same MAC in any letter case is the same device.
    Fill(dlg, QStringLiteral("Other"), QStringLiteral("10.0.0.2"), QStringLiteral("0c1105AaBbCc"));
    QTest::mouseClick(dlg.AddButton(), Qt::LeftButton);
    EXPECT_EQ(TakeMessages(),
              QStringList{QStringLiteral("Adding Device failed, the device exist.")});
    EXPECT_EQ(Devices().size(), 1u);
}

TEST_F(DeviceDlgTest, EnterEndsTheAddDialogUnlessAButtonHasTheFocus)
{
    CDeviceAddDlg dlg;
    dlg.Prepare();
    dlg.show();
    QSignalSpy finished(&dlg, &QDialog::finished);
    Fill(dlg, QStringLiteral("Hall"), QStringLiteral("10.0.0.1"), QStringLiteral("0C1105AABBCC"));
    dlg.ScanButton()->setFocus();
    // Return on the focused Scan button runs a scan, which clears the MAC edit, and does not close
    // the dialog.
    QTest::keyClick(dlg.ScanButton(), Qt::Key_Return);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(dlg.MacEdit()->text().isEmpty()); // Scan ran
    dlg.NameEdit()->setFocus();
    // Return in an edit finishes the dialog without adding a device.
    QTest::keyClick(dlg.NameEdit(), Qt::Key_Return);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(Devices().empty());
}

TEST_F(DeviceDlgTest, ModifyChangesTheNameOfTheStoredDevice)
{
    DeviceRecord stored = Reported(QStringLiteral("10.0.0.7"), QStringLiteral("0C1105000007"));
    stored.LocalName = QStringLiteral("Gate");
    stored.Model = QStringLiteral("E12");
    ASSERT_EQ(CDbAccess::GetInstance()->InsertDevice(stored), 0);
    const int id = Devices().at(0).ID;

    CDeviceModifyDlg dlg;
    // The ID is set before `Prepare`, which fills the edits from the stored device; only the name
    // edit is writable.
    dlg.SetDeviceId(id);
    dlg.Prepare();
    EXPECT_EQ(dlg.NameEdit()->text(), QStringLiteral("Gate"));
    EXPECT_EQ(dlg.IpEdit()->text(), QStringLiteral("10.0.0.7"));
    EXPECT_EQ(dlg.MacEdit()->text(), QStringLiteral("0C1105000007"));
    EXPECT_EQ(dlg.FirmwareEdit()->text(), QStringLiteral("12.1.0.5"));
    EXPECT_TRUE(dlg.IpEdit()->isReadOnly() && dlg.MacEdit()->isReadOnly() &&
                dlg.FirmwareEdit()->isReadOnly());
    EXPECT_FALSE(dlg.NameEdit()->isReadOnly());

    // Surrounding spaces are trimmed before saving, and the MAC and model stay as stored.
    dlg.NameEdit()->setText(QStringLiteral("  Back gate "));
    QTest::mouseClick(dlg.ModifyButton(), Qt::LeftButton);
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Modifying Device succeeded.")});
    const DeviceRecord after = Devices().at(0);
    EXPECT_EQ(after.LocalName, QStringLiteral("Back gate"));
    EXPECT_EQ(after.MAC, QStringLiteral("0C1105000007"));
    EXPECT_EQ(after.Model, QStringLiteral("E12"));

    // A name of spaces alone is refused, and the stored name stays "Back gate".
    dlg.NameEdit()->setText(QStringLiteral(" "));
    QTest::mouseClick(dlg.ModifyButton(), Qt::LeftButton);
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("You must input Device Name. ")});
    EXPECT_EQ(Devices().at(0).LocalName, QStringLiteral("Back gate"));

    CDeviceModifyDlg none;
    // With no ID set, `Prepare` leaves the edits empty, and Modify refuses on the missing name.
    none.Prepare();
    EXPECT_TRUE(none.NameEdit()->text().isEmpty() && none.MacEdit()->text().isEmpty());
    QTest::mouseClick(none.ModifyButton(), Qt::LeftButton);
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("You must input Device Name. ")});

    // A device removed meanwhile: nothing is written, and it is not reported as done.
    CDeviceModifyDlg gone;
    // The store holds one device, so `id + 1` matches none. The failure message shows, and the
    // typed IP and MAC add no row.
    gone.SetDeviceId(id + 1);
    gone.Prepare();
    gone.NameEdit()->setText(QStringLiteral("Ghost"));
    gone.IpEdit()->setText(QStringLiteral("10.0.0.8"));
    gone.MacEdit()->setText(QStringLiteral("0C1105000008"));
    QTest::mouseClick(gone.ModifyButton(), Qt::LeftButton);
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Modifying Device failed.")});
    EXPECT_EQ(Devices().size(), 1u);
}

// Both device dialogs set the HTTPS mark: a device added or modified with the
// box checked is reached over HTTPS, with the box clear it is not. The modify
// dialog shows the mark as stored (the command line sets it too); the add
// dialog starts each new device clear, and an add it refuses marks nothing.
TEST_F(DeviceDlgTest, BothDeviceDialogsSetTheHttpsMark)
{
    // Returns 0 when no stored MAC matches, which `ASSERT_GT(id, 0)` then reports.
    auto idOf = [](const QString& mac) {
        for (const DeviceRecord& d : Devices())
            if (d.MAC == mac)
                return d.ID;
        return 0;
    };
    CDeviceAddDlg add;
    add.Prepare();
    EXPECT_FALSE(add.HttpsBox()->isChecked());
    // Each add raises the counter, giving the MACs 0C1105000001, 0C1105000002 and 0C1105000003
    // through the two-digit, zero-padded argument.
    int added = 0;
    // Each saves a device with the box as given and returns the device's ID.
    const std::pair<const char*, std::function<int(bool)>> dialogs[] = {
        {"add",
         [&](bool https) {
             const QString mac = QStringLiteral("0C11050000%1").arg(++added, 2, 10, QChar(u'0'));
             Fill(add, QStringLiteral("Gate"), QStringLiteral("10.0.0.7"), mac);
             add.HttpsBox()->setChecked(https);
             QTest::mouseClick(add.AddButton(), Qt::LeftButton);
             EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Adding Device succeeded.")});
             // The box is clear again after each successful add, so the next device starts
             // unmarked.
             EXPECT_FALSE(add.HttpsBox()->isChecked());
             return idOf(mac);
         }},
        {"modify",
         [&](bool https) {
             // Every modify works on the first added device. Its mark from the previous step must
             // show in the box before it is changed.
             const int id = idOf(QStringLiteral("0C1105000001"));
             CDeviceModifyDlg dlg;
             dlg.SetDeviceId(id);
             dlg.Prepare();
             EXPECT_EQ(dlg.HttpsBox()->isChecked(), CDeviceHttpsService::IsHttps(id));
             dlg.NameEdit()->setText(QStringLiteral("Gate %1").arg(https));
             dlg.HttpsBox()->setChecked(https);
             QTest::mouseClick(dlg.ModifyButton(), Qt::LeftButton);
             EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Modifying Device succeeded.")});
             return id;
         }},
    };
    for (const auto& [name, save] : dialogs) {
        // The sequence true, false, true checks both setting and clearing the mark in each dialog.
        for (bool https : {true, false, true}) {
            const int id = save(https);
            ASSERT_GT(id, 0) << name;
            EXPECT_EQ(CDeviceHttpsService::IsHttps(id), https) << name << " " << https;
        }
    }

    // The second device, added clear, is added again with the box checked.
    Fill(add, QStringLiteral("Gate"), QStringLiteral("10.0.0.7"), QStringLiteral("0C1105000002"));
    add.HttpsBox()->setChecked(true);
    QTest::mouseClick(add.AddButton(), Qt::LeftButton);
    EXPECT_EQ(TakeMessages(),
              QStringList{QStringLiteral("Adding Device failed, the device exist.")});
    EXPECT_FALSE(CDeviceHttpsService::IsHttps(idOf(QStringLiteral("0C1105000002"))));
    EXPECT_TRUE(add.HttpsBox()->isChecked());
}

} // namespace
