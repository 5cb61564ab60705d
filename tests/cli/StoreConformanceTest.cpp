// The same commands give the same output on the database file and on a
// server: scripts of kestrovane-cli runs, each with its exit status and its
// output (the program folder, times, user, host and version made uniform),
// run against each store with the same expected text.
#include "CliRun.h"
#include "base/HistorySource.h"
#include "support/StoreBackends.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace {

// One run of the command line in a script: its arguments, the exit status it must end with, and
// its standard output once RunScript has made it uniform. The scripts expect 0 on success, 2 where
// a command is refused outright (a MAC already in use, an unknown code) and 3 where some devices
// of a batch failed. A refused command's expected output is empty; what it says is printed, from
// standard error, only when its exit status differs.
struct Step {
    // The subcommand with its options, possibly led by program-wide options such as --jobs;
    // RunScript puts the store selection in front, so no step names a store itself.
    QStringList args;
    int exitCode;
    const char* out; // standard output, made uniform
};

// Fixture for the conformance scripts. Each test writes its input files into the fixture's program
// directory dir, may start a device simulator, and drives the command line through RunScript, so
// the steps of one script share only the store and that directory. The tests are parameterised and
// run once for each store the suite is instantiated with, against the same expected text.
class StoreConformance : public BackendTest {
protected:
    // Stops the simulator if StartDevices started one: terminate asks it to end and the wait gives
    // it up to five seconds, so it does not outlive the test that needed it. For a test that never
    // started it, both calls return at once because no process is running.
    ~StoreConformance() override
    {
        m_devsim.terminate();
        m_devsim.waitForFinished(5000);
    }

    // Runs the steps in order and compares each step's exit status and normalised output with what
    // the step expects. The normalising replaces, in this order, the program directory, the user,
    // host and version columns of history CSV rows, date-times that carry seconds, and millisecond
    // timings at a line's end. Everything else, including IDs, entry numbers and the cards' end
    // stamps, which are written to the minute without seconds, must match exactly as written.
    void RunScript(const std::vector<Step>& steps)
    {
        for (const Step& step : steps) {
            // Each step is its own process, so nothing but the store and the files in dir carries
            // over from one step to the next.
            const CliResult r = RunCli(dir.Path(), StoreArgs() + step.args);
            QString out = QString::fromUtf8(r.out);
            // Paths that commands echo, such as "from <dir>/in.csv" in an import message, would
            // otherwise differ with each temporary directory.
            out.replace(dir.Path(), QStringLiteral("<dir>"));
            // Who and where: this process's user and host, the program's version.
            out.replace(QStringLiteral(",%1,%2,kestrovane-cli,%3,")
                            .arg(CHistorySource::OsUser(), CHistorySource::Host(),
                                 CHistorySource::Version()),
                        QStringLiteral(",<user>,<host>,kestrovane-cli,<version>,"));
            // Times of the run itself (the history's stamps, how long a device
            // took to answer) differ from run to run.
            out.replace(QRegularExpression(QStringLiteral(
                            "\\d{4}-\\d\\d-\\d\\d[T ]\\d\\d:\\d\\d:\\d\\d(\\.\\d+)?Z?")),
                        QStringLiteral("<time>"));
            // Only a number followed by " ms" at the very end of a line is replaced, line by line
            // because of the multiline option. The devices check table ends each row with its
            // time, so "200   17 ms" becomes "200   <ms>" and the column padding before it stays.
            out.replace(QRegularExpression(QStringLiteral("\\b\\d+ ms$"),
                                           QRegularExpression::MultilineOption),
                        QStringLiteral("<ms>"));
            // EXPECT rather than ASSERT: a wrong status is reported together with the command and
            // its standard error, and the remaining steps still run, though later ones may then
            // fail as a consequence.
            EXPECT_EQ(r.exitCode, step.exitCode) << step.args.join(u' ').toStdString() << "\n"
                                                 << r.err.toStdString();
            // Both sides become std::string so that a mismatch prints the two texts in full,
            // followed by the command that produced them.
            EXPECT_EQ(out.toStdString(), std::string(step.out))
                << step.args.join(u' ').toStdString();
        }
    }

