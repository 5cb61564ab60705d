// devices scan: the invitation from the command line, and its refusal while
// another process (the window) holds the device link.
#include "CliRun.h"
#include "support/TestProgramDir.h"

#include <QJsonArray>
#include <QJsonObject>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

TEST(CliScan, ListsStoredAndNewDevicesThatAnswer)
{
    TestProgramDir dir;
    QProcess devsim;
    devsim.start(QStringLiteral(KV_DEVSIM), {"--count", "3", "--first-ip", "127.0.1.1",
                                             "--first-mac", "0C1105000001", "--http", "off"});
    ASSERT_TRUE(devsim.waitForReadyRead(10000)) << devsim.readAllStandardError().toStdString();
    ASSERT_TRUE(devsim.readLine().startsWith("ready 3"));
    ASSERT_EQ(RunCli(dir.Path(), {"devices", "add", "Known", "127.0.9.9", "0C1105000002"}).exitCode,
              0);

    const QJsonArray found = RunCliJson(dir.Path(), {"devices", "scan", "--wait", "3"}).array();
    QStringList seen;
    for (const QJsonValue& v : found) {
        const QJsonObject d = v.toObject();
        seen << QStringLiteral("%1 %2 %3 %4")
                    .arg(d["stored"].toBool() ? "stored" : "new", d["name"].toString(),
                         d["ip"].toString(), d["mac"].toString());
    }
    seen.sort();
    // The stored device's IP is brought up to date from its report, as in the window.
    EXPECT_EQ(seen, (QStringList{"new  127.0.1.1 0C1105000001", "new  127.0.1.3 0C1105000003",
                                 "stored Known 127.0.1.2 0C1105000002"}));
    devsim.terminate();
    devsim.waitForFinished(5000);
}

TEST(CliScan, RefusesPlainlyWhileAnotherProcessHoldsTheLink)
{
    TestProgramDir dir;
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1; // as the window's server: an earlier run's connections may linger
    setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(8501);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(holder, 4), 0);

    const CliResult r = RunCli(dir.Path(), {"devices", "scan", "--wait", "1"});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_TRUE(r.err.contains("another process holds the device link's port 8501"))
        << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());

    // The holder still takes connections: nothing was taken from it.
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const int accepted = accept(holder, nullptr, nullptr);
    EXPECT_GE(accepted, 0);
    for (int fd : {accepted, client, holder})
        ::close(fd);
}
