// One table of field rules, run through the use cases, the window's dialogs and
// the command line: each way in must come to the same outcome and message.
#include "CliRun.h"
#include "Messages.h"
#include "store/DbAccess.h"
#include "support/StoreLists.h"
#include "support/TestProgramDir.h"
#include "ui/DeviceAddDlg.h"
#include "ui/ImgButton.h"
#include "ui/RfcardAddDlg.h"
#include "usecase/CardService.h"
#include "usecase/DeviceService.h"

#include <QLineEdit>
#include <QTest>

namespace {

// What a way in came to: the message it gave, without the blanks around it
// that some of the described texts carry, and the rows it left.
struct Seen {
    QString message;
    // Each stored row as fields joined by '|', in the order the store lists them. The whole list
    // is compared, so an extra or missing row fails.
    QStringList rows;
    // Defaulted equality compares both members, so EXPECT_EQ checks message and rows together.
    bool operator==(const Seen&) const = default;
};

// Found by googletest through argument-dependent lookup, so a failed EXPECT_EQ prints the message
// in quotes and the rows separated by spaces.
void PrintTo(const Seen& s, std::ostream* os)
{
    *os << '"' << s.message.toStdString() << "\" rows: " << s.rows.join(u' ').toStdString();
}

QStringList DeviceRows()
{
    QStringList rows;
    // Walks the linked list ListDevices returns, formatting each node as name|IP|MAC, and frees
    // the list only after every node has been copied into strings.
    DeviceRecord* list = CDbAccess::GetInstance()->ListDevices(QString());
    for (const DeviceRecord* d = list; d; d = d->next)
        rows << QStringLiteral("%1|%2|%3").arg(d->LocalName, d->IP, d->MAC);
    FreeDeviceList(list);
    return rows;
}

QStringList CardRows()
{
    QStringList rows;
    // Same walk over the card list, each row as owner|name|code.
    CardRecord* list = CDbAccess::GetInstance()->ListCards(QString());
    for (const CardRecord* c = list; c; c = c->next)
        rows << QStringLiteral("%1|%2|%3").arg(c->Owner, c->Name, c->Code);
    FreeCardList(list);
    return rows;
}

// The command line's message: its one printed line without the program's
// name, or the first words of its report ("Adding Device succeeded. ...").
QString CliMessage(const CliResult& r, const QString& success)
{
    // On success the report runs on past its first words, so only the success prefix is kept. If
    // stdout does not start with it, the whole output is returned so the mismatch shows in the
    // failure.
    if (r.exitCode == 0)
        return QString::fromUtf8(r.out).startsWith(success) ? success : QString::fromUtf8(r.out);
    // Failures print on stderr; trimming drops the line break, then the program's prefix is
    // removed so the text can match the dialog's.
    QString text = r.err.trimmed();
    text.remove(QStringLiteral("kestrovane-cli: "));
    return text;
}

class FieldRules : public ::testing::Test {
protected:
    // Messages are recorded rather than shown, so a click on Add doesn't wait on a box; TearDown
    // switches the boxes' test mode back off.
    void SetUp() override { RecordMessages(); }
    void TearDown() override { CMessageBoxes::SetTestMode(false); }
};

// One row of the device table: a label for SCOPED_TRACE, the three typed fields, and the message
// expected under each of the two MAC forms.
struct DeviceCase {
    const char* what;
    QString name, ip, mac;
    QString dialog;      // the window's and the strict use case's message
    QString commandLine; // the command line's and the lenient use case's
};

} // namespace

