#include "base/CommControl.h"
#include "base/Log.h"
#include "base/LogBatch.h"
#include "base/LogPacket.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

QByteArray Utf16Le(const QString& s)
{
    QByteArray out;
    for (QChar c : s) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

// Whether a UDP socket of this network namespace is bound to 127.0.0.1:port.
bool LoopbackUdpPortBound(int port)
{
    QFile table(QStringLiteral("/proc/net/udp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray local =
        "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    return table.readAll().contains(": " + local + " ");
}

} // namespace

TEST(LogChannel, ErrorDatagramByteForByte)
{
    LogCapture capture;
    LogError(QStringLiteral("SendTcpMsg failed."));
    const auto raw = capture.NextRaw();
    ASSERT_TRUE(raw);
    ASSERT_EQ(raw->size(), 72);
    QByteArray want("\xBE\xBF\x03\x00", 4);
    want += Utf16Le(QStringLiteral("Kestrovane")) + QByteArray(12, '\0');
    want += Utf16Le(QStringLiteral("SendTcpMsg failed."));
    EXPECT_EQ(raw->toHex().toStdString(), want.toHex().toStdString());
}

TEST(LogChannel, LevelsLengthsAndTrace)
{
    LogCapture capture;
    LogInfo(QStringLiteral("RECV TCP %d bytes."), 52);
    auto raw = capture.NextRaw();
    ASSERT_TRUE(raw);
    auto packet = LogPacket::Decode(*raw);
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->level, 6);
    EXPECT_EQ(packet->tag, QStringLiteral("Kestrovane"));
    EXPECT_EQ(packet->text, QStringLiteral("RECV TCP 52 bytes."));

    LogTrace(QStringLiteral("never sent %d"), 1);
    EXPECT_FALSE(capture.NextRaw(200));

    struct {
        int units;
        int bytes;
    } lengths[] = {{600, 36}, {512, 36}, {511, 36 + 2 * 511}, {0, 36}};
    for (const auto& l : lengths) {
        LogInfo(QString(l.units, QLatin1Char('x')));
        raw = capture.NextRaw();
        ASSERT_TRUE(raw);
        EXPECT_EQ(raw->size(), l.bytes) << l.units << " units";
    }
}

TEST(LogChannel, BindsTheFirstFreeLogPortAndFallsBackPastTheRange)
{
    LogCapture capture; // opens the process's channel
    const int port = CCommControl::GetInstance()->Channel().LocalPort();
    EXPECT_GE(port, 122);
    EXPECT_LE(port, 137);

    // A second channel takes the next port of the range.
    CCommUdp second;
    ASSERT_EQ(second.Open(), 0);
    EXPECT_EQ(second.LocalPort(), port + 1);
    EXPECT_EQ(second.Close(), 0);
    EXPECT_EQ(second.Send("x", 1), -1) << "a closed channel sends nothing";
}

TEST(LogChannel, DecoderRefusesWhatIsNotALogPacket)
{
    EXPECT_FALSE(LogPacket::Decode(QByteArray("hello")));
    EXPECT_FALSE(LogPacket::Decode(QByteArray(40, '\0')));
    QByteArray odd = LogPacket::Build(6, QStringLiteral("abc"));
    odd.append('\x01');
    EXPECT_FALSE(LogPacket::Decode(odd));
}

TEST(LogView, PrintsOneLinePerDatagramAndSurvivesGarbage)
{
    QProcess viewer;
    viewer.start(QStringLiteral(KV_LOGVIEW), {QStringLiteral("--port"), QStringLiteral("40106")});
    ASSERT_TRUE(viewer.waitForStarted());
    // Datagrams sent before the viewer binds are lost: wait for its socket.
    while (!LoopbackUdpPortBound(40106))
        ASSERT_FALSE(viewer.waitForFinished(10)) << viewer.readAllStandardError().toStdString();

    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(40106);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto send = [&](const QByteArray& d) {
        sendto(fd, d.constData(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    };
    send(LogPacket::Build(6, QStringLiteral("first line")));
    send(QByteArray("\x00\x01garbage", 9));
    send(LogPacket::Build(3, QStringLiteral("SendTcpMsg failed.")));
    ::close(fd);

    QByteArray out;
    for (int i = 0; i < 50 && out.count('\n') < 3; ++i) {
        viewer.waitForReadyRead(100);
        out += viewer.readAllStandardOutput();
    }
    viewer.kill();
    viewer.waitForFinished();
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3) << out.toStdString();
    const QRegularExpression stamp(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )"));
    EXPECT_TRUE(stamp.match(QString::fromUtf8(lines[0])).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith("INFO  first line"));
    EXPECT_TRUE(lines[1].contains("not a log packet"));
    EXPECT_TRUE(lines[2].endsWith("ERROR SendTcpMsg failed."));
}

// A thread that logs a line per device of a burst holds its lines in a batch:
// they go out in order, in bulk when many have gathered and the rest when the
// batch ends, while another thread's lines are not held.
TEST(LogChannel, LinesHeldInABatchGoOutInOrder)
{
    LogCapture capture;
    constexpr int kLines = int(CLogBatch::kMaxHeld) + 10;
    QStringList want;
    for (int i = 0; i < kLines; ++i)
        want << QStringLiteral("RECV TCP %1 bytes.").arg(i);
    {
        CLogBatch batch;
        for (int i = 0; i < kLines; ++i)
            LogInfo(QStringLiteral("RECV TCP %d bytes."), i);
        std::thread([] { LogError(QStringLiteral("SendTcpMsg failed.")); }).join();
        const QStringList early = capture.Drain(200);
        ASSERT_EQ(early.size(), int(CLogBatch::kMaxHeld) + 1);
        EXPECT_EQ(early.mid(0, int(CLogBatch::kMaxHeld)), want.mid(0, int(CLogBatch::kMaxHeld)));
        EXPECT_EQ(early.last(), QStringLiteral("SendTcpMsg failed."));
    }
    EXPECT_EQ(capture.Drain(200), want.mid(int(CLogBatch::kMaxHeld)));
    LogInfo(QStringLiteral("after"));
    EXPECT_EQ(capture.Drain(200), QStringList{QStringLiteral("after")});
}

// Where no viewer listens, a batch stops after its first line; a viewer that
// starts listening gets every line from then on, the first one included
// although the kernel still holds the refusal of a line sent before it came.
TEST(LogChannel, LinesWhereNoViewerListensAndAfterOneStarts)
{
    CCommUdp channel;
    ASSERT_EQ(channel.Open(), 0);
    const std::vector<QByteArray> batch = {LogPacket::Build(6, QStringLiteral("one")),
                                           LogPacket::Build(6, QStringLiteral("two")),
                                           LogPacket::Build(6, QStringLiteral("three"))};
    const QByteArray single = LogPacket::Build(6, QStringLiteral("single"));

    EXPECT_EQ(channel.SendMany(batch), 1) << "nobody listens: only the first line went";
    EXPECT_EQ(channel.Send(single.constData(), int(single.size())), int(single.size()));
    {
        LogCapture viewer; // starts listening; the single line's refusal is still pending
        EXPECT_EQ(channel.Send(single.constData(), int(single.size())), int(single.size()));
        EXPECT_EQ(channel.SendMany(batch), 3);
        EXPECT_EQ(viewer.Drain(200), (QStringList{QStringLiteral("single"), QStringLiteral("one"),
                                                  QStringLiteral("two"), QStringLiteral("three")}));
    }
    // Gone again, with a refusal pending from nothing: the next batch still
    // reaches a viewer that is back.
    EXPECT_EQ(channel.SendMany(batch), 1);
    EXPECT_EQ(channel.Send(single.constData(), int(single.size())), int(single.size()));
    LogCapture back;
    EXPECT_EQ(channel.SendMany(batch), 3);
    EXPECT_EQ(back.Drain(200).size(), 3);
}

// A channel opened while loopback is not up yet (a program started early in a
// fresh network) logs once it comes up: single lines and batches.
TEST(LogChannel, OpenedBeforeLoopbackIsUpSendsOnceItIs)
{
    const pid_t child = fork();
    if (child == 0) {
        // A network of its own whose loopback has never been up.
        if (unshare(CLONE_NEWNET) != 0)
            _exit(2);
        CCommUdp channel;
        if (channel.Open() != 0 || std::system("ip link set lo up") != 0)
            _exit(3);
        const int viewer = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(CCommUdp::kViewerPort);
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(viewer, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0)
            _exit(4);
        const QByteArray single = LogPacket::Build(6, QStringLiteral("single"));
        if (channel.Send(single.constData(), int(single.size())) != int(single.size()) ||
            channel.SendMany({LogPacket::Build(6, QStringLiteral("one")),
                              LogPacket::Build(6, QStringLiteral("two"))}) != 2)
            _exit(5);
        QStringList got;
        char buffer[2048];
        pollfd wait{viewer, POLLIN, 0};
        while (got.size() < 3 && poll(&wait, 1, 2000) == 1) {
            const ssize_t n = recv(viewer, buffer, sizeof buffer, 0);
            const auto packet = LogPacket::Decode(QByteArray(buffer, int(std::max<ssize_t>(n, 0))));
            got << (packet ? packet->text : QString());
        }
        _exit(got == QStringList{QStringLiteral("single"), QStringLiteral("one"),
                                 QStringLiteral("two")}
                  ? 0
                  : 6);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2 no network of its own, 3 no channel or loopback, "
                                         "4 no viewer socket, 5 a send failed, 6 lines missing";
}
