/*
 * Exercises the card dialog on its own. SetOwnerKey and an optional SetCardId are given before
 * Prepare; Prepare fills the fields and, when a card id is set, loads the stored card and turns
 * Add into Modify. Each click of the Add button checks the fields, saves through CDbAccess and
 * reports in a recorded message box, and the dialog stays open until Close. Cards reads back what
 * the store holds for kOwner. One test adds a SQLite trigger that makes storing a card's end fail,
 * then checks the cards and history entries around it.
 */
#include "ui/RfcardAddDlg.h"
#include "Messages.h"
#include "store/CppSQLite3DB.h"
#include "store/DbAccess.h"
#include "store/HistoryLog.h"
#include "support/ScriptedReader.h"
#include "support/TestProgramDir.h"
#include "ui/ImgButton.h"
#include "ui/TransparentStatic.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <set>

namespace {

// The owner key under which every card in these tests is stored and read back.
const QString kOwner = QStringLiteral("12;");

// Each node is copied by value before the list is freed, so the vector stays valid after the
// delete loop.
std::vector<CardRecord> Cards(const QString& owner)
{
    std::vector<CardRecord> cards;
    CardRecord* head = CDbAccess::GetInstance()->ListCards(owner);
    for (CardRecord* c = head; c; c = c->next)
        cards.push_back(*c);
    while (head) {
        CardRecord* next = head->next;
        delete head;
        head = next;
    }
    return cards;
}

class RfcardAddDlgTest : public ::testing::Test {
protected:
    void SetUp() override { RecordMessages(); }
    void TearDown() override { CMessageBoxes::SetTestMode(false); }
    TestProgramDir dir;
};

TEST_F(RfcardAddDlgTest, AddWithTheDefaultsStoresTheCardAndStaysOpen)
{
    CRfcardAddDlg dlg;
    dlg.SetOwnerKey(kOwner);
    dlg.Prepare();
    dlg.show();
    EXPECT_EQ(dlg.Heading()->text(), QStringLiteral("Add Rfcard"));
    EXPECT_EQ(dlg.AddButton()->text(), QStringLiteral("Add"));
    // Relay, tags and frequency are disabled for a new card, but they still hold the defaults that
    // get stored.
    EXPECT_FALSE(dlg.RelayBox()->isEnabled());
    EXPECT_FALSE(dlg.TagsBox()->isEnabled());
    EXPECT_FALSE(dlg.FrequencyEdit()->isEnabled());
    EXPECT_EQ(dlg.RelayBox()->currentText(), QStringLiteral("1"));
    EXPECT_EQ(dlg.TagsBox()->currentText(), QStringLiteral("Allowed"));
    EXPECT_EQ(dlg.RelayBox()->count(), 15);

    // The name loses its leading and trailing spaces, and the code is turned to upper case, both
    // in the edit and in the store.
    QTest::keyClicks(dlg.NameEdit(), QStringLiteral("  Gate "));
    QTest::keyClicks(dlg.CodeEdit(), QStringLiteral("ab12"));
    QTest::mouseClick(dlg.AddButton(), Qt::LeftButton);

    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Adding Rfcard succeeded.")});
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.CodeEdit()->text(), QStringLiteral("AB12"));
    const auto cards = Cards(kOwner);
    ASSERT_EQ(cards.size(), 1u);
    const CardRecord& c = cards[0];
    EXPECT_EQ(c.Name, QStringLiteral("Gate"));
    EXPECT_EQ(c.Code, QStringLiteral("AB12"));
    EXPECT_EQ(c.DoorNumber, QStringLiteral("1"));
    // The defaults stored are: every day allowed, 00:00 to 23:59, relay 1, tags 0 (shown as
    // "Allowed") and frequency 1.
    EXPECT_EQ(QList<int>({c.Mon, c.Tue, c.Wed, c.Thur, c.Fri, c.Sat, c.Sun}), QList<int>(7, 1));
    EXPECT_EQ(c.TimeStart, QStringLiteral("00:00"));
    EXPECT_EQ(c.TimeEnd, QStringLiteral("23:59"));
    EXPECT_EQ(c.WebRelay, 1);
    EXPECT_EQ(c.Tags, 0);
    EXPECT_EQ(c.Frequency, 1);

