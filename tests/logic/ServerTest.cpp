/*
 * Tests two things: the framer that cuts packets out of received byte stretches, and the
 * CStreamSocket server on a loopback port. The Server fixture installs handlers that record each
 * connection and packet under a mutex and signal a condition variable. It then starts Run on its
 * own thread; TearDown stops the server, joins the thread, and only then closes the device
 * sockets. Each test connects from its own 127.x source address so the server tells devices apart
 * by IP. Tests wait either on recorded events through WaitUntil or on ClientCount through
 * WaitClients.
 */
#include "Logic/MsgPacket.h"
#include "Logic/PacketFramer.h"
#include "Logic/StreamSocket.h"
#include "support/LogCapture.h"

#include <QByteArray>
#include <arpa/inet.h>
#include <condition_variable>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Writes a header of kPacketHeaderLength bytes holding the id and the body length, then appends
// the body. The framer hands back this whole byte string as the packet.
QByteArray Packet(int id, const QByteArray& body)
{
    QByteArray p(kPacketHeaderLength, '\0');
    WritePacketHeader(reinterpret_cast<uint8_t*>(p.data()), id, int(body.size()));
    return p + body;
}

// Runs the framer over a stretch as the server does: every packet, then what is kept.
struct Framed {
    std::vector<QByteArray> packets;
    QByteArray kept;
};

// Calls FramePacket on the rest of the stretch until it finds no packet. Each packet is copied out
// of msg's Data and Length, and pos advances by consumed. On the final call, keepFrom is relative
// to pos; a negative value means nothing is kept.
Framed Frame(const QByteArray& stretch)
{
    Framed out;
    // One SocketMsg is passed to every call, so each packet's bytes are copied out before the next
    // call.
    auto msg = std::make_unique<SocketMsg>();
    const auto* data = reinterpret_cast<const uint8_t*>(stretch.constData());
    int pos = 0;
    for (;;) {
        const FrameResult r = FramePacket(data + pos, int(stretch.size()) - pos, msg.get());
        if (!r.packet) {
            if (r.keepFrom >= 0)
                out.kept = stretch.mid(pos + r.keepFrom);
            return out;
        }
        out.packets.emplace_back(reinterpret_cast<const char*>(msg->Data), msg->Length);
        pos += r.consumed;
    }
}

} // namespace

