/*
 * Drives the main window's device and card buttons, and the copy dialog, through real clicks
 * against a store kept in a temporary program directory. Message boxes are recorded instead of
 * shown and are answered ahead of time with SetNextAnswer. File dialogs return names queued with
 * CFileChooser::SetNextFileName, so each step's messages can be taken and compared. The fixture
 * adds devices with numbered MACs and addresses, stores cards under each device's owner key, and
 * opens one window per test; Click needs Open to have run first. Codes reads back what the store
 * holds for a device.
 */
#include "GuiHelpers.h"
#include "Messages.h"
#include "cardlist/CardTransfer.h"
#include "store/DbAccess.h"
#include "support/TestProgramDir.h"
#include "transfer/DeviceWorkDirs.h"
#include "ui/CopyRfcardDlg.h"
#include "ui/DeviceModifyDlg.h"
#include "ui/FileChooser.h"
#include "ui/ImgButton.h"
#include "ui/KestrovaneDlg.h"
#include "ui/MyListCtrl.h"
#include "ui/RfcardAddDlg.h"
#include "ui/TransparentStatic.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {
using Dlg = CKestrovaneDlg;

const QString kSelectDevice = QStringLiteral("Please select a device first.");

// Returns an empty array when the file cannot be opened, so a missing file reads as empty.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT ends only this helper, not the calling test, which then goes on without the
// file.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// ListCards hands back a linked list the caller must free. The codes are collected in list order
// first, and then each node is deleted after its next pointer is read.
QStringList Codes(int deviceId)
{
    QStringList codes;
    CardRecord* head = CDbAccess::GetInstance()->ListCards(OwnerKey(deviceId));
    for (CardRecord* c = head; c; c = c->next)
        codes << c->Code;
    while (head) {
        CardRecord* next = head->next;
        delete head;
        head = next;
    }
    return codes;
}

class OperationsTest : public testing::Test {
protected:
    void SetUp() override { RecordMessages(); }
    void TearDown() override
    {
        CMessageBoxes::SetTestMode(false);
        CFileChooser::ClearNextFileNames();
    }

    // The return value is used as the device's store ID, so this holds only while IDs start at 1
    // and follow insertion order. The third call, for example, gives MAC 0C1105000003 and IP
    // 127.0.0.13.
    int AddDevice(const QString& name)
    {
        DeviceRecord d;
        d.LocalName = name;
        d.MAC = QStringLiteral("0C11050000%1").arg(++m_devices, 2, 10, QLatin1Char('0'));
        d.IP = QStringLiteral("127.0.0.%1").arg(10 + m_devices);
        CDbAccess::GetInstance()->InsertDevice(d);
        CreateDeviceWorkDirs(d.MAC);
        return m_devices;
    }
    void AddCards(int deviceId, const QStringList& codes)
    {
        for (const QString& code : codes) {
            CardRecord c;
            c.Name = QStringLiteral("Holder ") + code;
            c.Code = code;
            c.DoorNumber = QStringLiteral("1");
            c.Owner = OwnerKey(deviceId);
            CDbAccess::GetInstance()->SaveCard(&c);
        }
    }
    // Replaces any earlier window. It uses EXPECT rather than ASSERT because the helper returns a
    // reference.
    Dlg& Open()
    {
        m_window = std::make_unique<Dlg>(Dlg::CoreHooks{});
        m_window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        return *m_window;
    }
    void Click(int id) { QTest::mouseClick(m_window->Button(id), Qt::LeftButton); }

    TestProgramDir dir;
    std::unique_ptr<Dlg> m_window;
    int m_devices = 0;
};

TEST_F(OperationsTest, WithoutASelectedDeviceEveryButtonOnlyAsksForOne)
{
    AddCards(AddDevice(QStringLiteral("Gate")), {QStringLiteral("AA01")});
    Dlg& w = Open();
    w.DeviceList()->clearSelection();
    ASSERT_EQ(w.SelectedDeviceRow(), -1);
    // A dialog opened by mistake is noted and closed, so the test goes on.
    QStringList opened;
    // Polls every 20 ms; the class names gathered here are checked to be none once every button
    // has been clicked.
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            opened << QString::fromLatin1(modal->metaObject()->className());
            modal->close();
        }
    });
    guard.start(20);
    // Queued so that an Import or Export that wrongly reached the file chooser would get a real
    // path. The test later checks that no such file was written.
    CFileChooser::SetNextFileName(dir.File(QStringLiteral("never.xml")));
    const int buttons[] = {Dlg::IDC_MODIFY_DEVICE, Dlg::IDC_DELETE_DEVICE, Dlg::IDC_ADD_CARD,
                           Dlg::IDC_MODIFY_CARD,   Dlg::IDC_COPY,          Dlg::IDC_IMPORT,
                           Dlg::IDC_EXPORT,        Dlg::IDC_UPDATE_FROM,   Dlg::IDC_UPDATE_TO};
    for (int id : buttons) {
        Click(id);
        EXPECT_EQ(TakeMessages(), QStringList{kSelectDevice}) << id;
    }
    EXPECT_TRUE(opened.isEmpty()) << opened.join(' ').toStdString();
    EXPECT_EQ(Codes(1), QStringList{QStringLiteral("AA01")});
    EXPECT_FALSE(QFile::exists(dir.File(QStringLiteral("never.xml"))));
    EXPECT_EQ(CDbAccess::GetInstance()->CountDevices(QString()), 1);
}

