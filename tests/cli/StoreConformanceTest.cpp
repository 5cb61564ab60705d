// The same commands give the same output on the database file and on a
// server: one script of kestrovane-cli runs, each with its exit status and
// its output (times made uniform), run against each store.
#include "CliRun.h"
#include "store/HistorySource.h"
#include "support/StoreBackends.h"

#include <QRegularExpression>

namespace {

struct Step {
    QStringList args;
    int exitCode;
    const char* out; // standard output, times as <time>
};

class StoreConformance : public BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        if (OnServer())
            m_store = {QStringLiteral("--store"),
                       PgTestServer::Get().Url(QStringLiteral("kvtest"))};
    }

    void RunScript(const std::vector<Step>& steps)
    {
        for (const Step& step : steps) {
            const CliResult r = RunCli(dir.Path(), m_store + step.args);
            QString out = QString::fromUtf8(r.out);
            // Times of the run itself (now, the history's stamps) differ from run to run.
            // Who and where: this process's user and host, the program's version.
            out.replace(QStringLiteral(",%1,%2,kestrovane-cli,%3,")
                            .arg(CHistorySource::OsUser(), CHistorySource::Host(),
                                 CHistorySource::Version()),
                        QStringLiteral(",<user>,<host>,kestrovane-cli,<version>,"));
            out.replace(QRegularExpression(QStringLiteral(
                            "\\d{4}-\\d\\d-\\d\\d[T ]\\d\\d:\\d\\d:\\d\\d(\\.\\d+)?Z?")),
                        QStringLiteral("<time>"));
            EXPECT_EQ(r.exitCode, step.exitCode) << step.args.join(u' ').toStdString() << "\n"
                                                 << r.err.toStdString();
            EXPECT_EQ(out.toStdString(), std::string(step.out))
                << step.args.join(u' ').toStdString();
        }
    }

    QStringList m_store;
};

} // namespace

TEST_P(StoreConformance, SiteWideCardsFindGrantRevokeExpireAndPendingMarks)
{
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
         "6,<time>,<user>,<host>,kestrovane-cli,<version>,cards grant,card,2,77AA02,,\"[6,\"\"Zoë "
         "100%\"\",\"\"77AA02\"\",\"\"1\"\",1,1,1,1,1,1,1,\"\"00:00\"\",\"\"23:59\"\",1,0,1,\"\"2;"
         "\"\"]\"\n"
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
         "8,<time>,<user>,<host>,kestrovane-cli,<version>,cards expire,card,1,77AA02,\"[5,\"\"Zoë "
         "100%\"\",\"\"77AA02\"\",\"\"1\"\",1,1,1,1,1,1,1,\"\"00:00\"\",\"\"23:59\"\",1,0,1,\"\"1;"
         "\"\"]\",\n"
         "7,<time>,<user>,<host>,kestrovane-cli,<version>,cards revoke,card,1,0A1B2C,\"[1,\"\"Anna "
         "Visitor\"\",\"\"0A1B2C\"\",\"\"1\"\",1,1,1,1,1,1,1,\"\"00:00\"\",\"\"23:59\"\",1,0,1,"
         "\"\"1;\"\"]\",\n"
         "6,<time>,<user>,<host>,kestrovane-cli,<version>,cards grant,card,2,77AA02,,\"[6,\"\"Zoë "
         "100%\"\",\"\"77AA02\"\",\"\"1\"\",1,1,1,1,1,1,1,\"\"00:00\"\",\"\"23:59\"\",1,0,1,\"\"2;"
         "\"\"]\"\n"
         "6,<time>,<user>,<host>,kestrovane-cli,<version>,cards grant,card,1,77AA02,,\"[5,\"\"Zoë "
         "100%\"\",\"\"77AA02\"\",\"\"1\"\",1,1,1,1,1,1,1,\"\"00:00\"\",\"\"23:59\"\",1,0,1,\"\"1;"
         "\"\"]\"\n"
         "5,<time>,<user>,<host>,kestrovane-cli,<version>,cards "
         "grant,card,2,77AA01,,\"[4,\"\"Łukasz "
         "Nowak\"\",\"\"77AA01\"\",\"\"1\"\",1,1,1,1,1,1,1,\"\"00:00\"\",\"\"23:59\"\",1,0,1,\"\"2;"
         "\"\"]\"\n"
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

KV_ON_EVERY_BACKEND(StoreConformance);
