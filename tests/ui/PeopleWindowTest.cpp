// Ctrl+G in the main window: a person made with a card from the card reader, a
// group given two simulated devices, the plan shown, applied and sent; the
// devices' lists hold the card with the group's doors and hours, and the card
// list marks the row the person gives.
#include "GuiHelpers.h"
#include "cardlist/RfKeyXml.h"
#include "store/DbAccess.h"
#include "store/DeviceFields.h"
#include "support/ScriptedReader.h"
#include "support/TestProgramDir.h"
#include "transfer/DeviceWorkDirs.h"
#include "transfer/HttpAuthSettings.h"
#include "ui/ImgButton.h"
#include "ui/KestrovaneDlg.h"
#include "ui/MessageBoxes.h"
#include "ui/MyListCtrl.h"
#include "ui/PeopleDlg.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

using Dlg = CKestrovaneDlg;

// code -> "name|doors|days|start-end" of a card-list file.
std::map<QString, QString> CardsIn(const QString& file)
{
    // Maps each card code to its fields joined by "|", so two device lists can be compared as
    // plain maps.
    std::map<QString, QString> cards;
    CardRecord* list = CRfKeyXml::ParseRfxmlFile(file.toUtf8().constData());
    // Walks the linked list the parse returns through next; a file that parses to no list gives an
    // empty map.
    for (const CardRecord* c = list; c; c = c->next) {
        QString days;
        // Days go in Monday-to-Sunday order, one digit each, so a card valid on the five weekdays
        // reads 1111100.
        for (int d : {c->Mon, c->Tue, c->Wed, c->Thur, c->Fri, c->Sat, c->Sun})
            days += QString::number(d);
        // Keyed by code, so the comparison ignores the order of cards in the file.
        cards[c->Code] = QStringLiteral("%1|%2|%3|%4-%5")
                             .arg(c->Name, c->DoorNumber, days, c->TimeStart, c->TimeEnd);
    }
    // The parsed list is freed once its fields have been copied into strings.
    FreeCardList(list);
    return cards;
}