TEST_F(FieldRules, DevicesAgreeInTheUseCaseTheWindowAndTheCommandLine)
{
    const QString added = QStringLiteral("Adding Device succeeded.");
    const QString badMac = QStringLiteral("Invalid MAC address.");
    const QString exists = QStringLiteral("Adding Device failed, the device exist.");
    // In this table the strict form rejects colon and dash separators that the lenient one
    // accepts, and both store the MAC as upper-case bare hex (0c1105aabbcc becomes 0C1105AABBCC).
    // stored MAC repeats the MAC that fresh() stores for Gate.
    const DeviceCase cases[] = {
        {"plain", "Hall", "127.0.0.3", "0c1105aabbcc", added, added},
        {"separators", "Hall", "127.0.0.3", "0c:11:05:aa:bb:cc", badMac, added},
        {"dashes", "Hall", "127.0.0.3", "0C-11-05-AA-BB-CC", badMac, added},
        {"short", "Hall", "127.0.0.3", "0C1105AABBC", badMac, badMac},
        {"not hex", "Hall", "127.0.0.3", "0C1105AABBCG", badMac, badMac},
        {"no name", "  ", "127.0.0.3", "0C1105AABBCC", "You must input Device Name.",
         "You must input Device Name."},
        {"no IP", "Hall", " ", "0C1105AABBCC", "You must input an IP", "You must input an IP"},
        {"stored MAC", "Hall", "127.0.0.3", "0C1105000002", exists, exists},
    };
    for (const DeviceCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Gate's row from fresh() is always expected; Hall's row is added only when the message is
        // success, so any other message means the store is unchanged.
        const auto expect = [&](const QString& message) {
            QStringList rows{QStringLiteral("Gate|127.0.0.2|0C1105000002")};
            if (message == added)
                rows << QStringLiteral("Hall|127.0.0.3|0C1105AABBCC");
            return Seen{message, rows};
        };
        // Each way in gets a new program directory holding only Gate, so a row added by one run
        // can't make the next report a duplicate. The directory lives as long as the returned
        // pointer.
        const auto fresh = [] {
            auto dir = std::make_unique<TestProgramDir>();
            EXPECT_TRUE(
                CDeviceService::Add({"Gate", "127.0.0.2", "0C1105000002", ""}, MacForm::Strict)
                    .Ok());
            return dir;
        };
        // Strict must give the dialog's message and Lenient the command line's, which pins which
        // form each front end relies on.
        for (MacForm form : {MacForm::Strict, MacForm::Lenient}) {
            auto dir = fresh();
            const Outcome o = CDeviceService::Add({c.name, c.ip, c.mac, ""}, form);
            EXPECT_EQ((Seen{o.message.trimmed(), DeviceRows()}),
                      expect(form == MacForm::Strict ? c.dialog : c.commandLine));
        }
        {
            auto dir = fresh();
            CDeviceAddDlg dlg;
            dlg.Prepare();
            dlg.NameEdit()->setText(c.name);
            dlg.IpEdit()->setText(c.ip);
            dlg.MacEdit()->setText(c.mac);
            QTest::mouseClick(dlg.AddButton(), Qt::LeftButton);
            // Only the first recorded message is compared; value(0) yields an empty string when
            // nothing was shown, which then fails against the expected text.
            const QStringList shown = TakeMessages();
            EXPECT_EQ((Seen{shown.value(0).trimmed(), DeviceRows()}), expect(c.dialog)) << "window";
        }
        {
            auto dir = fresh();
            const CliResult r = RunCli(dir->Path(), {"devices", "add", c.name, c.ip, c.mac});
            EXPECT_EQ((Seen{CliMessage(r, added), DeviceRows()}), expect(c.commandLine))
                << "command line";
            // Success exits 0, and every rejection in this table exits 2, whatever its message.
            EXPECT_EQ(r.exitCode, c.commandLine == added ? 0 : 2);
        }
    }
}

TEST_F(FieldRules, CardsAgreeInTheUseCaseTheWindowAndTheCommandLine)
{
    const QString added = QStringLiteral("Adding Rfcard succeeded.");
    // Cards have one rule set for all three ways in, so each row has a single expected message.
    // The owner is key 1 in the use case and dialog, and the device Gate on the command line.
    const struct {
        const char* what;
        QString name, code, message;
        bool argument = true; // an argument cannot hold a NUL: a file brings it
    } cases[] = {
        {"plain", " Anna ", "ab01", added},
        {"no name", "  ", "AB01", "You must input Rfcard Name."},
        {"no code", "Anna", " ", "You must input a Code"},
        {"NUL in the code", "Anna", QStringLiteral("AB") + QChar(0) + "01",
         "Code holds the control character U+0000, which no card list can carry", false},
        {"form feed in the name", QStringLiteral("An") + QChar(0x0C) + "na", "AB01",
         "Name holds the control character U+000C, which no card list can carry"},
        {"tab and line break kept", "An\tna\r\nB", "AB01", added},
        {"byte-order mark", "Anna", QStringLiteral("\uFEFFAB01"),
         "Code starts with a byte-order mark (U+FEFF), which no card list keeps"},
        {"mark inside", "Anna", QStringLiteral("AB\uFEFF01"), added},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // On success the row is the owner column 1; then the name trimmed and the code trimmed and
        // upper-cased: " Anna " with "ab01" gives 1;|Anna|AB01. Tabs, line breaks and a byte-order
        // mark inside a value stay.
        const auto expect = [&] {
            QStringList rows;
            if (c.message == added)
                rows
                    << QStringLiteral("1;|%1|%2").arg(c.name.trimmed(), c.code.trimmed().toUpper());
            return Seen{c.message, rows};
        };
        {
            // A fresh directory per way in keeps the previous way's rows out of CardRows.
            TestProgramDir dir;
            RfcardFields fields;
            fields.name = c.name;
            fields.code = c.code;
            CardRecord card;
            const Outcome o = CCardService::Add(fields, OwnerKey(1), card);
            EXPECT_EQ((Seen{o.message.trimmed(), CardRows()}), expect()) << "use case";
        }
        {
            TestProgramDir dir;
            CRfcardAddDlg dlg;
            dlg.SetOwnerKey(OwnerKey(1));
            dlg.Prepare();
            dlg.NameEdit()->setText(c.name);
            dlg.CodeEdit()->setText(c.code);
            QTest::mouseClick(dlg.AddButton(), Qt::LeftButton);
            EXPECT_EQ((Seen{TakeMessages().value(0).trimmed(), CardRows()}), expect()) << "window";
        }
        // Only cases whose text can travel as a process argument run here.
        if (c.argument) {
            TestProgramDir dir;
            // The command line names the owner by device, so Gate must exist first; ASSERT_TRUE
            // ends the whole test if it can't be stored.
            ASSERT_TRUE(
                CDeviceService::Add({"Gate", "127.0.0.2", "0C1105000002", ""}, MacForm::Strict)
                    .Ok());
            const CliResult r = RunCli(dir.Path(), {"cards", "add", "Gate", c.name, c.code});
            EXPECT_EQ((Seen{CliMessage(r, added), CardRows()}), expect()) << "command line";
        }
    }
}
