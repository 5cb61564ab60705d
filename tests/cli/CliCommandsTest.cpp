// kestrovane-cli's device and card commands, run as a process on a throwaway
// program directory.
#include "CliRun.h"
#include "store/CppSQLite3DB.h"
#include "store/DbAccess.h"
#include "support/TestProgramDir.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

namespace {

// Each test gets its own fixture object and so its own TestProgramDir. The helpers run
// kestrovane-cli on that folder and read the same store back directly through CDbAccess to check
// what the commands left there.
class CliCommands : public testing::Test {
protected:
    // Every run is pointed at the fixture's folder, so all commands in a test share one store. The
    // input bytes are handed to the program as its standard input, which the password tests use.
    CliResult Run(const QStringList& args, const QByteArray& input = QByteArray())
    {
        return RunCli(m_dir.Path(), args, input);
    }
    // A failed ASSERT_EQ returns from this helper only. The test goes on and records the failure
    // together with the program's error text.
    void AddDevice(const QString& name, const QString& ip, const QString& mac)
    {
        const CliResult r = Run({"devices", "add", name, ip, mac});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    // Returns the full path for use as a command argument. It uses EXPECT_TRUE because an ASSERT
    // cannot stand in a function that returns a value. The QFile closes on leaving scope, so the
    // bytes are on disk before the path is used.
    QString WriteFile(const QString& name, const QByteArray& bytes)
    {
        QFile f(m_dir.File(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    // Every device and card row, to see that a refused command stored nothing.
    static QStringList StoreDump()
    {
        QStringList rows;
        // The store hands back a chain linked through next, which is walked and then released with
        // FreeDeviceList; the cards below follow the same pattern.
        DeviceRecord* devices = CDbAccess::GetInstance()->ListDevices(QString());
        // Each row reads ID|name|IP|MAC. The several-argument arg() fills %2 to %4 in one pass, so
        // a name that holds a text such as %3 is not filled in again. Row order counts, because
        // callers compare whole lists.
        for (const DeviceRecord* d = devices; d; d = d->next)
            rows << QStringLiteral("%1|%2|%3|%4").arg(d->ID).arg(d->LocalName, d->IP, d->MAC);
        FreeDeviceList(devices);
        CardRecord* cards = CDbAccess::GetInstance()->ListCards(QString());
        for (const CardRecord* c = cards; c; c = c->next)
            rows << QStringLiteral("%1|%2|%3|%4|%5")
                        .arg(c->ID)
                        .arg(c->Owner, c->Code, c->Name, c->DoorNumber);
        FreeCardList(cards);
        return rows;
    }
    // Takes the array by value and strips each card's ID, so two devices' lists compare equal when
    // only their store IDs differ. Each element is copied out as an object, edited and written
    // back, because a QJsonArray element cannot be edited in place.
    static QJsonArray WithoutIds(QJsonArray cards)
    {
        for (qsizetype i = 0; i < cards.size(); ++i) {
            QJsonObject o = cards[i].toObject();
            o.remove("ID");
            cards[i] = o;
        }
        return cards;
    }

    TestProgramDir m_dir;
};

} // namespace

TEST_F(CliCommands, RefusedCommandsNameTheReasonExitNonZeroAndStoreNothing)
{
    // "Door" and "door" differ only in case, so "DOOR" below matches both. The three MAC notations
    // all come back in the messages as twelve upper-case hex digits with no separators, and the
    // devices get IDs 1, 2 and 3 in the order added.
    AddDevice("Door", "127.0.0.3", "0C1105000003");
    AddDevice("door", "127.0.0.4", "0c:11:05:00:00:04");
    AddDevice("Lobby", "127.0.0.5", "0C-11-05-00-00-05");
    // Added as ab01 and named AB01 in the remove case, next to a code that is not there. The store
    // check at the end shows that AB01 was not removed either.
    ASSERT_EQ(Run({"cards", "add", "Lobby", "Anna", "ab01"}).exitCode, 0);
    const QString missing = m_dir.File("missing.csv");
    const QString bad = WriteFile("bad.csv", "Name,Code,Mon\r\nBo,CD02,1\r\nCy,CD03,yes\r\n");
    // Snapshot taken after setup; every refused command below must leave the store exactly like
    // this.
    const QStringList before = StoreDump();

    // Each case gives the arguments, the expected exit code and a part of standard error. Only the
    // first case spells out the whole line, with the program-name prefix and the closing newline.
    const struct {
        QStringList args;
        int exitCode;
        QString error;
    } cases[] = {
        {{"cards", "list", "Nowhere"}, 2, "kestrovane-cli: unknown device \"Nowhere\"\n"},
        {{"cards", "list", "Lob"},
         2,
         "unknown device \"Lob\"; did you mean: ID 3 \"Lobby\" 127.0.0.5 0C1105000005"},
        {{"cards", "add", "DOOR", "Bo", "CD02"},
         2,
         "\"DOOR\" names 2 devices: ID 1 \"Door\" 127.0.0.3 0C1105000003; ID 2 \"door\" "
         "127.0.0.4 0C1105000004; name one by its ID or MAC"},
        {{"cards", "import", "Lobby", missing}, 2, missing + ": no such file; nothing imported"},
        {{"cards", "import", "Lobby", bad},
         2,
         bad + ": line 3: Mon must be 0 or 1, not \"yes\"; nothing imported"},
        {{"cards", "list", "Lobby", "--format", "pdf"}, 2, "--format: pdf not in"},
        {{"--frobnicate", "devices", "list"}, 2, "--frobnicate"},
        {{"devices", "list", "--json"}, 2, "not expected: --json"},
        {{"devices"}, 2, "A subcommand is required"},
        {{"--jobs", "0", "devices", "list"}, 2, "--jobs"},
        {{"settings", "auth", "--password", "secret"}, 2, "--password"},
        {{"devices", "add", "New", "127.0.0.9", "0C11"}, 2, "Invalid MAC address."},
        {{"devices", "add", "", "127.0.0.9", "0C1105000009"}, 2, "You must input Device Name."},
        {{"devices", "add", "Again", "127.0.0.9", "0c1105000005"},
         2,
         "Adding Device failed, the device exist."},
        {{"cards", "add", "Lobby", " ", "CD02"}, 2, "You must input Rfcard Name."},
        {{"cards", "add", "Lobby", "Bo", "CD02", "--days", "Mon,Funday"},
         2,
         "--days: \"Funday\" is no weekday"},
        {{"cards", "add", "Lobby", "Bo", "CD02", "--doors", "4"}, 2, "--doors takes digits"},
        {{"cards", "remove", "Lobby", "AB01", "ZZ99"},
         2,
         "ID 3 \"Lobby\" 127.0.0.5 0C1105000005 holds no card ZZ99"},
        {{"cards", "copy", "Lobby", "0C1105000005"}, 2, "cannot be copied onto itself"},
        {{"devices", "remove", "1", "Nowhere"}, 2, "unknown device \"Nowhere\""},
    };
    // Every case must exit with its code, name its reason on standard error and print nothing on
    // standard output.
    for (const auto& c : cases) {
        const CliResult r = Run(c.args);
        const std::string what = c.args.join(u' ').toStdString();
        EXPECT_EQ(r.exitCode, c.exitCode) << what;
        EXPECT_TRUE(r.err.contains(c.error)) << what << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << what;
    }
    // The lists are compared whole and in order after all the cases, so a row that any refusal
    // added, dropped or changed shows up here.
    EXPECT_EQ(StoreDump(), before);

    // The program folder is pointed at the Devices folder inside the test folder. The expected
    // messages refuse it as not empty and holding no DB folder, with exit code 4 rather than the 2
    // given for bad arguments.
    const CliResult noDir = RunCli(m_dir.File("Devices"), {"devices", "list"});
    EXPECT_EQ(noDir.exitCode, 4);
    EXPECT_TRUE(noDir.err.contains("holds no DB folder")) << noDir.err.toStdString();
}

// Under a German desktop the messages are German, whatever LC_ALL says; the
// device's own texts stay as they are, and --json is the same in every language.
TEST_F(CliCommands, MessagesFollowTheDesktopsLanguage)
{
    const QString bad = WriteFile("bad.csv", "Name,Code,Mon\r\nBo,CD02,1\r\nCy,CD03,yes\r\n");
    // Set in this test process's environment, which the CLI runs below inherit.
    qputenv("LANGUAGE", "de");
    const CliResult badMac = Run({"devices", "add", "Halle", "127.0.0.9", "0C11"});
    // The refused add just before stores nothing, so this add gets ID 1.
    const CliResult added = Run({"devices", "add", "Halle", "127.0.0.9", "0C1105000009"});
    // Kept to compare with the same listing run after the language is reset.
    const CliResult json = Run({"--json", "devices", "list"});
    // Texts made below the use cases, with their arguments: a refused line of an
    // import file and a program folder that cannot be used.
    const CliResult badLine = Run({"cards", "import", "Halle", bad});
    const CliResult noDir = RunCli(m_dir.File("Devices"), {"devices", "list"});
    // Reset before the checks, so the runs below and any later tests in this process do not get
    // German.
    qputenv("LANGUAGE", "");
    // The German text keeps the file path and the line number in the places the English one has
    // them.
    EXPECT_TRUE(badLine.err.contains(bad + ": Zeile 3: Mon muss 0 oder 1 sein, nicht „yes“; "
                                           "nichts importiert"))
        << badLine.err.toStdString();
    EXPECT_TRUE(noDir.err.contains("Der Programmordner " + m_dir.File("Devices") +
                                   " kann nicht verwendet werden: er ist nicht leer und enthält "
                                   "keinen Ordner DB."))
        << noDir.err.toStdString();
    EXPECT_EQ(badMac.exitCode, 2);
    // Compared whole: the prefix, the translated text and the newline, with nothing else on
    // standard error.
    EXPECT_EQ(badMac.err, QStringLiteral("kestrovane-cli: Ungültige MAC-Adresse.\n"));
    // The translated frame carries the device name Halle exactly as given.
    EXPECT_EQ(added.out, "Gerät hinzugefügt. ID 1 \"Halle\" 127.0.0.9 0C1105000009\n");
    // The JSON listing is byte for byte what it is without the German setting.
    EXPECT_EQ(json.out, Run({"--json", "devices", "list"}).out);
    EXPECT_EQ(Run({"devices", "add", "Hof", "127.0.0.8", "0C11"}).err,
              QStringLiteral("kestrovane-cli: Invalid MAC address.\n"));
}

TEST_F(CliCommands, CsvRoundTripCarriesEveryCardToAnotherDevice)
{
    AddDevice("From", "127.0.0.3", "0C1105000003");
    AddDevice("To", "127.0.0.4", "0C1105000004");
    // A name with a comma, double quotes, a line break, Cyrillic and Chinese letters, all of which
    // CSV quoting and UTF-8 must carry.
    const QString tricky = QStringLiteral("Smith, \"Jo\"\nЖанна 李");
    // Sets every option at once so the round trip covers them all; the checks below pin how the
    // code, doors, days and tags read back.
    ASSERT_EQ(Run({"cards", "add", "From", tricky, "ab01", "--doors", "31", "--days", "Mon,Sat",
                   "--start", "07:30", "--end", "19:00", "--tags", "forbidden", "--frequency", "4",
                   "--web-relay", "0"})
                  .exitCode,
              0);
    ASSERT_EQ(Run({"cards", "add", "From", "Plain", "cd02"}).exitCode, 0);
    const QString file = m_dir.File("cards.csv");
    const CliResult exported = Run({"cards", "export", "From", file});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    // The target is named by its MAC in colon form and lower case, which still finds To, ID 2.
    const CliResult imported = Run({"cards", "import", "0c:11:05:00:00:04", file});
    ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    // The path is printed as given, so the expected text holds its UTF-8 bytes.
    EXPECT_EQ(imported.out, "Importing succeeded. 2 cards from " + file.toUtf8() +
                                " for ID 2 \"To\" 127.0.0.4 0C1105000004.\n");

    const QJsonArray from = RunCliJson(m_dir.Path(), {"cards", "list", "From"}).array();
    const QJsonArray to = RunCliJson(m_dir.Path(), {"cards", "list", "127.0.0.4"}).array();
    ASSERT_EQ(from.size(), 2);
    // Equal once the IDs are stripped, which means every other field came across.
    EXPECT_EQ(WithoutIds(to), WithoutIds(from));
    // The first card listed is the one added first, with all the options.
    const QJsonObject first = from[0].toObject();
    EXPECT_EQ(first["Name"].toString(), tricky);
    EXPECT_EQ(first["Code"].toString(), "AB01");
    EXPECT_EQ(first["DoorNum"].toString(), "13");
    EXPECT_EQ(first["Tags"].toInt(), 2);
    // Comes from --days Mon,Sat: Saturday is set and Sunday is not.
    EXPECT_EQ(first["Sat"].toInt(), 1);
    EXPECT_EQ(first["Sun"].toInt(), 0);

    // The same list as CSV on standard output is the exported file.
    QFile csv(file);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // Byte for byte equal even though the file was exported from From and this lists To, so the
    // CSV holds no column that tells the two devices apart.
    EXPECT_EQ(Run({"cards", "list", "To", "--format", "csv"}).out, csv.readAll());
}

TEST_F(CliCommands, DevicesAndCardsChangeAsInTheWindow)
{
    AddDevice("Door", "127.0.0.3", "0C1105000003");
    AddDevice("Lobby", "127.0.0.5", "0C1105000005");
    ASSERT_EQ(Run({"cards", "add", "Door", "Anna", "ab01"}).exitCode, 0);
    ASSERT_EQ(Run({"cards", "add", "Door", "Bo", "cd02"}).exitCode, 0);
    // Lobby gets its own rows for Anna and Bo, and these outlive the removal of Door further down.
    ASSERT_EQ(Run({"cards", "copy", "Door", "Lobby"}).exitCode, 0);

    // The card is found by its old code. --doors with an empty value clears the doors and --days
    // none clears every weekday, while anything not given, such as the times, keeps its value.
    const CliResult modified = Run({"cards", "modify", "Lobby", "cd02", "--name", "Bea", "--code",
                                    "cd03", "--doors", "", "--days", "none"});
    ASSERT_EQ(modified.exitCode, 0) << modified.err.toStdString();
    const QJsonArray lobby = RunCliJson(m_dir.Path(), {"cards", "list", "Lobby"}).array();
    ASSERT_EQ(lobby.size(), 2);
    // The second card listed is the changed Bo.
    const QJsonObject bea = lobby[1].toObject();
    EXPECT_EQ(bea["Name"].toString(), "Bea");
    EXPECT_EQ(bea["Code"].toString(), "CD03");
    EXPECT_EQ(bea["DoorNum"].toString(), "");
    EXPECT_EQ(bea["Mon"].toInt(), 0);
    EXPECT_EQ(bea["TimeEnd"].toString(), "23:59") << "what was not given stays";

    ASSERT_EQ(Run({"devices", "rename", "Door", "Front door"}).exitCode, 0);
    // After the rename the old name finds no device, so a listing by it is refused with 2.
    EXPECT_EQ(Run({"cards", "list", "Door"}).exitCode, 2);
    ASSERT_EQ(Run({"devices", "remove", "Front door"}).exitCode, 0);
    // Removing a device deletes its UpdateTo work folder and its cards, and leaves the other
    // device's folder and cards alone; Door was ID 1 and Lobby ID 2.
    EXPECT_FALSE(QFileInfo::exists(m_dir.File("Devices/UpdateTo/0C1105000003")));
    EXPECT_TRUE(QFileInfo::exists(m_dir.File("Devices/UpdateTo/0C1105000005")));
    EXPECT_EQ(CDbAccess::GetInstance()->CountCards(OwnerKey(1)), 0);
    EXPECT_EQ(CDbAccess::GetInstance()->CountCards(OwnerKey(2)), 2);

    const QJsonArray devices = RunCliJson(m_dir.Path(), {"devices", "list"}).array();
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0].toObject()["name"].toString(), "Lobby");

    // The password arrives on standard input with a trailing newline, and the space inside it must
    // survive.
    ASSERT_EQ(Run({"settings", "auth", "--mode", "basic", "--user", "admin", "--password-stdin"},
                  "pa ss\n")
                  .exitCode,
              0);
    const QJsonObject auth = RunCliJson(m_dir.Path(), {"settings", "auth"}).object();
    EXPECT_EQ(auth["mode"].toString(), "basic");
    EXPECT_EQ(auth["user"].toString(), "admin");
    // The listing shows only whether a password is set, never its text.
    EXPECT_EQ(auth["password"].toBool(), true);
    QFile ini(m_dir.File("config/Setting.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("Password=pa ss"));
}

// Cards the store refuses make an import or a copy a failure that says how
// many, while the others are stored.
TEST_F(CliCommands, CardsTheStoreRefusesFailTheImportAndTheCopy)
{
    AddDevice("Door", "127.0.0.3", "0C1105000003");
    AddDevice("Lobby", "127.0.0.5", "0C1105000005");
    // The trigger refuses only inserts of code BAD1 for the owner value "2;", which the filter at
    // the end shows is Lobby's. Because a trigger is kept in the SQLite database file, it also
    // binds the CLI processes run below.
    CppSQLite3DB::GetInstance().Execute(QStringLiteral(
        "create trigger RefuseSome before insert on RfcardInfo when new.Code = 'BAD1' "
        "and new.Owner = '2;' begin select raise(abort, 'refused'); end"));
    const QString file = WriteFile("some.csv", "Name,Code\r\nAnna,AB01\r\nBo,BAD1\r\nCy,CD03\r\n");

    // Door has ID 1 and is not hit by the trigger, so all three cards are stored.
    CliResult r = Run({"cards", "import", "Door", file});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Copying Door's three cards to Lobby stores two. The one refused card makes the copy a
    // failure with exit code 3, but the other two are kept.
    r = Run({"cards", "copy", "Door", "Lobby"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.err.contains("Copying failed. 1 of 3 cards could not be stored"))
        << r.err.toStdString();
    r = Run({"cards", "import", "Lobby", file});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.err.contains("Importing failed. 1 of 3 cards could not be stored"))
        << r.err.toStdString();
    // Lobby still has just two rows, so importing the same file again stored no second copy of
    // AB01 or CD03.
    EXPECT_EQ(StoreDump().filter(QStringLiteral("|2;|")).size(), 2);
}