TEST_F(OperationsTest, ExportAsksBeforeOverwritingAndWritesOnlyWhenAllowed)
{
    const int empty = AddDevice(QStringLiteral("Empty"));
    AddCards(AddDevice(QStringLiteral("Gate")), {QStringLiteral("AA01"), QStringLiteral("AA02")});
    Dlg& w = Open();
    const QString file = dir.File(QStringLiteral("cards.xml"));

    // The window selects its first row on opening, here the device without cards, so Export stops
    // at the empty list and leaves no file.
    ASSERT_EQ(w.SelectedDeviceIdText().toInt(), empty);
    CFileChooser::SetNextFileName(file);
    Click(Dlg::IDC_EXPORT);
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Rfcard list is empty.")});
    EXPECT_FALSE(QFile::exists(file));

    // Row 1 is Gate, the device with two cards.
    w.DeviceList()->SelectRow(1);
    WriteAll(file, "keep");
    CMessageBoxes::SetNextAnswer(0); // NO: keep the file
    Click(Dlg::IDC_EXPORT);          // takes the name queued above
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral(
                                  "This file already exists, are you sure you want to cover it?")});
    // TakeMessages also clears the recorded calls, so none remain.
    EXPECT_EQ(CMessageBoxes::Calls().size(), 0);
    EXPECT_EQ(ReadAll(file), QByteArray("keep"));

    CFileChooser::SetNextFileName(file);
    CMessageBoxes::SetNextAnswer(1);
    Click(Dlg::IDC_EXPORT);
    EXPECT_EQ(
        TakeMessages(),
        QStringList({QStringLiteral("This file already exists, are you sure you want to cover it?"),
                     QStringLiteral("Exporting succeeded.")}));
    const QByteArray written = ReadAll(file);
    EXPECT_TRUE(written.contains("AA01") && written.contains("AA02")) << written.constData();

    // A file that cannot be written is not reported as written.
    CFileChooser::SetNextFileName(dir.File(QStringLiteral("no/such/dir/cards.xml")));
    // The folders on this path do not exist, so opening the file for writing fails and no success
    // is reported.
    Click(Dlg::IDC_EXPORT);
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Exporting failed.")});

    // A cancelled file dialog ends the export silently.
    CFileChooser::SetNextFileName(QString());
    Click(Dlg::IDC_EXPORT);
    EXPECT_TRUE(TakeMessages().isEmpty());
}

TEST_F(OperationsTest, ImportStoresTheFileCardsOnceAndReportsAnUnreadableFile)
{
    const int target = AddDevice(QStringLiteral("Target"));
    const int source = AddDevice(QStringLiteral("Source"));
    AddCards(source, {QStringLiteral("BB01"), QStringLiteral("BB02"), QStringLiteral("BB03")});
    const QString file = dir.File(QStringLiteral("three.xml"));
    // The file is written from the source's stored cards with ExportRfcardFile, and the list it
    // read is then freed node by node.
    CardRecord* list = CDbAccess::GetInstance()->ListCards(OwnerKey(source));
    ASSERT_EQ(ExportRfcardFile(list, file), 0);
    while (list) {
        CardRecord* next = list->next;
        delete list;
        list = next;
    }
    Dlg& w = Open();
    // The target was added first, so it is the row the window selects on opening.
    ASSERT_EQ(w.SelectedDeviceIdText().toInt(), target);

    // Importing the same file twice still leaves three cards, and the card list shows three rows
    // each time, so a code already stored is not added again.
    for (int pass = 0; pass < 2; ++pass) {
        CFileChooser::SetNextFileName(file);
        Click(Dlg::IDC_IMPORT);
        EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Importing succeeded.")});
        EXPECT_EQ(Codes(target), QStringList({"BB01", "BB02", "BB03"}));
        EXPECT_EQ(w.CardList()->Model()->RowCount(), 3);
    }

    CFileChooser::SetNextFileName(dir.File(QStringLiteral("missing.xml")));
    Click(Dlg::IDC_IMPORT);
    // A file that cannot be read fails with its reason after a line break, and the cards imported
    // before it stay.
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Importing failed.\nno such file")});
    EXPECT_EQ(Codes(target).size(), 3);
}

