// Ctrl+F in the main window: a card found on three simulated devices is
// removed from all of them and each changed device is sent its list.
#include "GuiHelpers.h"
#include "cardlist/RfKeyXml.h"
#include "store/DbAccess.h"
#include "store/DeviceFields.h"
#include "support/TestProgramDir.h"
#include "transfer/DeviceWorkDirs.h"
#include "transfer/HttpAuthSettings.h"
#include "ui/FindCardDlg.h"
#include "ui/ImgButton.h"
#include "ui/KestrovaneDlg.h"
#include "ui/MessageBoxes.h"
#include "ui/MyListCtrl.h"
#include "ui/RfcardAddDlg.h"
#include "ui/UpdateDevicesDlg.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

using Dlg = CKestrovaneDlg;

// Takes ownership of the list: it collects each node's code, releases the list with FreeCardList,
// and sorts the codes so checks do not depend on the order of the store or of a device file. A
// null list gives no codes.
QStringList CodesIn(CardRecord* cards)
{
    QStringList codes;
    for (const CardRecord* c = cards; c; c = c->next)
        codes << c->Code;
    FreeCardList(cards);
    codes.sort();
    return codes;
}

TEST(FindCardWindow, CtrlFRemovesACardFromEveryDeviceAndSendsTheirLists)
{
    TestProgramDir dir;
    // Devices 1 to 3 hold LOST7; device 3 refuses the stored password.
    const QStringList held[] = {{"LOST7", "OWN1"}, {"LOST7"}, {"LOST7", "OWN3"}, {"OWN4"}};
    QFile config(dir.File("devices.conf"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    CDbAccess* db = CDbAccess::GetInstance();
    QStringList files;
    for (int i = 1; i <= 4; ++i) {
        // The device number goes into the last MAC digit and the last part of the IP, so each
        // device has its own MAC, address and work dirs.
        const QString mac = QStringLiteral("0C110500000%1").arg(i);
        DeviceFields fields{QStringLiteral("Door %1").arg(i), QStringLiteral("127.0.1.%1").arg(i),
                            mac, "20.1.2"};
        ASSERT_EQ(db->InsertDevice(NewDeviceRecord(fields)), 0);
        ASSERT_EQ(CreateDeviceWorkDirs(mac), 0);
        std::vector<CardRecord> cards;
        for (const QString& code : held[i - 1]) {
            CardRecord c;
            c.Name = "Holder " + code;
            c.Code = code;
            c.DoorNumber = "1";
            c.TimeStart = "00:00";
            c.TimeEnd = "23:59";
            c.Owner = OwnerKey(i);
            ASSERT_EQ(db->SaveCard(&c), 0);
            cards.push_back(c);
        }
        // Marking each list sent makes store and device agree at the start, which is why no device
        // row is pending before the search.
        ASSERT_EQ(db->MarkCardListSent(OwnerKey(i)), 0);
        // Links the vector's elements in place into the list WriteRfxmlFile takes. The pointers
        // stay valid because the vector is not resized afterwards.
        for (size_t k = 0; k + 1 < cards.size(); ++k)
            cards[k].next = &cards[k + 1];
        files << dir.File(mac + ".xml");
        ASSERT_EQ(WriteRfxmlFile(&cards[0], files.last().toUtf8().constData()), 0);
        // The two-argument arg fills %3 with the device's file and %4 with its password. Only
        // device 3 gets a password other than the one saved below, so only it refuses.
        config.write(QStringLiteral("mac=%1 ip=127.0.1.%2 firmware=20.1.2 cards=%3 auth=basic "
                                    "user=admin password=%4\n")
                         .arg(mac)
                         .arg(i)
                         .arg(files.last(), i == 3 ? "other" : "secret")
                         .toUtf8());
    }
    config.close();
    // The program's saved credentials match the simulator's password for devices 1, 2 and 4.
    ASSERT_EQ(SaveHttpAuthSettings(1, "admin", "secret"), 0);
    QProcess devsim;
    devsim.start(QStringLiteral(KV_DEVSIM), {"--config", config.fileName()});
    // The simulator's first output is taken as the sign that it is up, waiting 10 seconds at most.
    ASSERT_TRUE(devsim.waitForReadyRead(10000));
    QFile fourth(files[3]);
    ASSERT_TRUE(fourth.open(QIODevice::ReadOnly));
    // Device 4 holds no LOST7, so its file is kept byte for byte to show later that nothing was
    // sent to it.
    const QByteArray fourthBefore = fourth.readAll();
    fourth.close();

    // In test mode, message boxes are recorded for Calls() and answered from SetNextAnswer, so no
    // box waits for a person.
    CMessageBoxes::SetTestMode(true);
    auto window = std::make_unique<Dlg>(Dlg::CoreHooks{[] { return QString(); }, [] {}});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    CReportModel* devices = window->DeviceList()->Model();
    ASSERT_EQ(devices->RowCount(), 4);
    for (int row = 0; row < 4; ++row)
        EXPECT_FALSE(devices->IsRowMarked(row)) << row;

    int found = -1;
    QString summary;
    QStringList cells;
    // Registered before Ctrl+F because the find dialog runs modal. The key click may not return
    // while it is open, so the poll runs this code inside the dialog's own event loop.
    WhenModalOpens<CFindCardDlg>([&](CFindCardDlg* find) {
        // Typed in lower case, yet found on the three devices holding LOST7, as found == 3 below
        // shows.
        find->SearchEdit()->setText("lost7");
        QTest::mouseClick(find->FindButton(), Qt::LeftButton);
        found = find->List()->Model()->RowCount();
        // Only row 1 is selected, yet the confirmation and the results below cover all three
        // devices.
        find->List()->SelectRow(1);
        // Answers the single confirmation Remove asks; the removal is expected to go ahead with
        // this answer.
        CMessageBoxes::SetNextAnswer(1);
        QTest::mouseClick(find->RemoveButton(), Qt::LeftButton);
        // The removal runs while the dialog stays open. The result cells are read only once
        // IsRunning is false, waiting up to 60 seconds.
        WaitUntil([&] { return !find->IsRunning(); }, 60000);
        for (int row = 0; row < find->List()->Model()->RowCount(); ++row)
            cells << find->List()->Model()->Text(row, CFindCardDlg::kResult);
        summary = find->SummaryLabel()->text();
        QTest::mouseClick(find->CloseDialogButton(), Qt::LeftButton);
    });
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    // The summary is written last inside the modal handler, so a non-empty summary means the whole
    // handler ran.
    ASSERT_TRUE(WaitUntil([&] { return !summary.isEmpty(); }, 60000));

    EXPECT_EQ(found, 3);
    ASSERT_EQ(CMessageBoxes::Calls().size(), 1);
    EXPECT_EQ(CMessageBoxes::Calls()[0].text, "Remove the card LOST7 from 3 devices?");
    // Rows keep the order of the found devices. Device 3, with the other password, is the third
    // row and the only failure.
    EXPECT_EQ(cells, QStringList({"done", "done", "Authentication failed."}));
    EXPECT_TRUE(summary.startsWith("3 devices: 2 done, 1 failed")) << summary.toStdString();

    // The devices' own lists and the store afterwards.
    const QStringList after[] = {{"OWN1"}, {}, {"LOST7", "OWN3"}};
    // Devices 1 and 2 lose LOST7 in their own files while device 3 keeps its file, yet the store
    // drops LOST7 for all three owners.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(CodesIn(CRfKeyXml::ParseRfxmlFile(files[i - 1].toUtf8().constData())),
                  after[i - 1])
            << i;
        EXPECT_FALSE(CodesIn(db->ListCards(OwnerKey(i))).contains("LOST7")) << i;
    }
    ASSERT_TRUE(fourth.open(QIODevice::ReadOnly));
    // Unchanged bytes show the fourth device was sent nothing.
    EXPECT_EQ(fourth.readAll(), fourthBefore);
    EXPECT_EQ(CodesIn(db->ListCards(OwnerKey(4))), QStringList{"OWN4"});

    // The device that refused stays marked pending, here and in Update Devices.
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(devices->IsRowMarked(row), row == 2) << row;
    // Row 2 is device 3. The failed send leaves it marked pending, with the pending tooltip in
    // column 1, while its text is unchanged.
    EXPECT_EQ(devices->data(devices->index(2, 1), Qt::ToolTipRole).toString(), Dlg::PendingTip());
    EXPECT_EQ(devices->Text(2, 1), "Door 3") << "the texts stay as they are";
    // The card list's menu key offers the search for the selected card.
    window->DeviceList()->SelectRow(0);
    window->CardList()->SelectRow(0);
    // A keyboard context-menu event aimed at the card list. Its selected card is device 1's
    // remaining OWN1.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint());
    QApplication::sendEvent(window->CardList(), &key);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[0]->text(), "Find On All Devices...");
    EXPECT_EQ(menu->actions()[1]->text(), "History...");
    EXPECT_EQ(menu->actions()[2]->text(), "People and Groups...");
    QString searched;
    int rows = -1;
    WhenModalOpens<CFindCardDlg>([&](CFindCardDlg* find) {
        searched = find->SearchEdit()->text();
        rows = find->List()->Model()->RowCount();
        find->reject();
    });
    // Triggering the first action opens the find dialog modal, filled with the selected card's
    // code, and the poll registered above catches it. The menu is closed afterwards.
    menu->actions()[0]->trigger();
    menu->close();
    // Only device 1 still holds OWN1, so the search finds one row.
    EXPECT_EQ(searched, "OWN1");
    EXPECT_EQ(rows, 1);

    // Update Devices reads the same pending marks: its check-pending button checks only row 2,
    // device 3, with sending to devices chosen.
    CUpdateDevicesDlg update;
    update.CheckPendingButton()->click();
    EXPECT_EQ(update.List()->Model()->CheckedRows(), QVector<int>{2});
    EXPECT_TRUE(update.ToDevices()->isChecked());

    // The window is destroyed before test mode ends, so any box it shows while closing is still
    // recorded. The simulator is stopped last.
    window.reset();
    CMessageBoxes::SetTestMode(false);
    devsim.terminate();
    devsim.waitForFinished(5000);
}