    // The same code again updates that card; a new code adds one.
    dlg.NameEdit()->setText(QStringLiteral("Gate 2"));
    QTest::mouseClick(dlg.AddButton(), Qt::LeftButton);
    dlg.CodeEdit()->setText(QStringLiteral("cd34"));
    QTest::mouseClick(dlg.AddButton(), Qt::LeftButton);
    EXPECT_EQ(TakeMessages(), QStringList({QStringLiteral("Adding Rfcard succeeded."),
                                           QStringLiteral("Adding Rfcard succeeded.")}));
    const auto after = Cards(kOwner);
    ASSERT_EQ(after.size(), 2u);
    // The first card keeps its place and takes the new name, and the second code adds a card.
    EXPECT_EQ(after[0].Name, QStringLiteral("Gate 2"));
    EXPECT_EQ(after[1].Code, QStringLiteral("CD34"));
}

TEST_F(RfcardAddDlgTest, RefusedInputStoresNothingAndKeepsTheFields)
{
    CRfcardAddDlg dlg;
    dlg.SetOwnerKey(kOwner);
    dlg.Prepare();
    // A name made only of spaces is refused before the code is checked. The second click gets past
    // the name and fails on a blank code.
    dlg.NameEdit()->setText(QStringLiteral("   "));
    QTest::mouseClick(dlg.AddButton(), Qt::LeftButton);
    dlg.NameEdit()->setText(QStringLiteral("Gate"));
    dlg.CodeEdit()->setText(QStringLiteral(" "));
    QTest::mouseClick(dlg.AddButton(), Qt::LeftButton);
    EXPECT_EQ(TakeMessages(), QStringList({QStringLiteral("You must input Rfcard Name. "),
                                           QStringLiteral("You must input a Code")}));
    // A refusal keeps what was typed.
    EXPECT_EQ(dlg.NameEdit()->text(), QStringLiteral("Gate"));
    EXPECT_TRUE(Cards(kOwner).empty());
}

TEST_F(RfcardAddDlgTest, EditsTakeNoMoreThanTheirFieldsHold)
{
    CRfcardAddDlg dlg;
    dlg.Prepare();
    // Each edit holds one character less than the matching CardRecord cap, whatever is typed; 40
    // typed characters leave kNameCap - 1.
    QTest::keyClicks(dlg.NameEdit(), QString(40, 'n'));
    QTest::keyClicks(dlg.CodeEdit(), QString(40, 'c'));
    QTest::keyClicks(dlg.StartEdit(), QString(30, '1'));
    EXPECT_EQ(dlg.NameEdit()->text().size(), CardRecord::kNameCap - 1);
    EXPECT_EQ(dlg.CodeEdit()->text().size(), CardRecord::kCodeCap - 1);
    EXPECT_EQ(dlg.StartEdit()->text().size(), CardRecord::kTimeCap - 1);
}