TEST(PeopleWindow, APersonWithAReadCardInAGroupOfTwoDevicesIsPlannedAppliedAndSent)
{
    TestProgramDir dir;
    QFile config(dir.File("devices.conf"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    CDbAccess* db = CDbAccess::GetInstance();
    QStringList files;
    for (int i = 1; i <= 2; ++i) {
        const QString mac = QStringLiteral("0C110500000%1").arg(i);
        DeviceFields fields{QStringLiteral("Door %1").arg(i), QStringLiteral("127.0.1.%1").arg(i),
                            mac, "20.1.2"};
        ASSERT_EQ(db->InsertDevice(NewDeviceRecord(fields)), 0);
        ASSERT_EQ(CreateDeviceWorkDirs(mac), 0);
        files << dir.File(mac + ".xml");
        // Door 1 holds a card entered by hand, which no person gives.
        CardRecord hand;
        hand.Name = "By Hand";
        hand.Code = "HAND01";
        hand.DoorNumber = "2";
        hand.Mon = hand.Tue = hand.Wed = hand.Thur = hand.Fri = hand.Sat = hand.Sun = 1;
        hand.TimeStart = "00:00";
        hand.TimeEnd = "23:59";
        hand.WebRelay = hand.Frequency = 1;
        hand.Owner = OwnerKey(i);
        // Only Door 1's card is stored. Both owners are then marked as sent and each file is
        // written to match, so stored and device lists agree beforehand and the plan can hold only
        // the person's card.
        if (i == 1)
            ASSERT_EQ(db->SaveCard(&hand), 0);
        ASSERT_EQ(db->MarkCardListSent(OwnerKey(i)), 0);
        // Door 2's file is written from a null list, so that device starts with no cards.
        ASSERT_EQ(WriteRfxmlFile(i == 1 ? &hand : nullptr, files.last().toUtf8().constData()), 0);
        // One line per device gives the simulator its MAC, address, firmware, card file and
        // basic-auth user and password, the same pair the program's settings are given just after.
        config.write(QStringLiteral("mac=%1 ip=127.0.1.%2 firmware=20.1.2 cards=%3 auth=basic "
                                    "user=admin password=secret\n")
                         .arg(mac)
                         .arg(i)
                         .arg(files.last())
                         .toUtf8());
    }
    config.close();
    ASSERT_EQ(SaveHttpAuthSettings(1, "admin", "secret"), 0);
    QProcess devsim;
    devsim.start(QStringLiteral(KV_DEVSIM), {"--config", config.fileName()});
    // The test goes on only once the simulator has written output, waiting up to 10 seconds.
    ASSERT_TRUE(devsim.waitForReadyRead(10000));

    ScriptedReader reader;
    // Message boxes are recorded instead of shown, so the checks after the dialog can require that
    // none came up.
    CMessageBoxes::SetTestMode(true);
    auto window = std::make_unique<Dlg>(Dlg::CoreHooks{[] { return QString(); }, [] {}});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    QStringList planned, results;
    QString summary;
    PeopleModel stored;
    // Registered before Ctrl+G, so the handler runs when the people dialog opens; what it reads is
    // kept in captured locals for the checks after it closes.
    WhenModalOpens<CPeopleDlg>([&](CPeopleDlg* people) {
        people->NameEdit()->setText("Tom Hale");
        reader.nextSerial = QByteArray("04A1B2C3");
        QTest::mouseClick(people->ReadButton(), Qt::LeftButton);
        // The reader's serial 04A1B2C3 is expected as C3B2A104, its four bytes in reverse order.
        EXPECT_EQ(people->CodeEdit()->text(), "C3B2A104");
        QTest::mouseClick(people->AddPersonButton(), Qt::LeftButton);
        // The chosen person takes an end and a note; a group made by mistake goes again.
        people->PeopleList()->SelectRow(0);
        people->UntilEdit()->setText("2099-12-31");
        people->NoteEdit()->setText("night shift");
        QTest::mouseClick(people->SavePersonButton(), Qt::LeftButton);
        people->GroupNameEdit()->setText("Mistake");
        QTest::mouseClick(people->AddGroupButton(), Qt::LeftButton);
        people->GroupList()->SelectRow(0);
        // Answers the removal's confirmation; clearing the recorded calls afterwards keeps that
        // expected question from failing the no-message check.
        CMessageBoxes::SetNextAnswer(1);
        QTest::mouseClick(people->RemoveGroupButton(), Qt::LeftButton);
        CMessageBoxes::ClearCalls();
        // Loaded after the mistaken group is gone and before Cleaning is added, so the stored
        // model should hold one person and no group.
        stored = CPeople::Load().value;

        people->GroupNameEdit()->setText("Cleaning");
        people->DaysEdit()->setText("Mon,Tue,Wed,Thur,Fri");
        people->StartEdit()->setText("06:00");
        people->EndEdit()->setText("09:00");
        QTest::mouseClick(people->AddGroupButton(), Qt::LeftButton);
        people->PeopleList()->SelectRow(0);
        people->GroupList()->SelectRow(0);
        QTest::mouseClick(people->JoinButton(), Qt::LeftButton);
        for (int row = 0; row < 2; ++row)
            people->DeviceList()->Model()->SetChecked(row, true);
        // Doors typed as 31 are expected on the devices as 13.
        people->DoorsEdit()->setText("31");
        QTest::mouseClick(people->SetDevicesButton(), Qt::LeftButton);

        QTest::mouseClick(people->PlanButton(), Qt::LeftButton);
        CReportModel* plan = people->PlanList()->Model();
        for (int row = 0; row < plan->RowCount(); ++row)
            planned << plan->Text(row, CPeopleDlg::kPlanDevice) + " +" +
                           plan->Text(row, CPeopleDlg::kPlanAdd) + " -" +
                           plan->Text(row, CPeopleDlg::kPlanRemove);
        // A picture of the dialog is saved only when KV_SCREENSHOT_DIR is set and not empty.
        if (const QByteArray shot = qgetenv("KV_SCREENSHOT_DIR"); !shot.isEmpty())
            people->grab().save(QString::fromLocal8Bit(shot) + "/people-dialog.png");

        QTest::mouseClick(people->ApplyButton(), Qt::LeftButton);
        // Results and summary are read only once IsRunning turns false, waiting up to 60 seconds.
        WaitUntil([&] { return !people->IsRunning(); }, 60000);
        for (int row = 0; row < plan->RowCount(); ++row)
            results << plan->Text(row, CPeopleDlg::kPlanResult);
        summary = people->SummaryLabel()->text();
        // The summary is set before the dialog closes, which ends the wait that follows Ctrl+G.
        people->reject();
    });
    QTest::keyClick(window.get(), Qt::Key_G, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return !summary.isEmpty(); }, 60000));

    EXPECT_TRUE(CMessageBoxes::Calls().isEmpty())
        << CMessageBoxes::Calls().value(0).text.toStdString();
    ASSERT_EQ(stored.persons.size(), 1u);
    EXPECT_TRUE(stored.persons[0].Until.startsWith("2099-12-31"))
        << stored.persons[0].Until.toStdString();
    EXPECT_EQ(stored.persons[0].Note, "night shift");
    EXPECT_TRUE(stored.groups.empty());
    EXPECT_EQ(planned, QStringList({"Door 1 +1 -0", "Door 2 +1 -0"}));
    EXPECT_EQ(results, QStringList({"done", "done"}));
    EXPECT_TRUE(summary.startsWith("2 devices: 2 done")) << summary.toStdString();
    // Name, doors 13, weekdays 1111100 and the group's 06:00-09:00 hours, joined the way CardsIn
    // joins them.
    const QString given = "Tom Hale|13|1111100|06:00-09:00";
    EXPECT_EQ(CardsIn(files[0]), (std::map<QString, QString>{
                                     {"C3B2A104", given},
                                     {"HAND01", "By Hand|2|1111111|00:00-23:59"},
                                 }));
    EXPECT_EQ(CardsIn(files[1]), (std::map<QString, QString>{{"C3B2A104", given}}));

    // The card list marks the person's card and names the person.
    window->DeviceList()->SelectRow(0);
    CReportModel* cards = window->CardList()->Model();
    ASSERT_TRUE(WaitUntil([&] { return cards->RowCount() == 2; }));
    for (int row = 0; row < 2; ++row) {
        const bool personal = cards->Text(row, 4) == "C3B2A104";
        EXPECT_EQ(cards->IsRowMarked(row), personal) << row;
        if (personal)
            EXPECT_EQ(cards->data(cards->index(row, 4), Qt::ToolTipRole).toString(),
                      "Given by Tom Hale");
    }
    // The simulator is stopped and given up to 5 seconds to exit.
    devsim.terminate();
    devsim.waitForFinished(5000);
}

} // namespace