TEST(FindCardWindow, AnEndTypedInTheCardDialogRemovesTheCardWhenTheWindowStarts)
{
    TestProgramDir dir;
    CDbAccess* db = CDbAccess::GetInstance();
    DeviceFields fields{"Door", "127.0.1.1", "0C1105000001", "20.1.2"};
    ASSERT_EQ(db->InsertDevice(NewDeviceRecord(fields)), 0);
    CMessageBoxes::SetTestMode(true);
    // End dates are derived from now: one minute past, tomorrow's date alone, none, and a text in
    // neither accepted form.
    const QDateTime now = QDateTime::currentDateTime();
    const struct {
        const char* code;
        QString until;
        const char* message;
    } cards[] = {
        {"PAST", now.addSecs(-60).toString("yyyy-MM-dd HH:mm"), "Adding Rfcard succeeded."},
        {"LATER", now.addDays(1).toString("yyyy-MM-dd"), "Adding Rfcard succeeded."},
        {"NONE", "", "Adding Rfcard succeeded."},
        {"WRONG", "31.12.2026", "\"31.12.2026\" is no end date: YYYY-MM-DD or YYYY-MM-DDTHH:MM"},
    };
    // Each add uses a fresh dialog for device 1 and must give exactly one message. The calls are
    // cleared so the next card counts from zero.
    for (const auto& c : cards) {
        CRfcardAddDlg add;
        add.SetOwnerKey(OwnerKey(1));
        add.Prepare();
        add.NameEdit()->setText("Visitor");
        add.CodeEdit()->setText(c.code);
        add.UntilEdit()->setText(c.until);
        add.OnAdd();
        ASSERT_EQ(CMessageBoxes::Calls().size(), 1);
        EXPECT_EQ(CMessageBoxes::Calls()[0].text, c.message) << c.code;
        CMessageBoxes::ClearCalls();
    }
    // WRONG was refused and the other three were stored, PAST included: an end already passed does
    // not stop the add.
    EXPECT_EQ(CodesIn(db->ListCards(OwnerKey(1))), QStringList({"LATER", "NONE", "PAST"}));

    auto window = std::make_unique<Dlg>(Dlg::CoreHooks{[] { return QString(); }, [] {}});
    window->show();
    // Starting the window removes cards past their end. The test waits for the first recorded
    // message, with the default 5 seconds.
    ASSERT_TRUE(WaitUntil([] { return !CMessageBoxes::Calls().isEmpty(); }));
    EXPECT_EQ(CMessageBoxes::Calls()[0].text,
              "1 visitor cards past their end were removed from 1 devices.");
    EXPECT_EQ(CodesIn(db->ListCards(OwnerKey(1))), QStringList({"LATER", "NONE"}));
    // The device's list changed in the store without being sent, so its row is marked pending.
    EXPECT_TRUE(window->DeviceList()->Model()->IsRowMarked(0));
    window.reset();
    CMessageBoxes::ClearCalls();
    CMessageBoxes::SetTestMode(false);
}

} // namespace