    // Simulated door phones, one a line of the simulator's configuration;
    // "<dir>" in a line is the program directory.
    void StartDevices(const QString& lines)
    {
        // The configuration lands in the program directory; each line of lines describes one
        // simulated device, as in DevicesPulledPushedAndChecked: MAC, IP, firmware, card file,
        // authentication mode and credentials.
        QFile config(dir.File(QStringLiteral("devices.conf")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        // lines is const, so a copy takes the replacement; <dir> becomes the real path so the
        // simulator finds the card files the test wrote, e.g. cards=<dir>/lobby.xml.
        config.write(QString(lines).replace(QStringLiteral("<dir>"), dir.Path()).toUtf8());
        // Closing flushes the file before the simulator is started and reads it.
        config.close();
        // QStringLiteral needs a string literal, so KV_DEVSIM has to expand to one naming the
        // simulator program at build time.
        m_devsim.start(QStringLiteral(KV_DEVSIM), {QStringLiteral("--config"), config.fileName()});
        // Waits up to ten seconds for the simulator's first output and shows its standard error on
        // timeout. A failing ASSERT here returns only from StartDevices, not from the test, so the
        // script that follows then runs without devices and fails step by step.
        ASSERT_TRUE(m_devsim.waitForReadyRead(10000))
            << m_devsim.readAllStandardError().toStdString();
        // The script must not begin before the simulator has written a line starting with "ready";
        // otherwise its first commands could run ahead of the simulated devices.
        ASSERT_TRUE(m_devsim.readLine().startsWith("ready"));
    }

    // Writes text into a file of the program directory. f closes, and so flushes, when it leaves
    // scope at the end of the call, before the caller runs anything that reads the file. As in
    // StartDevices, a failed open ends only this helper, not the test.
    void WriteFile(const QString& name, const QByteArray& text)
    {
        QFile f(dir.File(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // A device's card list as it serves it: each key's own fields, the same
    // weekdays, relay, tags and frequency for all.
    static QByteArray CardList(std::initializer_list<const char*> keys)
    {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KeyData>\n";
        // Keys are numbered from 1 in the order given. The shared part sets Mon to Fri to 1, so
        // each key's own Sat and Sun decide its Days column after a pull: both 1 lists as "all",
        // both 0 as "Mon,Tue,Wed,Thur,Fri", and Sat 1 with Sun 0 as "Mon,Tue,Wed,Thur,Fri,Sat", as
        // the Lobby and Gate lists show.
        int id = 0;
        for (const char* key : keys)
            xml += "<Key ID=\"" + QByteArray::number(++id) + "\" " + key +
                   " Mon=\"1\" Tue=\"1\" Wed=\"1\" Thur=\"1\" Fri=\"1\" DoorWebRelay=\"1\" "
                   "Tags=\"0\" Frequency=\"1\"/>\n";
        return xml + "</KeyData>\n";
    }

    // The current test's simulator; only StartDevices starts it and the destructor stops it.
    QProcess m_devsim;
};

} // namespace

// Cards are given across devices, then found, revoked and expired site-wide. IDs are handed out
// store-wide in order: Anna gets 1 on Lobby, Ærø 2 on Gate, the first grant to two devices 3 and
// 4, the second 5 and 6. Codes are stored in upper case, so 77aa01 lists as 77AA01 and revoking
// 0a1b2c hits 0A1B2C. Finds ignore case beyond ASCII (ANNA, ærø, ŁUKASZ), while "%" matches only
// the name that contains it and "_" matches nothing, so neither acts as a wildcard.
TEST_P(StoreConformance, SiteWideCardsFindGrantRevokeExpireAndPendingMarks)
{
    // The revoke naming NOSUCH exits 2 and removes nothing: the next revoke still removes Anna,
    // and the history numbers run device adds 1–2, card adds 3–4, grants 5–6, revoke 7, expire 8,
    // with no entry for the refused one. Expire removes only the second grant's two cards, whose
    // end has passed. The history lists newest first, with a card row and a separate "end" row for
    // a card's end stamp; the --user filter matches the upper-cased user, and an unknown user
    // gives just the header.
    RunScript({
        {{"devices", "add", "Lobby", "127.0.0.2", "0C1105000002"},
         0,
         "Adding Device succeeded. ID 1 \"Lobby\" 127.0.0.2 0C1105000002\n"},
        {{"devices", "add", "Gate", "127.0.0.3", "0C1105000003"},
         0,
         "Adding Device succeeded. ID 2 \"Gate\" 127.0.0.3 0C1105000003\n"},
        {{"cards", "add", "Lobby", "Anna Visitor", "0A1B2C"}, 0, "Adding Rfcard succeeded.\n"},
        {{"cards", "add", "Gate", "Ærø Hansen", "0D0E0F"}, 0, "Adding Rfcard succeeded.\n"},
        {{"cards", "grant", "Łukasz Nowak", "77aa01", "--to", "Lobby", "Gate", "--until",
          "2099-12-31T18:00"},
         0,
         "Adding Rfcard succeeded. 2 cards on 2 devices.\n"},
        {{"cards", "grant", "Zoë 100%", "77AA02", "--all", "--until", "2001-01-01T00:00"},
         0,
         "Adding Rfcard succeeded. 2 cards on 2 devices.\n"},
        {{"cards", "find", "ANNA"},
         0,
         "Device ID  Device  IP         MAC           ID  Name          Code    Doors  Days  Start "
         " End    Relay  Tags     Frequency  Until\n"
         "1          Lobby   127.0.0.2  0C1105000002  1   Anna Visitor  0A1B2C  1      all   00:00 "
         " 23:59  1      allowed  1\n"},
        {{"cards", "find", "ærø"},
         0,
         "Device ID  Device  IP         MAC           ID  Name        Code    Doors  Days  Start  "
         "End    Relay  Tags     Frequency  Until\n"
         "2          Gate    127.0.0.3  0C1105000003  2   Ærø Hansen  0D0E0F  1      all   00:00  "
         "23:59  1      allowed  1\n"},
        {{"cards", "find", "ŁUKASZ"},
         0,
         "Device ID  Device  IP         MAC           ID  Name          Code    Doors  Days  Start "
         " End    Relay  Tags     Frequency  Until\n"
         "1          Lobby   127.0.0.2  0C1105000002  3   Łukasz Nowak  77AA01  1      all   00:00 "
         " 23:59  1      allowed  1          2099-12-31 18:00\n"
         "2          Gate    127.0.0.3  0C1105000003  4   Łukasz Nowak  77AA01  1      all   00:00 "
         " 23:59  1      allowed  1          2099-12-31 18:00\n"},
        {{"cards", "find", "ZOË 100%"},
         0,
         "Device ID  Device  IP         MAC           ID  Name      Code    Doors  Days  Start  "
         "End    Relay  Tags     Frequency  Until\n"
         "1          Lobby   127.0.0.2  0C1105000002  5   Zoë 100%  77AA02  1      all   00:00  "
         "23:59  1      allowed  1          2001-01-01 00:00\n"
         "2          Gate    127.0.0.3  0C1105000003  6   Zoë 100%  77AA02  1      all   00:00  "
         "23:59  1      allowed  1          2001-01-01 00:00\n"},
        {{"cards", "find", "%"},
         0,
         "Device ID  Device  IP         MAC           ID  Name      Code    Doors  Days  Start  "
         "End    Relay  Tags     Frequency  Until\n"
         "1          Lobby   127.0.0.2  0C1105000002  5   Zoë 100%  77AA02  1      all   00:00  "
         "23:59  1      allowed  1          2001-01-01 00:00\n"
         "2          Gate    127.0.0.3  0C1105000003  6   Zoë 100%  77AA02  1      all   00:00  "
         "23:59  1      allowed  1          2001-01-01 00:00\n"},
        {{"cards", "find", "_"},
         0,
         "Device ID  Device  IP  MAC  ID  Name  Code  Doors  Days  Start  End  Relay  Tags  "
         "Frequency  Until\n"},
        {{"devices", "list"},
         0,
         "ID  Name   IP         MAC           Model  Firmware  State     Pending\n"
         "1   Lobby  127.0.0.2  0C1105000002                   off-line  yes\n"
         "2   Gate   127.0.0.3  0C1105000003                   off-line  yes\n"},
        {{"cards", "revoke", "0a1b2c", "NOSUCH", "--all"}, 2, ""},
        {{"cards", "revoke", "0a1b2c", "--all"},
         0,
         "Deleting card succeeded. 1 cards on 1 devices.\n"},
        {{"cards", "expire"}, 0, "2 expired cards removed. 2 cards on 2 devices.\n"},
        {{"cards", "list", "Gate"},
         0,
         "ID  Name          Code    Doors  Days  Start  End    Relay  Tags     Frequency\n"
         "2   Ærø Hansen    0D0E0F  1      all   00:00  23:59  1      allowed  1\n"
         "4   Łukasz Nowak  77AA01  1      all   00:00  23:59  1      allowed  1\n"},
        {{"cards", "list", "Lobby"},
         0,
         "ID  Name          Code    Doors  Days  Start  End    Relay  Tags     Frequency\n"
         "3   Łukasz Nowak  77AA01  1      all   00:00  23:59  1      allowed  1\n"},
        {{"devices", "list"},
         0,
         "ID  Name   IP         MAC           Model  Firmware  State     Pending\n"
         "1   Lobby  127.0.0.2  0C1105000002                   off-line  yes\n"
         "2   Gate   127.0.0.3  0C1105000003                   off-line  yes\n"},
        {{"history", "--code", "0a1b2c", "--format", "csv"},
         0,
         "Entry,Time,User,Host,Program,Version,Operation,Kind,Device ID,Code,Before,After\n"
         "7,<time>,<user>,<host>,kestrovane-cli,<version>,cards revoke,card,1,0A1B2C,\"[1,\"\"Anna "
         "Visitor\"\",\"\"0A1B2C\"\",\"\"1\"\",1,1,1,1,1,1,1,\"\"00:00\"\",\"\"23:59\"\",1,0,1,"
         "\"\"1;\"\"]\",\n"
         "3,<time>,<user>,<host>,kestrovane-cli,<version>,cards add,card,1,0A1B2C,,\"[1,\"\"Anna "
         "Visitor\"\",\"\"0A1B2C\"\",\"\"1\"\",1,1,1,1,1,1,1,\"\"00:00\"\",\"\"23:59\"\",1,0,1,"
         "\"\"1;\"\"]\"\n"},
        {{"history", "--device", "Gate", "--format", "csv"},
         0,
         "Entry,Time,User,Host,Program,Version,Operation,Kind,Device ID,Code,Before,After\n"
         "8,<time>,<user>,<host>,kestrovane-cli,<version>,cards expire,card,2,77AA02,\"[6,\"\"Zoë "
         "100%\"\",\"\"77AA02\"\",\"\"1\"\",1,1,1,1,1,1,1,\"\"00:00\"\",\"\"23:59\"\",1,0,1,\"\"2;"
         "\"\"]\",\n"
         "8,<time>,<user>,<host>,kestrovane-cli,<version>,cards "
         "expire,end,2,77AA02,\"[6,\"\"2001-01-01T00:00\"\"]\",\n"
         "6,<time>,<user>,<host>,kestrovane-cli,<version>,cards "
         "grant,end,2,77AA02,,\"[6,\"\"2001-01-01T00:00\"\"]\"\n"
         "6,<time>,<user>,<host>,kestrovane-cli,<version>,cards grant,card,2,77AA02,,\"[6,\"\"Zoë "
         "100%\"\",\"\"77AA02\"\",\"\"1\"\",1,1,1,1,1,1,1,\"\"00:00\"\",\"\"23:59\"\",1,0,1,\"\"2;"
         "\"\"]\"\n"
         "5,<time>,<user>,<host>,kestrovane-cli,<version>,cards "
         "grant,end,2,77AA01,,\"[4,\"\"2099-12-31T18:00\"\"]\"\n"
         "5,<time>,<user>,<host>,kestrovane-cli,<version>,cards "
         "grant,card,2,77AA01,,\"[4,\"\"Łukasz "
         "Nowak\"\",\"\"77AA01\"\",\"\"1\"\",1,1,1,1,1,1,1,\"\"00:00\"\",\"\"23:59\"\",1,0,1,\"\"2;"
         "\"\"]\"\n"
         "4,<time>,<user>,<host>,kestrovane-cli,<version>,cards add,card,2,0D0E0F,,\"[2,\"\"Ærø "
         "Hansen\"\",\"\"0D0E0F\"\",\"\"1\"\",1,1,1,1,1,1,1,\"\"00:00\"\",\"\"23:59\"\",1,0,1,"
         "\"\"2;\"\"]\"\n"
         "2,<time>,<user>,<host>,kestrovane-cli,<version>,devices "
         "add,device,2,,,\"[2,0,\"\"\"\",\"\"127.0.0.3\"\",\"\"0C1105000003\"\",\"\"Gate\"\","
         "\"\"\"\"]\"\n"},
        {{"history", "--user", CHistorySource::OsUser().toUpper(), "--format", "csv"},
         0,
         "Entry,Time,User,Host,Program,Version,Operation,Kind,Device ID,Code,Before,After\n"
         "8,<time>,<user>,<host>,kestrovane-cli,<version>,cards expire,card,2,77AA02,\"[6,\"\"Zoë "
         "100%\"\",\"\"77AA02\"\",\"\"1\"\",1,1,1,1,1,1,1,\"\"00:00\"\",\"\"23:59\"\",1,0,1,\"\"2;"
         "\"\"]\",\n"
         "8,<time>,<user>,<host>,kestrovane-cli,<version>,cards "
         "expire,end,2,77AA02,\"[6,\"\"2001-01-01T00:00\"\"]\",\n"
         "8,<time>,<user>,<host>,kestrovane-cli,<version>,cards expire,card,1,77AA02,\"[5,\"\"Zoë "
         "100%\"\",\"\"77AA02\"\",\"\"1\"\",1,1,1,1,1,1,1,\"\"00:00\"\",\"\"23:59\"\",1,0,1,\"\"1;"
         "\"\"]\",\n"
         "8,<time>,<user>,<host>,kestrovane-cli,<version>,cards "
         "expire,end,1,77AA02,\"[5,\"\"2001-01-01T00:00\"\"]\",\n"
         "7,<time>,<user>,<host>,kestrovane-cli,<version>,cards revoke,card,1,0A1B2C,\"[1,\"\"Anna "
         "Visitor\"\",\"\"0A1B2C\"\",\"\"1\"\",1,1,1,1,1,1,1,\"\"00:00\"\",\"\"23:59\"\",1,0,1,"
         "\"\"1;\"\"]\",\n"
         "6,<time>,<user>,<host>,kestrovane-cli,<version>,cards "
         "grant,end,2,77AA02,,\"[6,\"\"2001-01-01T00:00\"\"]\"\n"
         "6,<time>,<user>,<host>,kestrovane-cli,<version>,cards grant,card,2,77AA02,,\"[6,\"\"Zoë "
         "100%\"\",\"\"77AA02\"\",\"\"1\"\",1,1,1,1,1,1,1,\"\"00:00\"\",\"\"23:59\"\",1,0,1,\"\"2;"
         "\"\"]\"\n"
         "6,<time>,<user>,<host>,kestrovane-cli,<version>,cards "
         "grant,end,1,77AA02,,\"[5,\"\"2001-01-01T00:00\"\"]\"\n"
         "6,<time>,<user>,<host>,kestrovane-cli,<version>,cards grant,card,1,77AA02,,\"[5,\"\"Zoë "
         "100%\"\",\"\"77AA02\"\",\"\"1\"\",1,1,1,1,1,1,1,\"\"00:00\"\",\"\"23:59\"\",1,0,1,\"\"1;"
         "\"\"]\"\n"
         "5,<time>,<user>,<host>,kestrovane-cli,<version>,cards "
         "grant,end,2,77AA01,,\"[4,\"\"2099-12-31T18:00\"\"]\"\n"
         "5,<time>,<user>,<host>,kestrovane-cli,<version>,cards "
         "grant,card,2,77AA01,,\"[4,\"\"Łukasz "
         "Nowak\"\",\"\"77AA01\"\",\"\"1\"\",1,1,1,1,1,1,1,\"\"00:00\"\",\"\"23:59\"\",1,0,1,\"\"2;"
         "\"\"]\"\n"
         "5,<time>,<user>,<host>,kestrovane-cli,<version>,cards "
         "grant,end,1,77AA01,,\"[3,\"\"2099-12-31T18:00\"\"]\"\n"
         "5,<time>,<user>,<host>,kestrovane-cli,<version>,cards "
         "grant,card,1,77AA01,,\"[3,\"\"Łukasz "
         "Nowak\"\",\"\"77AA01\"\",\"\"1\"\",1,1,1,1,1,1,1,\"\"00:00\"\",\"\"23:59\"\",1,0,1,\"\"1;"
         "\"\"]\"\n"
         "4,<time>,<user>,<host>,kestrovane-cli,<version>,cards add,card,2,0D0E0F,,\"[2,\"\"Ærø "
         "Hansen\"\",\"\"0D0E0F\"\",\"\"1\"\",1,1,1,1,1,1,1,\"\"00:00\"\",\"\"23:59\"\",1,0,1,"
         "\"\"2;\"\"]\"\n"
         "3,<time>,<user>,<host>,kestrovane-cli,<version>,cards add,card,1,0A1B2C,,\"[1,\"\"Anna "
         "Visitor\"\",\"\"0A1B2C\"\",\"\"1\"\",1,1,1,1,1,1,1,\"\"00:00\"\",\"\"23:59\"\",1,0,1,"
         "\"\"1;\"\"]\"\n"
         "2,<time>,<user>,<host>,kestrovane-cli,<version>,devices "
         "add,device,2,,,\"[2,0,\"\"\"\",\"\"127.0.0.3\"\",\"\"0C1105000003\"\",\"\"Gate\"\","
         "\"\"\"\"]\"\n"
         "1,<time>,<user>,<host>,kestrovane-cli,<version>,devices "
         "add,device,1,,,\"[1,0,\"\"\"\",\"\"127.0.0.2\"\",\"\"0C1105000002\"\",\"\"Lobby\"\","
         "\"\"\"\"]\"\n"},
        {{"history", "--user", "NOBODY", "--format", "csv"},
         0,
         "Entry,Time,User,Host,Program,Version,Operation,Kind,Device ID,Code,Before,After\n"},
    });
}

// Devices are edited, and cards move in and out through files: CSV and XML import, export, copy
// between devices, and removal of cards and of a whole device. Adding a device normalises its MAC
// ("0c:11:05:00:00:03" is stored as 0C1105000003) and refuses a MAC already in use with exit 2; a
// device can be addressed by its IP, as the rename does. The device search ignores case, and
// "l_bby" finds Lobby.
TEST_P(StoreConformance, DevicesAndCardsEditedImportedExportedAndCopied)
{
    // Inputs are written into the program directory before the script runs; exported is created by
    // the export step and read back after the script.
    const QString csv = dir.File(QStringLiteral("in.csv"));
    const QString xml = dir.File(QStringLiteral("in.xml"));
    const QString exported = dir.File(QStringLiteral("out.csv"));
    QFile in(csv);
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    // Three CSV rows, with only Mon and Sat among the weekdays: a quoted name holding a tab, one
    // with doubled quotes, a comma and a backslash, and a third reusing C001. The import reports 3
    // cards, yet Lobby then lists C001 once with the third row's values (Ærø, doors 3, 06:00 to
    // 22:00), with C002 as ID 2. Days absent from the file come out as 1, so Mon 0 with Sat 1
    // shows as Tue to Sun.
    in.write("Name,Code,DoorNum,Mon,Sat,TimeStart,TimeEnd\n"
             "\"Tab\there\",C001,2,1,0,08:00,17:00\n"
             "\"Quote \"\"Q\"\", back\\slash\",C002,13,1,1,00:00,23:59\n"
             "Ærø,C001,3,0,1,06:00,22:00\n");
    // Closed before the script so that the import reads the whole file.
    in.close();
    QFile list(xml);
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    // One key with every field spelled out and Sat and Sun at 0; it goes to Back gate and takes ID
    // 3, since the CSV import used 1 and 2.
    list.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KeyData>\n"
               "<Key Name=\"Σοφία\" Code=\"X001\" DoorNum=\"1\" Mon=\"1\" Tue=\"1\" Wed=\"1\" "
               "Thur=\"1\" Fri=\"1\" Sat=\"0\" Sun=\"0\" TimeStart=\"00:00\" TimeEnd=\"23:59\" "
               "DoorWebRelay=\"1\" Tags=\"0\" Frequency=\"1\"/>\n</KeyData>\n");
    list.close();
    // Copying gives Lobby's three cards the new IDs 5 to 7 on Back gate, and removal matches x001
    // to X001. The Back gate history shows entries 2, 3, 4, 6, 9 and 10, newest first: its add,
    // modify, rename, the XML import, the copy and the removal. Entry 3 directly after 2 shows the
    // refused device add left no entry. In the before and after values the name's quote and
    // backslash are escaped with a backslash, and CSV then doubles every quote.
    RunScript({
        {{"devices", "add", "Lobby", "127.0.0.2", "0C1105000002"},
         0,
         "Adding Device succeeded. ID 1 \"Lobby\" 127.0.0.2 0C1105000002\n"},
        {{"devices", "add", "Gate", "127.0.0.3", "0c:11:05:00:00:03", "20.1.2"},
         0,
         "Adding Device succeeded. ID 2 \"Gate\" 127.0.0.3 0C1105000003\n"},
        {{"devices", "add", "Other", "127.0.0.4", "0C1105000002"}, 2, ""},
        {{"devices", "modify", "Gate", "--ip", "127.0.0.9", "--firmware", "20.1.3"},
         0,
         "Modifying Device succeeded. ID 2 \"Gate\" 127.0.0.9 0C1105000003\n"},
        {{"devices", "rename", "127.0.0.9", "Back gate"},
         0,
         "Modifying Device succeeded. ID 2 \"Back gate\" 127.0.0.9 0C1105000003\n"},
        {{"devices", "list", "--search", "GATE"},
         0,
         "ID  Name       IP         MAC           Model  Firmware  State     Pending\n"
         "2   Back gate  127.0.0.9  0C1105000003         20.1.3    off-line\n"},
        {{"devices", "list", "--search", "l_bby"},
         0,
         "ID  Name   IP         MAC           Model  Firmware  State     Pending\n"
         "1   Lobby  127.0.0.2  0C1105000002                   off-line\n"},
        {{"cards", "import", "Lobby", csv},
         0,
         "Importing succeeded. 3 cards from <dir>/in.csv for ID 1 \"Lobby\" 127.0.0.2 "
         "0C1105000002.\n"},
        {{"cards", "import", "Back gate", xml},
         0,
         "Importing succeeded. 1 cards from <dir>/in.xml for ID 2 \"Back gate\" 127.0.0.9 "
         "0C1105000003.\n"},
        {{"cards", "add", "Lobby", "Anna", "c003", "--doors", "13", "--days", "Mon,Fri", "--until",
          "2099-01-01T00:00"},
         0,
         "Adding Rfcard succeeded.\n"},
        {{"cards", "modify", "Lobby", "C003", "--name", "Anna Berg", "--end", "18:00"},
         0,
         "Modifying Rfcard succeeded.\n"},
        {{"cards", "modify", "Lobby", "NOSUCH", "--name", "X"}, 2, ""},
        {{"cards", "list", "Lobby"},
         0,
         "ID  Name                   Code  Doors  Days                      Start  End    Relay  "
         "Tags     Frequency\n"
         "1   Ærø                    C001  3      Tue,Wed,Thur,Fri,Sat,Sun  06:00  22:00  1      "
         "allowed  1\n"
         "2   Quote \"Q\", back\\slash  C002  13     all                       00:00  23:59  1     "
         " allowed  1\n"
         "4   Anna Berg              C003  13     Mon,Fri                   00:00  18:00  1      "
         "allowed  1\n"},
        {{"cards", "export", "Lobby", exported},
         0,
         "Exporting succeeded. 3 cards of ID 1 \"Lobby\" 127.0.0.2 0C1105000002 to "
         "<dir>/out.csv.\n"},
        {{"cards", "copy", "Lobby", "Back gate"},
         0,
         "Copying succeeded. 3 cards from ID 1 \"Lobby\" 127.0.0.2 0C1105000002 to ID 2 \"Back "
         "gate\" 127.0.0.9 0C1105000003.\n"},
        {{"cards", "list", "Back gate"},
         0,
         "ID  Name                   Code  Doors  Days                      Start  End    Relay  "
         "Tags     Frequency\n"
         "3   Σοφία                  X001  1      Mon,Tue,Wed,Thur,Fri      00:00  23:59  1      "
         "allowed  1\n"
         "5   Ærø                    C001  3      Tue,Wed,Thur,Fri,Sat,Sun  06:00  22:00  1      "
         "allowed  1\n"
         "6   Quote \"Q\", back\\slash  C002  13     all                       00:00  23:59  1     "
         " allowed  1\n"
         "7   Anna Berg              C003  13     Mon,Fri                   00:00  18:00  1      "
         "allowed  1\n"},
        {{"cards", "remove", "Back gate", "C002", "x001"}, 0, "Removed 2 of 2 cards.\n"},
        {{"cards", "find", "σοφία"},
         0,
         "Device ID  Device  IP  MAC  ID  Name  Code  Doors  Days  Start  End  Relay  Tags  "
         "Frequency  Until\n"},
        {{"devices", "remove", "Lobby"},
         0,
         "Removed ID 1 \"Lobby\" 127.0.0.2 0C1105000002 and its 3 cards.\n"},
        {{"devices", "list"},
         0,
         "ID  Name       IP         MAC           Model  Firmware  State     Pending\n"
         "2   Back gate  127.0.0.9  0C1105000003         20.1.3    off-line  yes\n"},
        {{"cards", "find", "anna"},
         0,
         "Device ID  Device     IP         MAC           ID  Name       Code  Doors  Days     "
         "Start  End    Relay  Tags     Frequency  Until\n"
         "2          Back gate  127.0.0.9  0C1105000003  7   Anna Berg  C003  13     Mon,Fri  "
         "00:00  18:00  1      allowed  1\n"},
        {{"history", "--device", "Back gate", "--format", "csv"},
         0,
         "Entry,Time,User,Host,Program,Version,Operation,Kind,Device ID,Code,Before,After\n"
         "10,<time>,<user>,<host>,kestrovane-cli,<version>,cards "
         "remove,card,2,X001,\"[3,\"\"Σοφία\"\",\"\"X001\"\",\"\"1\"\",1,1,1,1,1,0,0,\"\"00:00\"\","
         "\"\"23:59\"\",1,0,1,\"\"2;\"\"]\",\n"
         "10,<time>,<user>,<host>,kestrovane-cli,<version>,cards remove,card,2,C002,\"[6,\"\"Quote "
         "\\\"\"Q\\\"\", "
         "back\\\\slash\"\",\"\"C002\"\",\"\"13\"\",1,1,1,1,1,1,1,\"\"00:00\"\",\"\"23:59\"\",1,0,"
         "1,\"\"2;\"\"]\",\n"
         "9,<time>,<user>,<host>,kestrovane-cli,<version>,cards copy,card,2,C003,,\"[7,\"\"Anna "
         "Berg\"\",\"\"C003\"\",\"\"13\"\",1,0,0,0,1,0,0,\"\"00:00\"\",\"\"18:00\"\",1,0,1,\"\"2;"
         "\"\"]\"\n"
         "9,<time>,<user>,<host>,kestrovane-cli,<version>,cards copy,card,2,C002,,\"[6,\"\"Quote "
         "\\\"\"Q\\\"\", "
         "back\\\\slash\"\",\"\"C002\"\",\"\"13\"\",1,1,1,1,1,1,1,\"\"00:00\"\",\"\"23:59\"\",1,0,"
         "1,\"\"2;\"\"]\"\n"
         "9,<time>,<user>,<host>,kestrovane-cli,<version>,cards "
         "copy,card,2,C001,,\"[5,\"\"Ærø\"\",\"\"C001\"\",\"\"3\"\",0,1,1,1,1,1,1,\"\"06:00\"\","
         "\"\"22:00\"\",1,0,1,\"\"2;\"\"]\"\n"
         "6,<time>,<user>,<host>,kestrovane-cli,<version>,cards "
         "import,card,2,X001,,\"[3,\"\"Σοφία\"\",\"\"X001\"\",\"\"1\"\",1,1,1,1,1,0,0,\"\"00:"
         "00\"\",\"\"23:59\"\",1,0,1,\"\"2;\"\"]\"\n"
         "4,<time>,<user>,<host>,kestrovane-cli,<version>,devices "
         "rename,device,2,,\"[2,0,\"\"\"\",\"\"127.0.0.9\"\",\"\"0C1105000003\"\",\"\"Gate\"\","
         "\"\"20.1.3\"\"]\",\"[2,0,\"\"\"\",\"\"127.0.0.9\"\",\"\"0C1105000003\"\",\"\"Back "
         "gate\"\",\"\"20.1.3\"\"]\"\n"
         "3,<time>,<user>,<host>,kestrovane-cli,<version>,devices "
         "modify,device,2,,\"[2,0,\"\"\"\",\"\"127.0.0.3\"\",\"\"0C1105000003\"\",\"\"Gate\"\","
         "\"\"20.1.2\"\"]\",\"[2,0,\"\"\"\",\"\"127.0.0.9\"\",\"\"0C1105000003\"\",\"\"Gate\"\","
         "\"\"20.1.3\"\"]\"\n"
         "2,<time>,<user>,<host>,kestrovane-cli,<version>,devices "
         "add,device,2,,,\"[2,0,\"\"\"\",\"\"127.0.0.3\"\",\"\"0C1105000003\"\",\"\"Gate\"\","
         "\"\"20.1.2\"\"]\"\n"},
    });
    // The script compares only standard output, so the file that export wrote is checked here:
    // CRLF line ends, all seven weekday columns, the cards in Lobby's list order, and the quoted
    // name in CSV quoting with its backslash kept as it is.
    QFile out(exported);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray exportedText = out.readAll();
    EXPECT_EQ(
        exportedText.toStdString(),
        std::string("Name,Code,DoorNum,Mon,Tue,Wed,Thur,Fri,Sat,Sun,TimeStart,TimeEnd,DoorWebRelay,"
                    "Tags,Frequency\r\n"
                    "Ærø,C001,3,0,1,1,1,1,1,1,06:00,22:00,1,0,1\r\n"
                    "\"Quote \"\"Q\"\", back\\slash\",C002,13,1,1,1,1,1,1,1,00:00,23:59,1,0,1\r\n"
                    "Anna Berg,C003,13,1,0,0,0,1,0,0,00:00,18:00,1,0,1\r\n"));
}

// Cards are pulled from and pushed to simulated devices, and their authentication is checked:
// Lobby and Gate accept the stored credentials, Attic refuses them with HTTP 401. A batch in which
// a device fails exits 3 but still reports the others, and Attic gets no cards. Pull leaves
// Pending empty; the later add on Lobby and revoke on Gate mark both pending, push --pending sends
// to just those two (3 and 0 cards) and clears the marks, and diff then finds each the same.
TEST_P(StoreConformance, DevicesPulledPushedAndChecked)
{
    // Lobby behind Basic, Gate behind Digest authentication; Attic knows
    // another password than the stored one.
    WriteFile(QStringLiteral("lobby.xml"),
              CardList({"Name=\"Anna Visitor\" Code=\"0A1B2C\" DoorNum=\"1\" Sat=\"1\" Sun=\"1\" "
                        "TimeStart=\"00:00\" TimeEnd=\"23:59\"",
                        "Name=\"Łukasz Nowak\" Code=\"77AA01\" DoorNum=\"12\" Sat=\"0\" Sun=\"0\" "
                        "TimeStart=\"07:00\" TimeEnd=\"19:00\""}));
    // Gate's one card has Sat 1 and Sun 0, so after the pull it lists as Mon to Sat.
    WriteFile(QStringLiteral("gate.xml"),
              CardList({"Name=\"Ærø Hansen\" Code=\"0D0E0F\" DoorNum=\"2\" Sat=\"1\" Sun=\"0\" "
                        "TimeStart=\"06:00\" TimeEnd=\"22:00\""}));
    // Attic's card is never stored, because its pull is refused.
    WriteFile(QStringLiteral("attic.xml"),
              CardList({"Name=\"Nobody\" Code=\"999999\" DoorNum=\"1\" Sat=\"1\" Sun=\"1\" "
                        "TimeStart=\"00:00\" TimeEnd=\"23:59\""}));
    // One simulator line per device, with MAC and IP matching the devices added below; Attic's
    // password differs from the one the settings command stores, which is why it refuses.
    StartDevices("mac=0C1105000002 ip=127.0.0.2 firmware=20.1.2 cards=<dir>/lobby.xml auth=basic "
                 "user=admin password=secret\n"
                 "mac=0C1105000003 ip=127.0.0.3 firmware=20.1.2 cards=<dir>/gate.xml auth=digest "
                 "user=admin password=secret\n"
                 "mac=0C1105000004 ip=127.0.0.4 firmware=20.1.2 cards=<dir>/attic.xml auth=basic "
                 "user=admin password=other\n");
    // The devices are added first, because the auth settings below name Gate.
    RunScript({
        {{"devices", "add", "Lobby", "127.0.0.2", "0C1105000002"},
         0,
         "Adding Device succeeded. ID 1 \"Lobby\" 127.0.0.2 0C1105000002\n"},
        {{"devices", "add", "Gate", "127.0.0.3", "0C1105000003"},
         0,
         "Adding Device succeeded. ID 2 \"Gate\" 127.0.0.3 0C1105000003\n"},
        {{"devices", "add", "Attic", "127.0.0.4", "0C1105000004"},
         0,
         "Adding Device succeeded. ID 3 \"Attic\" 127.0.0.4 0C1105000004\n"},
    });
    // This runs outside RunScript because the password goes in on standard input, which RunScript
    // does not supply; only its exit status is checked. The store-wide setting gives the user and
    // password the devices are checked and pulled with.
    const CliResult basic = RunCli(dir.Path(),
                                   StoreArgs() + QStringList{"settings", "auth", "--mode", "basic",
                                                             "--user", "admin", "--password-stdin"},
                                   "secret\n");
    ASSERT_EQ(basic.exitCode, 0) << basic.err.toStdString();
    // Switches only Gate to digest. Gate still accepts afterwards, so the user and password stored
    // just before stay in use for it.
    const CliResult digest =
        RunCli(dir.Path(), StoreArgs() + QStringList{"settings", "auth", "--device", "Gate",
                                                     "--mode", "digest"});
    ASSERT_EQ(digest.exitCode, 0) << digest.err.toStdString();
    // The settings commands and the check, pull, push and diff runs leave no history entries of
    // their own except the pulls: the seven entries are the three device adds, one pull entry per
    // device that returned cards (4 for Lobby's two, 5 for Gate's one), the add of Zoë and the
    // revoke. --jobs comes before the command, as an option of the program rather than of pull.
    RunScript({
        {{"devices", "check", "--all"},
         3,
         "ID  Name   IP         Result                           HTTP  Time\n"
         "1   Lobby  127.0.0.2  reachable, credentials accepted  200   <ms>\n"
         "2   Gate   127.0.0.3  reachable, credentials accepted  200   <ms>\n"
         "3   Attic  127.0.0.4  reachable, credentials refused   401   <ms>\n"
         "3 devices: 2 accepted the credentials, 1 did not\n"},
        {{"--jobs", "1", "pull", "Lobby", "Gate"},
         0,
         "ID  Name   IP         Result               HTTP  Cards\n"
         "1   Lobby  127.0.0.2  Updating Succeeded.  200   2\n"
         "2   Gate   127.0.0.3  Updating Succeeded.  200   1\n"
         "2 devices: 2 done, 0 failed, 3 cards stored\n"},
        {{"pull", "Attic"},
         3,
         "ID  Name   IP         Result                  HTTP  Cards\n"
         "3   Attic  127.0.0.4  Authentication failed.  401   0\n"
         "1 devices: 0 done, 1 failed, 0 cards stored\n"},
        {{"cards", "list", "Lobby"},
         0,
         "ID  Name          Code    Doors  Days                  Start  End    Relay  Tags     "
         "Frequency\n"
         "1   Anna Visitor  0A1B2C  1      all                   00:00  23:59  1      allowed  1\n"
         "2   Łukasz Nowak  77AA01  12     Mon,Tue,Wed,Thur,Fri  07:00  19:00  1      allowed  "
         "1\n"},
        {{"cards", "list", "Gate"},
         0,
         "ID  Name        Code    Doors  Days                      Start  End    Relay  Tags     "
         "Frequency\n"
         "3   Ærø Hansen  0D0E0F  2      Mon,Tue,Wed,Thur,Fri,Sat  06:00  22:00  1      allowed  "
         "1\n"},
        {{"cards", "list", "Attic"},
         0,
         "ID  Name  Code  Doors  Days  Start  End  Relay  Tags  Frequency\n"},
        {{"devices", "list"},
         0,
         "ID  Name   IP         MAC           Model  Firmware  State     Pending\n"
         "1   Lobby  127.0.0.2  0C1105000002                   off-line\n"
         "2   Gate   127.0.0.3  0C1105000003                   off-line\n"
         "3   Attic  127.0.0.4  0C1105000004                   off-line\n"},
        {{"cards", "find", "ærø"},
         0,
         "Device ID  Device  IP         MAC           ID  Name        Code    Doors  Days          "
         "            Start  End    Relay  Tags     Frequency  Until\n"
         "2          Gate    127.0.0.3  0C1105000003  3   Ærø Hansen  0D0E0F  2      "
         "Mon,Tue,Wed,Thur,Fri,Sat  06:00  22:00  1      allowed  1\n"},
        {{"cards", "add", "Lobby", "Zoë", "5a5a5a"}, 0, "Adding Rfcard succeeded.\n"},
        {{"cards", "revoke", "0D0E0F", "--all"},
         0,
         "Deleting card succeeded. 1 cards on 1 devices.\n"},
        {{"devices", "list"},
         0,
         "ID  Name   IP         MAC           Model  Firmware  State     Pending\n"
         "1   Lobby  127.0.0.2  0C1105000002                   off-line  yes\n"
         "2   Gate   127.0.0.3  0C1105000003                   off-line  yes\n"
         "3   Attic  127.0.0.4  0C1105000004                   off-line\n"},
        {{"push", "--pending"},
         0,
         "ID  Name   IP         Result               HTTP  Cards\n"
         "1   Lobby  127.0.0.2  Updating Succeeded.  200   3\n"
         "2   Gate   127.0.0.3  Updating Succeeded.  200   0\n"
         "2 devices: 2 done, 0 failed, 3 cards sent\n"},
        {{"devices", "list"},
         0,
         "ID  Name   IP         MAC           Model  Firmware  State     Pending\n"
         "1   Lobby  127.0.0.2  0C1105000002                   off-line\n"
         "2   Gate   127.0.0.3  0C1105000003                   off-line\n"
         "3   Attic  127.0.0.4  0C1105000004                   off-line\n"},
        {{"diff", "--all"},
         3,
         "ID 1 \"Lobby\" 127.0.0.2 0C1105000002: the same 3 cards\n"
         "ID 2 \"Gate\" 127.0.0.3 0C1105000003: the same 0 cards\n"
         "ID  Name   IP         Result                  HTTP  Cards\n"
         "1   Lobby  127.0.0.2  Updating Succeeded.     200   3\n"
         "2   Gate   127.0.0.3  Updating Succeeded.     200   0\n"
         "3   Attic  127.0.0.4  Authentication failed.  401   0\n"
         "3 devices: 2 done, 1 failed, 3 cards compared\n"},
        {{"history", "--format", "csv"},
         0,
         "Entry,Time,User,Host,Program,Version,Operation,Kind,Device ID,Code,Before,After\n"
         "7,<time>,<user>,<host>,kestrovane-cli,<version>,cards revoke,card,2,0D0E0F,\"[3,\"\"Ærø "
         "Hansen\"\",\"\"0D0E0F\"\",\"\"2\"\",1,1,1,1,1,1,0,\"\"06:00\"\",\"\"22:00\"\",1,0,1,"
         "\"\"2;\"\"]\",\n"
         "6,<time>,<user>,<host>,kestrovane-cli,<version>,cards "
         "add,card,1,5A5A5A,,\"[4,\"\"Zoë\"\",\"\"5A5A5A\"\",\"\"1\"\",1,1,1,1,1,1,1,\"\"00:00\"\","
         "\"\"23:59\"\",1,0,1,\"\"1;\"\"]\"\n"
         "5,<time>,<user>,<host>,kestrovane-cli,<version>,pull,card,2,0D0E0F,,\"[3,\"\"Ærø "
         "Hansen\"\",\"\"0D0E0F\"\",\"\"2\"\",1,1,1,1,1,1,0,\"\"06:00\"\",\"\"22:00\"\",1,0,1,"
         "\"\"2;\"\"]\"\n"
         "4,<time>,<user>,<host>,kestrovane-cli,<version>,pull,card,1,77AA01,,\"[2,\"\"Łukasz "
         "Nowak\"\",\"\"77AA01\"\",\"\"12\"\",1,1,1,1,1,0,0,\"\"07:00\"\",\"\"19:00\"\",1,0,1,"
         "\"\"1;\"\"]\"\n"
         "4,<time>,<user>,<host>,kestrovane-cli,<version>,pull,card,1,0A1B2C,,\"[1,\"\"Anna "
         "Visitor\"\",\"\"0A1B2C\"\",\"\"1\"\",1,1,1,1,1,1,1,\"\"00:00\"\",\"\"23:59\"\",1,0,1,"
         "\"\"1;\"\"]\"\n"
         "3,<time>,<user>,<host>,kestrovane-cli,<version>,devices "
         "add,device,3,,,\"[3,0,\"\"\"\",\"\"127.0.0.4\"\",\"\"0C1105000004\"\",\"\"Attic\"\","
         "\"\"\"\"]\"\n"
         "2,<time>,<user>,<host>,kestrovane-cli,<version>,devices "
         "add,device,2,,,\"[2,0,\"\"\"\",\"\"127.0.0.3\"\",\"\"0C1105000003\"\",\"\"Gate\"\","
         "\"\"\"\"]\"\n"
         "1,<time>,<user>,<host>,kestrovane-cli,<version>,devices "
         "add,device,1,,,\"[1,0,\"\"\"\",\"\"127.0.0.2\"\",\"\"0C1105000002\"\",\"\"Lobby\"\","
         "\"\"\"\"]\"\n"},
    });
}

// TEST_P tests run only for the parameters the suite is instantiated with; this macro is that
// instantiation, so each script above runs once per store it provides.
KV_ON_EVERY_BACKEND(StoreConformance);