TEST(Framer, CutsPacketsOutOfAStretch)
{
    const QByteArray a = Packet(0x102, "first body");
    const QByteArray b = Packet(0x1002, QByteArray(300, 'b'));
    const QByteArray oversized = QByteArray::fromHex("BCDE00000201000A0FF7"); // 10 + 4087 = 4097
    const QByteArray undersized = QByteArray::fromHex("BCDE00000201000000000000");
    struct Case {
        const char* name;
        QByteArray stretch;
        std::vector<QByteArray> packets;
        QByteArray kept;
    } cases[] = {
        {"two packets in one stretch", a + b, {a, b}, {}},
        {"first part of a packet", b.left(150), {}, b.left(150)},
        {"a header not yet whole", a + b.left(6), {a}, b.left(6)},
        {"a lone BC at the end", a + "\xBC", {a}, "\xBC"},
        {"garbage before the magic", "noise\xDE\xBC!" + a, {a}, {}},
        {"garbage only", "noise", {}, {}},
        {"a 4097-byte header, then a packet", oversized + "xx" + a, {a}, {}},
        {"a header shorter than itself, then a packet", undersized + a, {a}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Framed f = Frame(c.stretch);
        EXPECT_EQ(f.packets, c.packets);
        EXPECT_EQ(f.kept, c.kept);
    }
    // What was kept joins the next receive.
    EXPECT_EQ(Frame(b.left(150) + b.mid(150)).packets, std::vector<QByteArray>{b});
    EXPECT_EQ(Frame(QByteArray("\xBC") + a.mid(1)).packets, std::vector<QByteArray>{a});
}

namespace {

// A server on a free port, run on its own thread, that records what it hands on.
class Server : public ::testing::Test {
protected:
    // The handlers run on the server thread. Each one takes lock before touching the recorded
    // vectors and notifies changed, so WaitUntil wakes up. The packet handler copies the body
    // bytes and the UTF-16 peer address into owned Qt values.
    void SetUp() override
    {
        server.SetHandlers(
            [this](const QString& ip, int port) {
                std::lock_guard guard(lock);
                connected.emplace_back(ip, port);
                changed.notify_all();
            },
            [this](const SocketMsg& msg) {
                std::lock_guard guard(lock);
                packets.emplace_back(
                    QString::fromUtf16(msg.PeerIP),
                    QByteArray(reinterpret_cast<const char*>(msg.Data), msg.Length));
                changed.notify_all();
            });
        // Listen must succeed before Run starts. The server is constructed with 0, and tests read
        // the port actually bound through LocalPort.
        ASSERT_EQ(server.Listen(), 0);
        thread = std::thread([this] { server.Run(); });
    }
    void TearDown() override
    {
        // Stop comes before join so that Run can return. Device sockets are closed only after the
        // server thread has ended.
        server.Stop();
        thread.join();
        for (int fd : clients)
            ::close(fd);
    }

    // A device connecting from its own loopback address; returns its socket.
    int Connect(const char* from, int* localPort = nullptr)
    {
        // Binding to a chosen 127.x source with port 0 before connecting makes the server see that
        // address. getsockname then reads back the port the kernel picked.
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, from, &a.sin_addr);
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(server.LocalPort()));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        if (localPort)
            *localPort = ntohs(a.sin_port);
        clients.push_back(fd);
        return fd;
    }

    // wait_for checks pred under lock, the same lock the handlers take, so pred may read connected
    // and packets. It returns pred's result once it holds or when the 5-second default runs out.
    template <class Pred> bool WaitUntil(Pred pred, int ms = 5000)
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::milliseconds(ms), pred);
    }
    // A change in the client count fires no handler, so this polls ClientCount every 10 ms, 500
    // times, for about 5 seconds in all.
    bool WaitClients(int count)
    {
        for (int i = 0; i < 500; ++i) {
            if (server.ClientCount() == count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    static void Send(int fd, const QByteArray& bytes)
    {
        // MSG_NOSIGNAL makes a send on a closed connection return an error instead of raising
        // SIGPIPE.
        ASSERT_EQ(send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL), bytes.size());
    }
    static QByteArray Receive(int fd, int ms = 2000)
    {
        // Returns empty on timeout or poll error. Otherwise one recv of up to 8192 bytes is taken,
        // with a negative count clamped to 0 so left() gets a valid length.
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0)
            return QByteArray();
        QByteArray buffer(8192, '\0');
        const ssize_t n = recv(fd, buffer.data(), size_t(buffer.size()), 0);
        return buffer.left(int(std::max<ssize_t>(n, 0)));
    }

    CStreamSocket server{0};
    std::thread thread;
    std::vector<int> clients;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<QString, int>> connected;
    std::vector<std::pair<QString, QByteArray>> packets;
};

} // namespace