TEST_F(RfcardAddDlgTest, ModifyOpensTheStoredCardAndWritesItBackUnchanged)
{
    CardRecord stored;
    stored.Name = QStringLiteral("Lobby");
    stored.Code = QStringLiteral("C3B2A104");
    stored.DoorNumber = QStringLiteral("23");
    stored.Mon = stored.Fri = 1;
    stored.TimeStart = QStringLiteral("07:30");
    stored.TimeEnd = QStringLiteral("19:00");
    stored.WebRelay = 9; // not an item of the list: shown as text
    stored.Tags = 2;
    stored.Frequency = 3;
    stored.Owner = kOwner;
    ASSERT_EQ(CDbAccess::GetInstance()->SaveCard(&stored), 0);
    const CardRecord before = Cards(kOwner).at(0);

    CRfcardAddDlg dlg;
    dlg.SetOwnerKey(kOwner);
    dlg.SetCardId(before.ID);
    dlg.Prepare();
    EXPECT_EQ(dlg.Heading()->text(), QStringLiteral("Modify Rfcard"));
    EXPECT_EQ(dlg.AddButton()->text(), QStringLiteral("Modify"));
    // The door number "23" checks door boxes 2 and 3 and leaves box 1 clear, one box per digit.
    EXPECT_FALSE(dlg.DoorBox(1)->isChecked());
    EXPECT_TRUE(dlg.DoorBox(2)->isChecked());
    EXPECT_TRUE(dlg.DoorBox(3)->isChecked());
    // DayBox(0) is Monday and DayBox(1) is Tuesday, matching Mon and Tue.
    EXPECT_TRUE(dlg.DayBox(0)->isChecked());
    EXPECT_FALSE(dlg.DayBox(1)->isChecked());
    EXPECT_EQ(dlg.RelayBox()->currentText(), QStringLiteral("9"));
    // Tags 2 shows as "Forbidden".
    EXPECT_EQ(dlg.TagsBox()->currentText(), QStringLiteral("Forbidden"));
    EXPECT_EQ(dlg.FrequencyEdit()->text(), QStringLiteral("3"));

    // Saving without touching a field keeps the ID and every value, including relay 9, which is
    // not in the list.
    QTest::mouseClick(dlg.AddButton(), Qt::LeftButton);
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Modifying Rfcard succeeded.")});
    const auto after = Cards(kOwner);
    ASSERT_EQ(after.size(), 1u);
    const CardRecord& c = after[0];
    EXPECT_EQ(c.ID, before.ID);
    EXPECT_EQ(c.DoorNumber, QStringLiteral("23"));
    EXPECT_EQ(QList<int>({c.Mon, c.Tue, c.Wed, c.Thur, c.Fri, c.Sat, c.Sun}),
              QList<int>({1, 0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(c.WebRelay, 9);
    EXPECT_EQ(c.Tags, 2);
    EXPECT_EQ(c.Frequency, 3);
    EXPECT_EQ(c.TimeStart, QStringLiteral("07:30"));
}

// A card added or changed with an end is one change: the card and its end are
// stored together, as one entry of the history, or neither is.
TEST_F(RfcardAddDlgTest, ACardAndItsEndAreStoredTogetherAsOneHistoryEntry)
{
    // Counts distinct entry ids among at most 1000 history lines, since one entry can hold several
    // lines.
    const auto entries = [] {
        std::set<long long> ids;
        CHistoryLog::Cursor from;
        for (const CHistoryLog::Line& l : CHistoryLog::Lines({}, from, 1000))
            ids.insert(l.entry);
        return ids.size();
    };
    // A card id of 0 adds a card and any other id modifies that card. The messages shown are
    // returned.
    const auto save = [](int cardId, const QString& code, const QString& until) {
        CRfcardAddDlg dlg;
        dlg.SetOwnerKey(kOwner);
        dlg.SetCardId(cardId);
        dlg.Prepare();
        // Another name each time, so each save changes the card itself too.
        static int saves = 0;
        dlg.NameEdit()->setText(QStringLiteral("Visitor %1").arg(++saves));
        dlg.CodeEdit()->setText(code);
        dlg.UntilEdit()->setText(until);
        QTest::mouseClick(dlg.AddButton(), Qt::LeftButton);
        return TakeMessages();
    };

    EXPECT_EQ(save(0, "AB01", "2030-01-31"), QStringList{"Adding Rfcard succeeded."});
    ASSERT_EQ(Cards(kOwner).size(), 1u);
    const int id = Cards(kOwner).at(0).ID;
    // A date alone is stored as that day at 23:59, in the form with a T, and the save makes
    // exactly one history entry.
    EXPECT_EQ(CDbAccess::GetInstance()->ListCardEnds()[id], "2030-01-31T23:59");
    EXPECT_EQ(entries(), 1u);
    {
        // The entry holds the end as a line of its own, named by its card.
        CHistoryLog::Cursor from;
        const std::vector<CHistoryLog::Line> lines = CHistoryLog::Lines({}, from, 10);
        // The entry holds two lines: the end first, then the card.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].kind, "end");
        EXPECT_EQ(lines[0].code, "AB01");
        EXPECT_TRUE(lines[0].after.contains("2030-01-31T23:59")) << lines[0].after.toStdString();
        EXPECT_EQ(lines[1].kind, "card");
    }

    // A date with a time keeps the time: "2030-02-01 08:00" is stored as 2030-02-01T08:00, in a
    // second entry.
    EXPECT_EQ(save(id, "AB01", "2030-02-01 08:00"), QStringList{"Modifying Rfcard succeeded."});
    EXPECT_EQ(CDbAccess::GetInstance()->ListCardEnds()[id], "2030-02-01T08:00");
    EXPECT_EQ(entries(), 2u);

    // An end the store refuses takes the card with it.
    CppSQLite3DB::GetInstance().Execute(
        QStringLiteral("create trigger RefuseEnds before insert on RfcardEnds "
                       "begin select raise(abort, 'refused'); end"));
    // Both adding a new card and changing the stored one fail, and both report "Adding Rfcard
    // failed.". The stored card keeps code AB01 and its earlier end, and no entry is added.
    EXPECT_EQ(save(0, "CD02", "2030-01-31"), QStringList{"Adding Rfcard failed."});
    EXPECT_EQ(save(id, "EF03", "2030-03-01"), QStringList{"Adding Rfcard failed."});
    const auto cards = Cards(kOwner);
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].Code, "AB01");
    EXPECT_EQ(CDbAccess::GetInstance()->ListCardEnds()[id], "2030-02-01T08:00");
    EXPECT_EQ(entries(), 2u);
}

TEST_F(RfcardAddDlgTest, ModifyOfACardThatIsGoneIsNotReportedAsDone)
{
    CRfcardAddDlg dlg;
    dlg.SetOwnerKey(kOwner);
    // A new store has no card with id 42, so Modify fails and nothing is added.
    dlg.SetCardId(42);
    dlg.Prepare();
    dlg.NameEdit()->setText(QStringLiteral("Ghost"));
    dlg.CodeEdit()->setText(QStringLiteral("AB"));
    QTest::mouseClick(dlg.AddButton(), Qt::LeftButton);
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Modifying Rfcard failed.")});
    EXPECT_TRUE(Cards(kOwner).empty());
}

TEST_F(RfcardAddDlgTest, ReadFillsOnlyTheCode)
{
    ScriptedReader reader;
    CRfcardAddDlg dlg;
    dlg.Prepare();
    dlg.NameEdit()->setText(QStringLiteral("Typed"));
    dlg.StartEdit()->setText(QStringLiteral("06:00"));
    dlg.DayBox(6)->setChecked(false);

    // The serial's byte pairs come back in reverse order: 04 A1 B2 C3 becomes C3B2A104.
    reader.nextSerial = QByteArray("04A1B2C3");
    QTest::mouseClick(dlg.ReadButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.CodeEdit()->text(), QStringLiteral("C3B2A104"));

    // With no card on the reader the code is cleared. The other fields and the day box stay as
    // set, and no message is shown.
    reader.nextSerial.reset(); // no card on the reader
    QTest::mouseClick(dlg.ReadButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.CodeEdit()->text(), QString());
    EXPECT_EQ(dlg.NameEdit()->text(), QStringLiteral("Typed"));
    EXPECT_EQ(dlg.StartEdit()->text(), QStringLiteral("06:00"));
    EXPECT_FALSE(dlg.DayBox(6)->isChecked());
    EXPECT_TRUE(TakeMessages().isEmpty());
}

TEST_F(RfcardAddDlgTest, EnterAndEscapeDoNotCloseTheCloseButtonCancels)
{
    CRfcardAddDlg dlg;
    dlg.Prepare();
    dlg.show();
    QSignalSpy finished(&dlg, &QDialog::finished);
    // Return and Escape in an edit, and Enter on the dialog, leave it open and emit no finished
    // signal. Only the Close button ends it, with the result Rejected.
    QTest::keyClick(dlg.NameEdit(), Qt::Key_Return);
    QTest::keyClick(dlg.NameEdit(), Qt::Key_Escape);
    QTest::keyClick(&dlg, Qt::Key_Enter);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(TakeMessages().isEmpty());
    QTest::mouseClick(dlg.CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

} // namespace