TEST_F(OperationsTest, CopyDialogOffersOnlyTheOtherDevicesAndStaysOpen)
{
    const int target = AddDevice(QStringLiteral("Target"));
    const int lobby = AddDevice(QStringLiteral("lobby"));
    const int back = AddDevice(QStringLiteral("Back door"));
    AddCards(target, {QStringLiteral("CC01"), QStringLiteral("CC02")});
    AddCards(lobby, {QStringLiteral("CC02"), QStringLiteral("CC03")});
    AddCards(back, {QStringLiteral("CC04")});

    // The dialog is built for the target, and Prepare fills its name box with the other devices.
    // They are not in the order they were added: "Back door" comes before "lobby".
    CCopyRfcardDlg dlg(target);
    dlg.Prepare();
    dlg.show();
    QStringList offered;
    for (int i = 0; i < dlg.NameBox()->count(); ++i)
        offered << dlg.NameBox()->itemText(i);
    EXPECT_EQ(offered, QStringList({"Back door", "lobby"}));

    // A name made only of spaces counts as no name.
    dlg.NameBox()->setEditText(QStringLiteral("   "));
    QTest::mouseClick(dlg.CopyButton(), Qt::LeftButton);
    EXPECT_EQ(TakeMessages(),
              QStringList{QStringLiteral("Copying failed.You must input Device Name.")});

    dlg.NameBox()->setEditText(QStringLiteral("Nobody"));
    QTest::mouseClick(dlg.CopyButton(), Qt::LeftButton);
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Copying failed.")});
    EXPECT_EQ(Codes(target), QStringList({"CC01", "CC02"}));

    // The typed name is trimmed before lookup. Copying adds only CC03, since CC02 is already on
    // the target, and leaves both the source's cards and the dialog as they were.
    dlg.NameBox()->setEditText(QStringLiteral("  lobby "));
    QTest::mouseClick(dlg.CopyButton(), Qt::LeftButton);
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Copying succeeded.")});
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(Codes(target), QStringList({"CC01", "CC02", "CC03"}));
    EXPECT_EQ(Codes(lobby), QStringList({"CC02", "CC03"}));

    // Index 0 is "Back door", so its card CC04 is added.
    dlg.NameBox()->setCurrentIndex(0);
    QTest::mouseClick(dlg.CopyButton(), Qt::LeftButton);
    EXPECT_EQ(Codes(target), QStringList({"CC01", "CC02", "CC03", "CC04"}));
}

TEST_F(OperationsTest, DeleteDeviceRemovesItsCardsAndDirectoriesOnlyWhenConfirmed)
{
    const int one = AddDevice(QStringLiteral("One"));
    for (int i = 2; i <= 11; ++i)
        AddDevice(QStringLiteral("Other %1").arg(i));
    AddCards(one, {QStringLiteral("DD01"), QStringLiteral("DD02")});
    AddCards(11, {QStringLiteral("DD01")}); // key "11;" starts like "1;"
    const QString mac = QStringLiteral("0C1105000001");
    // Device 1's work folders get a read-only file and a nested folder, so deleting the device
    // must remove contents that are read-only or more than one level deep.
    WriteAll(GetUpdateToDir(mac) + QStringLiteral("/") + mac + QStringLiteral(".xml"),
             "<KeyData/>");
    QDir(GetUpdateFromDir(mac)).mkdir(QStringLiteral("sub"));
    WriteAll(GetUpdateFromDir(mac) + QStringLiteral("/sub/file"), "x");
    QFile::setPermissions(GetUpdateToDir(mac) + QStringLiteral("/") + mac + QStringLiteral(".xml"),
                          QFileDevice::ReadOwner);

    Dlg& w = Open();
    ASSERT_EQ(w.SelectedDeviceIdText().toInt(), one);
    // Answer 0 declines the delete, leaving the cards and folders in place.
    CMessageBoxes::SetNextAnswer(0);
    Click(Dlg::IDC_DELETE_DEVICE);
    EXPECT_EQ(TakeMessages(),
              QStringList{QStringLiteral("Are you sure you want to delete this device?")});
    EXPECT_EQ(Codes(one).size(), 2);
    EXPECT_TRUE(QDir(GetUpdateToDir(mac)).exists());

    CMessageBoxes::SetNextAnswer(1);
    Click(Dlg::IDC_DELETE_DEVICE);
    EXPECT_EQ(TakeMessages(),
              QStringList{QStringLiteral("Are you sure you want to delete this device?")});
    // Eleven devices were added, less the one deleted.
    EXPECT_EQ(CDbAccess::GetInstance()->CountDevices(QString()), 10);
    EXPECT_TRUE(Codes(one).isEmpty());
    // Device 11 keeps its card even though its owner key begins like device 1's.
    EXPECT_EQ(Codes(11), QStringList{QStringLiteral("DD01")});
    EXPECT_FALSE(QDir(GetUpdateToDir(mac)).exists());
    EXPECT_FALSE(QDir(GetUpdateFromDir(mac)).exists());
    // Only the deleted device's folders go.
    EXPECT_TRUE(QDir(GetUpdateToDir(QStringLiteral("0C1105000002"))).exists());
    // After the delete no row is selected and the device fields are cleared.
    EXPECT_EQ(w.SelectedDeviceRow(), -1);
    EXPECT_TRUE(w.Field(Dlg::IDC_DEVICE_NAME)->text().isEmpty());
    EXPECT_EQ(w.DeviceList()->Model()->RowCount(), 10);
}

