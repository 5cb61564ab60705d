// The program as a script or a service manager starts it: a fixed resource
// that cannot be had gives its message and a failure status, never 0.
#include "support/TestProgramDir.h"

#include <QFile>
#include <QProcess>
#include <arpa/inet.h>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct Started {
    int exitCode = -1;
    QString err;
};

Started StartWindow(const QString& dir)
{
    QProcess window;
    window.start(QStringLiteral(KV_WINDOW), {QStringLiteral("--dir"), dir});
    // One that did start would run until closed: the wait ends it.
    if (!window.waitForFinished(20000)) {
        window.kill();
        window.waitForFinished(5000);
        return {};
    }
    return {window.exitStatus() == QProcess::NormalExit ? window.exitCode() : -1,
            QString::fromLocal8Bit(window.readAllStandardError())};
}

int Hold(int type, int port)
{
    const int fd = socket(AF_INET, type, 0);
    // A connection of an earlier test in the same namespace may still be in
    // TIME_WAIT on the TCP port; a listening holder keeps it from the program
    // all the same. (On UDP the option would let the program share the port.)
    const int on = 1;
    if (type == SOCK_STREAM)
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    if (type == SOCK_STREAM)
        listen(fd, 1);
    return fd;
}

} // namespace

TEST(Startup, AResourceThatCannotBeHadGivesItsMessageAndStatus1)
{
    struct Case {
        const char* what;
        std::function<int(const TestProgramDir&)> spoil; // a descriptor to close afterwards, or -1
        const char* message;
    };
    const Case cases[] = {
        {"database missing",
         [](const TestProgramDir& dir) {
             EXPECT_TRUE(QFile::remove(dir.DbPath()));
             return -1;
         },
         "/DB/Kestrovane.db is missing."},
        {"store server unreachable",
         [](const TestProgramDir& dir) {
             QFile settings(dir.File(QStringLiteral("config/Setting.ini")));
             EXPECT_TRUE(settings.open(QIODevice::Append));
             settings.write("\n[Store]\nURL=postgresql:///kv?host=/nonexistent-socket-dir\n");
             return -1;
         },
         "The store server cannot be reached: "},
        {"port 8501 taken", [](const TestProgramDir&) { return Hold(SOCK_STREAM, 8501); },
         "TCP port 8501, where the door phones connect, cannot be opened"},
        {"port 8500 taken", [](const TestProgramDir&) { return Hold(SOCK_DGRAM, 8500); },
         "UDP port 8500, where the invitations leave, cannot be opened"},
    };
    for (const Case& c : cases) {
        TestProgramDir dir;
        const int held = c.spoil(dir);
        const Started r = StartWindow(dir.Path());
        EXPECT_EQ(r.exitCode, 1) << c.what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.message)))
            << c.what << ": " << r.err.toStdString();
        if (held >= 0)
            ::close(held);
    }
}