TEST_F(Server, TwoDevicesSplittingPacketsKeepTheirOwnCarryOver)
{
    const int a = Connect("127.0.0.2");
    const int b = Connect("127.0.0.3");
    ASSERT_TRUE(WaitUntil([&] { return connected.size() == 2; }));
    const QByteArray pa = Packet(0x102, QByteArray(700, 'a'));
    const QByteArray pb = Packet(0x102, QByteArray(900, 'b'));
    // Interleaved halves: a shared carry-over would mix the two streams.
    for (int half = 0; half < 2; ++half) {
        // Device a's first 350 bytes go first, then "noise" plus b's first 450 bytes. The 30 ms
        // pauses let the server take each piece in a separate receive, so the two streams' halves
        // alternate. Device b's leading noise must be dropped without touching a's stream.
        Send(a, half ? pa.mid(350) : pa.left(350));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        Send(b, half ? pb.mid(450) : "noise" + pb.left(450));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    // a's second half is sent before b's, so a's packet completes first. That is why packets[0] is
    // a's.
    ASSERT_TRUE(WaitUntil([&] { return packets.size() == 2; }));
    EXPECT_EQ(packets[0], std::make_pair(QStringLiteral("127.0.0.2"), pa));
    EXPECT_EQ(packets[1], std::make_pair(QStringLiteral("127.0.0.3"), pb));
}

TEST_F(Server, EndedConnectionIsClosedAndNeverSentToAgain)
{
    LogCapture log;
    int portA = 0;
    const int a = Connect("127.0.0.2", &portA);
    ASSERT_TRUE(WaitUntil([&] { return connected.size() == 1; }));
    EXPECT_EQ(connected[0], std::make_pair(QStringLiteral("127.0.0.2"), portA));
    // The log line must carry the same address and port that the connect handler reported.
    EXPECT_TRUE(log.WaitFor(QStringLiteral("127.0.0.2:%1 connected").arg(portA)));

    ::close(a);
    // Cleared so TearDown does not close a a second time, since its descriptor number may by then
    // belong to b.
    clients.clear();
    ASSERT_TRUE(WaitClients(0));

    // A new device is likely to get the same descriptor number.
    int portB = 0;
    const int b = Connect("127.0.0.3", &portB);
    ASSERT_TRUE(WaitClients(1));
    const QByteArray request = Packet(0x1002, "status?");
    const QString ipA = QStringLiteral("127.0.0.2");
    const QString ipB = QStringLiteral("127.0.0.3");
    // Drops the lines logged so far, so WaitFor can only match the failure from the send below.
    log.Drain(20);
    // a's address and port name no live connection, so the send must fail. Receive(b, 100) then
    // checks that the request did not reach b through a reused descriptor.
    EXPECT_EQ(server.SendTcpMsg(reinterpret_cast<const uint8_t*>(request.constData()), &ipA, portA,
                                int(request.size())),
              -1);
    EXPECT_TRUE(log.WaitFor(QStringLiteral("SendTcpMsg failed.")));
    EXPECT_TRUE(Receive(b, 100).isEmpty());
    EXPECT_EQ(server.SendTcpMsg(reinterpret_cast<const uint8_t*>(request.constData()), &ipB, portB,
                                int(request.size())),
              0);
    EXPECT_EQ(Receive(b), request);
}

// A child forked while a connection is open holds a copy of its descriptor, so
// closing the server's own does not end the connection in the kernel: its end
// must still never reach the server's wait again.
TEST_F(Server, ConnectionEndedWhileAForkedChildHoldsItsDescriptor)
{
    const int a = Connect("127.0.0.21");
    ASSERT_TRUE(WaitClients(1));
    int hold[2];
    ASSERT_EQ(pipe(hold), 0);
    // The child inherits the server's accepted descriptor. It closes its copies of the pipe's
    // write end and the device's socket, and blocks reading hold until the parent closes hold[1].
    const pid_t child = fork();
    if (child == 0) { // keeps the server's side of the connection, not the device's
        ::close(hold[1]);
        ::close(a);
        char byte;
        (void)!read(hold[0], &byte, 1);
        // _exit skips the atexit and gtest cleanup that the child's copy of the process would
        // otherwise run.
        _exit(0);
    }
    ::close(hold[0]);
    ::close(a);
    clients.clear();
    ASSERT_TRUE(WaitClients(0));

    // The ended connection stays readable in the child's copy; packets of new
    // ones keep coming through as theirs.
    for (int i = 0; i < 20; ++i) {
        const QByteArray packet = Packet(0x102, QByteArray::number(i));
        Send(Connect("127.0.0.22"), packet);
        ASSERT_TRUE(WaitUntil([&] { return int(packets.size()) == i + 1; })) << i;
        EXPECT_EQ(packets[size_t(i)], std::make_pair(QStringLiteral("127.0.0.22"), packet));
        ::close(clients.back());
        clients.pop_back();
        ASSERT_TRUE(WaitClients(0));
    }
    ::close(hold[1]);
    waitpid(child, nullptr, 0);
}

TEST_F(Server, NewestConnectionFromAnAddressIsUsed)
{
    int oldPort = 0;
    int newPort = 0;
    const int older = Connect("127.0.0.4", &oldPort);
    ASSERT_TRUE(WaitClients(1));
    const int newer = Connect("127.0.0.4", &newPort);
    ASSERT_TRUE(WaitClients(2));
    const QString ip = QStringLiteral("127.0.0.4");
    const QByteArray first = Packet(0x1002, "to the newest");
    const QByteArray second = Packet(0x1002, "to the older by port");
    const auto* p1 = reinterpret_cast<const uint8_t*>(first.constData());
    const auto* p2 = reinterpret_cast<const uint8_t*>(second.constData());
    // With port 0, the send goes to the newest connection from the address. A given port picks
    // that connection even when a newer one exists.
    EXPECT_EQ(server.SendTcpMsg(p1, &ip, 0, int(first.size())), 0);
    EXPECT_EQ(server.SendTcpMsg(p2, &ip, oldPort, int(second.size())), 0);
    EXPECT_EQ(Receive(newer), first);
    EXPECT_EQ(Receive(older), second);
    const QString unknown = QStringLiteral("127.0.0.9");
    // An address with no connection fails, and so does a null address pointer.
    EXPECT_EQ(server.SendTcpMsg(p1, &unknown, 0, int(first.size())), -1);
    EXPECT_EQ(server.SendTcpMsg(p1, nullptr, 0, int(first.size())), -1);
    // Only the address as a connection's text has it names the connection.
    for (const QString& other :
         {QStringLiteral(" 127.0.0.4"), QStringLiteral("127.0.0.04"), QStringLiteral("127.0.0.4."),
          QStringLiteral("127.0.0.4\u00a0"), QStringLiteral("127.0.0.4000000000000")})
        EXPECT_EQ(server.SendTcpMsg(p2, &other, oldPort, int(second.size())), -1)
            << other.toStdString();
}

TEST_F(Server, FailingAcceptIsLoggedAndTheServerGoesOn)
{
    LogCapture log;
    // The device's own socket exists before the descriptors run out.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    std::vector<int> filler;
    rlimit tight = saved;
    // The limit is cut to 64, then dup(0) takes every free number below it. The server's accept
    // then has no descriptor to return. The device's socket was made before this, so it still
    // exists.
    tight.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    for (int f; (f = dup(0)) >= 0;)
        filler.push_back(f);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(server.LocalPort()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The kernel completes the handshake into the listen backlog without accept, so connect
    // succeeds while the server cannot accept.
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    clients.push_back(fd);
    const bool logged = log.WaitFor(QStringLiteral("accept failed.nSockFd="), 3000);

    for (int f : filler)
        ::close(f);
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_TRUE(logged);
    // Once descriptors are free again, the pending connection must still be accepted and reported.
    // This shows the server keeps serving after the failed accept.
    EXPECT_TRUE(WaitUntil([&] { return connected.size() == 1; }));
}

TEST_F(Server, PeerThatNeverReadsCannotStallTheSender)
{
    const int stuck = Connect("127.0.0.5");
    const int small = 1024;
    // A small receive buffer on the device that never reads makes the kernel buffers fill after
    // fewer sends.
    setsockopt(stuck, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    int port = 0;
    const int healthy = Connect("127.0.0.6", &port);
    ASSERT_TRUE(WaitClients(2));

    const QByteArray big = Packet(0x1002, QByteArray(4000, 'x'));
    const auto* bytes = reinterpret_cast<const uint8_t*>(big.constData());
    const QString stuckIp = QStringLiteral("127.0.0.5");
    int sends = 0;
    // Sends 4000-byte-body packets to the stuck device until SendTcpMsg stops returning 0, capped
    // at 20000. Reaching the cap would mean the sends never failed. Ending below it shows a full
    // peer makes the send fail instead of blocking the caller.
    while (sends < 20000 && server.SendTcpMsg(bytes, &stuckIp, 0, int(big.size())) == 0)
        ++sends;
    EXPECT_LT(sends, 20000) << "the buffers never filled";

    const QString healthyIp = QStringLiteral("127.0.0.6");
    const QByteArray request = Packet(0x1002, "still served");
    // After the stuck peer's sends fail, a send to another device must still go through and
    // arrive.
    EXPECT_EQ(server.SendTcpMsg(reinterpret_cast<const uint8_t*>(request.constData()), &healthyIp,
                                port, int(request.size())),
              0);
    EXPECT_EQ(Receive(healthy), request);
}