TEST_F(OperationsTest, DoubleClicksOpenTheModifyDialogsOfTheClickedRows)
{
    AddDevice(QStringLiteral("Gate"));
    const int hall = AddDevice(QStringLiteral("Hall"));
    AddCards(hall, {QStringLiteral("EE01"), QStringLiteral("EE02")});
    Dlg& w = Open();
    CMyListCtrl* devices = w.DeviceList();
    // Column 1 of row 1, the Hall device. The single click below selects it before the double
    // click.
    const QPoint hallCell = devices->visualRect(devices->Model()->index(1, 1)).center();
    QTest::mouseClick(devices->viewport(), Qt::LeftButton, {}, hallCell);

    // With a device selected but no card, Modify Card only asks for a card.
    Click(Dlg::IDC_MODIFY_CARD);
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Please select a rfcard first.")});

    QString shownMac;
    // Registered before the double click that opens the dialog. The handler renames the device,
    // saves, and closes.
    WhenModalOpens<CDeviceModifyDlg>([&](CDeviceModifyDlg* modify) {
        shownMac = modify->MacEdit()->text();
        modify->NameEdit()->setText(QStringLiteral("Main hall"));
        QTest::mouseClick(modify->ModifyButton(), Qt::LeftButton);
        QTest::mouseClick(modify->CloseButton(), Qt::LeftButton);
    });
    QTest::mouseDClick(devices->viewport(), Qt::LeftButton, {}, hallCell);
    // The dialog shows the MAC of the clicked row; Hall's is 0C1105000002.
    EXPECT_EQ(shownMac, QStringLiteral("0C1105000002"));
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Modifying Device succeeded.")});
    EXPECT_EQ(devices->Model()->Text(1, 1), QStringLiteral("Main hall"));
    // The modified row stays selected, and the window's name field shows the new name.
    EXPECT_EQ(w.SelectedDeviceRow(), 1);
    EXPECT_EQ(w.Field(Dlg::IDC_DEVICE_NAME)->text(), QStringLiteral("Main hall"));

    CMyListCtrl* cards = w.CardList();
    // Column 3 of the second card row, which holds EE02.
    const QPoint secondCard = cards->visualRect(cards->Model()->index(1, 3)).center();
    QTest::mouseClick(cards->viewport(), Qt::LeftButton, {}, secondCard);
    QString heading, code;
    WhenModalOpens<CRfcardAddDlg>([&](CRfcardAddDlg* card) {
        heading = card->Heading()->text();
        code = card->CodeEdit()->text();
        QTest::mouseClick(card->CloseButton(), Qt::LeftButton);
    });
    QTest::mouseDClick(cards->viewport(), Qt::LeftButton, {}, secondCard);
    EXPECT_EQ(heading, QStringLiteral("Modify Rfcard"));
    EXPECT_EQ(code, QStringLiteral("EE02"));
    // Closing without saving shows no message.
    EXPECT_TRUE(TakeMessages().isEmpty());
}

TEST_F(OperationsTest, SynchronisingADeviceWhoseMacNamesNoWorkDirectoryFailsAtOnce)
{
    DeviceRecord d;
    d.LocalName = QStringLiteral("Odd");
    // A MAC made of path parts rather than hex digits. Both updates fail at once with a message
    // that uses a full-width comma (U+FF0C), and afterwards the store file in the program
    // directory still exists.
    d.MAC = QStringLiteral("../../DB");
    d.IP = QStringLiteral("127.0.0.9");
    CDbAccess::GetInstance()->InsertDevice(d);
    Open();
    for (int id : {Dlg::IDC_UPDATE_FROM, Dlg::IDC_UPDATE_TO}) {
        Click(id);
        EXPECT_EQ(TakeMessages(),
                  QStringList{QStringLiteral("Update failed\uFF0Cplease try again.")});
    }
    EXPECT_TRUE(QFile::exists(dir.DbPath()));
}

} // namespace
