// 5,000 connections that connect and send nothing, held open during an
// invitation: the stored devices still read on-line within the cycle, and once
// the idle connections go, the program's descriptors return to their count.
#include "Logic/Control.h"
#include "Logic/DeviceControl.h"
#include "Logic/DeviceLink.h"
#include "Logic/StreamSocket.h"
#include "SimDeviceConfig.h"
#include "store/DbAccess.h"
#include "support/ProcessFigures.h"
#include "support/StoreLists.h"
#include "support/TestProgramDir.h"

#include <QDir>
#include <QProcess>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Every one of these silent connections must open; the test asserts that the flood made exactly
// this many.
constexpr int kIdle = 5000;
constexpr int kDevices = 20;
constexpr int kCycleMs = 10000;

// Polls `pred` every 5 ms until `ms` has passed, then checks one last time, so a condition that
// turns true right at the deadline still counts. For example, `ms` = 10000 gives 2000 polls plus
// the final check.
template <class Pred> bool WaitUntil(Pred pred, int ms)
{
    for (int waited = 0; waited < ms; waited += 5) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
}

// Counts stored devices in state 1, which the test reads as on-line.
int Online()
{
    return CDbAccess::GetInstance()->CountDevicesByState(1, QString());
}

// A process of its own that holds `count` silent connections to the server
// until the pipe it waits on closes; its descriptors are not the program's.
class IdleFlood {
public:
    // Uses two pipes. The child writes its connection count on `ready`, then blocks reading `hold`
    // until the parent closes the write end. If either pipe fails, `m_made` stays 0 and the
    // assertion on `Made()` fails.
    explicit IdleFlood(int count)
    {
        int ready[2], hold[2];
        if (pipe(ready) != 0 || pipe(hold) != 0)
            return;
        m_child = fork();
        if (m_child == 0) {
            close(ready[0]);
            close(hold[1]);
            // Raises the soft descriptor limit to the hard one, so that a few thousand sockets fit
            // in the child.
            rlimit limit{};
            getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = limit.rlim_max;
            setrlimit(RLIMIT_NOFILE, &limit);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(CStreamSocket::kPort);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // Stops at the first failed socket or connect, leaving `made` as the number actually
            // connected. The sockets are never closed and stay open until the child exits.
            int made = 0;
            for (; made < count; ++made) {
                const int fd = socket(AF_INET, SOCK_STREAM, 0);
                if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
                    break;
            }
            (void)!write(ready[1], &made, sizeof made);
            // Returns once the parent closes `m_hold`, which gives end of file.
            char byte;
            (void)!read(hold[0], &byte, 1);
            // Uses `_exit` so that no atexit handlers inherited from the test process run in the
            // child.
            _exit(0);
        }
        close(ready[1]);
        close(hold[0]);
        m_hold = hold[1];
        // Blocks until the child has connected all it could. A short read counts as no
        // connections.
        if (read(ready[0], &m_made, sizeof m_made) != sizeof m_made)
            m_made = 0;
        close(ready[0]);
    }
    ~IdleFlood() { Release(); }
    int Made() const { return m_made; }
    // Closing `m_hold` ends the child's wait, and `waitpid` reaps it, so its sockets are gone
    // before anything is counted. Both handles are reset to -1, so the destructor's second call
    // does nothing.
    void Release()
    {
        if (m_hold >= 0)
            close(m_hold);
        m_hold = -1;
        if (m_child > 0)
            waitpid(m_child, nullptr, 0);
        m_child = -1;
    }

private:
    pid_t m_child = -1;
    int m_hold = -1;
    int m_made = 0;
};

} // namespace

TEST(IdleConnections, DoNotKeepDevicesOffLineNorLeaveDescriptors)
{
    TestProgramDir dir;
    CControl* core = &CDeviceLink::GetDefault()->Control();
    ASSERT_EQ(CDeviceLink::GetDefault()->Init(), QString());
    SimDeviceConfig first;
    first.mac = QStringLiteral("0C1105600000");
    first.firmware = QStringLiteral("20.1.2");
    first.ip = QStringLiteral("127.0.5.1");
    for (const SimDeviceConfig& d : MakeSimDevices(kDevices, first)) {
        DeviceRecord r;
        r.MAC = d.mac;
        r.LocalName = QStringLiteral("Door ") + d.mac;
        ASSERT_EQ(CDbAccess::GetInstance()->InsertDevice(r), 0);
    }
    QProcess devsim;
    devsim.start(QStringLiteral(KV_DEVSIM),
                 {QStringLiteral("--count"), QString::number(kDevices),
                  QStringLiteral("--first-ip"), first.ip, QStringLiteral("--first-mac"), first.mac,
                  QStringLiteral("--firmware"), first.firmware, QStringLiteral("--http"),
                  QStringLiteral("off")});
    ASSERT_TRUE(devsim.waitForReadyRead(10000)) << devsim.readAllStandardError().toStdString();
    ASSERT_TRUE(devsim.readLine().startsWith("ready"));

    // A first cycle without the flood gives the descriptors of a settled link.
    CStreamSocket& server = CDeviceLink::GetDefault()->Device().StreamSocket();
    ASSERT_EQ(core->ProcessMulticastAddress(), 0);
    ASSERT_TRUE(WaitUntil([] { return Online() == kDevices; }, kCycleMs));
    ASSERT_TRUE(WaitUntil([&] { return server.ClientCount() == kDevices; }, kCycleMs));
    ASSERT_TRUE(core->WaitIdle(5000));
    // Takes the baseline after the link has settled and the control is idle; the final count must
    // equal it.
    const int descriptors = OpenDescriptors();

    // Clears the states so the devices the first cycle put on-line cannot satisfy the next wait.
    ASSERT_EQ(CDbAccess::GetInstance()->ResetDeviceStates(), 0);
    IdleFlood flood(kIdle);
    ASSERT_EQ(flood.Made(), kIdle);
    ASSERT_EQ(core->ProcessMulticastAddress(), 0);
    EXPECT_TRUE(WaitUntil([] { return Online() == kDevices; }, kCycleMs))
        << Online() << " on-line within the cycle";
    // Uses "at least" because the server's count includes the devices as well as the idle
    // connections.
    EXPECT_TRUE(WaitUntil([&] { return server.ClientCount() >= kIdle + kDevices; }, kCycleMs))
        << server.ClientCount() << " connections";

    flood.Release();
    EXPECT_TRUE(WaitUntil([&] { return server.ClientCount() == kDevices; }, kCycleMs))
        << server.ClientCount() << " connections";
    // Waits for the control to go idle first, so descriptors held by work still in flight do not
    // skew the comparison.
    ASSERT_TRUE(core->WaitIdle(5000));
    EXPECT_EQ(OpenDescriptors(), descriptors);

    devsim.terminate();
    devsim.waitForFinished(5000);
}
