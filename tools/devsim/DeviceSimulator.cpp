/*
 * Runs many simulated devices on one epoll thread. Invitations arrive as multicast datagrams on
 * the group socket, or from another thread through Invite(), which queues them and signals an
 * eventfd. Each invitation makes the matching devices drop their link and open a fresh
 * non-blocking TCP connection from their own address. Bytes read on a link are framed into
 * packets, and each status request is answered from the device's prebuilt report through a
 * per-link output buffer that Flush drains, switching epoll between read and read-write. Faults
 * change the answer: silence, leading noise, a report split into timed pieces kept in m_pieces, or
 * a connection never read; a per-link generation number discards pieces meant for an older
 * connection. Counters are atomics read from other threads, and WaitReports sleeps on a condition
 * variable that each written report signals.
 */
#include "DeviceSimulator.h"

#include "Logic/MsgPacket.h"
#include "Logic/MulticastSocket.h"
#include "Logic/NetInterfaces.h"
#include "Logic/PacketFramer.h"
#include "Logic/StreamSocket.h"
#include "SimReport.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <tinyxml2.h>
#include <unistd.h>

namespace {

// Epoll tags above any device index mark the wake-up eventfd and the group socket. Device links
// use their index as tag, which Loop tells apart with tag < m_links.size().
constexpr uint64_t kWakeTag = ~uint64_t(0);
constexpr uint64_t kGroupTag = ~uint64_t(0) - 1;
// A split report goes out in this many pieces: the first at once, each later one kSplitPause after
// the previous.
constexpr int kSplitPieces = 3;
// Descriptors besides the devices' connections: standard streams, epoll, the
// wake-up, the invitation group, and some room.
constexpr size_t kSpareDescriptors = 16;
// Gap between successive pieces: with three pieces, the last leaves 40 ms after the first.
constexpr auto kSplitPause = std::chrono::milliseconds(20);
// Bytes written ahead of a Garbage device's report. The explicit length of 11 keeps the embedded
// zero byte, where a plain C string would end.
const QByteArray kNoise("\x01\x02noise\xBC\x00\xDE\xBC", 11);

// The port is put in network byte order. Port 0 leaves the local port to the kernel, as Connect's
// bind and InterfaceHolding's lookup use it.
sockaddr_in Address(const QString& ip, int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, ip.toLatin1().constData(), &a.sin_addr);
    return a;
}

// The server's address and port named by a RequestConnection datagram.
bool ParseInvitation(const uint8_t* data, int length, QString* ip, int* port)
{
    // FramePacket decides whether the datagram holds one complete packet. Anything else, or a
    // packet other than RequestConnection, is not an invitation.
    auto msg = std::make_unique<SocketMsg>();
    const FrameResult r = FramePacket(data, length, msg.get());
    if (!r.packet || PacketMessageId(msg->Data) != MSG_ID_REQUEST_CONNECTION)
        return false;
    tinyxml2::XMLDocument doc;
    // The XML body follows the fixed packet header, so its length is the packet's length minus
    // that header.
    if (doc.Parse(reinterpret_cast<const char*>(msg->Data + kPacketHeaderLength),
                  size_t(msg->Length - kPacketHeaderLength)) != tinyxml2::XML_SUCCESS)
        return false;
    // Expects Msg/Params/IP and Msg/Params/Port. A missing element, an empty IP or a non-integer
    // Port rejects the datagram.
    const tinyxml2::XMLElement* params =
        doc.FirstChildElement("Msg") ? doc.FirstChildElement("Msg")->FirstChildElement("Params")
                                     : nullptr;
    const tinyxml2::XMLElement* ipNode = params ? params->FirstChildElement("IP") : nullptr;
    const tinyxml2::XMLElement* portNode = params ? params->FirstChildElement("Port") : nullptr;
    if (!ipNode || !portNode || !ipNode->GetText() || portNode->QueryIntText(port) != 0)
        return false;
    *ip = QString::fromUtf8(ipNode->GetText());
    return true;
}

// The interface that holds the address, or 0: one that lists it, else one
// whose network holds it (127.x.y.z on loopback).
unsigned InterfaceHolding(const QString& ip, const std::vector<NetInterface>& all)
{
    const sockaddr_in a = Address(ip, 0);
    const uint32_t address = ntohl(a.sin_addr.s_addr);
    for (const NetInterface& i : all)
        if (i.address == address)
            return i.index;
    for (const NetInterface& i : all)
        if (i.loopback && (i.address & i.netmask) == (address & i.netmask))
            return i.index;
    // 0 is not a valid interface index, so Start reads it as no interface and fails.
    return 0;
}

} // namespace

// One Link per device at the same index. Each report is built once here, so every answer reuses
// the same bytes.
CDeviceSimulator::CDeviceSimulator(std::vector<SimDeviceConfig> devices)
    : m_devices(std::move(devices)), m_links(m_devices.size())
{
    for (size_t i = 0; i < m_devices.size(); ++i)
        m_links[i].report = SimReportPacket(m_devices[i]);
}

CDeviceSimulator::~CDeviceSimulator()
{
    // Stop joins the loop thread first, so no descriptor is closed while the thread can still use
    // it.
    Stop();
    for (size_t i = 0; i < m_links.size(); ++i)
        if (m_links[i].fd >= 0)
            ::close(m_links[i].fd);
    for (int fd : {m_group, m_wake, m_epoll})
        if (fd >= 0)
            ::close(fd);
}

QString CDeviceSimulator::Start(bool listen)
{
    RaiseDescriptorLimit(); // every device holds a connection of its own
    rlimit limit{};
    // Checked after raising: one descriptor per device plus kSpareDescriptors must fit the soft
    // limit, so 5000 devices need 5016. A getrlimit failure skips the check.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 &&
        m_devices.size() + kSpareDescriptors > size_t(limit.rlim_cur))
        return QStringLiteral("%1 devices need as many descriptors and the limit is %2: play "
                              "them in several simulators, each a share (--first-ip, --first-mac)")
            .arg(m_devices.size())
            .arg(qulonglong(limit.rlim_cur));
    // The eventfd is non-blocking so the loop's drain read never stalls once several wake-ups have
    // been folded into one count.
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_epoll < 0 || m_wake < 0)
        return QStringLiteral("epoll: ") + QString::fromLocal8Bit(std::strerror(errno));
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kWakeTag;
    // Tagged kWakeTag so the loop can tell it from device indexes.
    epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &ev);

    if (listen) {
        // Bound to the wildcard on the group port with SO_REUSEPORT so other listeners on that
        // port can coexist. IP_PKTINFO makes each datagram carry the interface it arrived on.
        m_group = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int on = 1;
        const sockaddr_in any = Address(QStringLiteral("0.0.0.0"), CMulticastSocket::kPort);
        if (m_group < 0 || setsockopt(m_group, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
            setsockopt(m_group, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0 ||
            setsockopt(m_group, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0 ||
            bind(m_group, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0)
            return QStringLiteral("invitation group: ") +
                   QString::fromLocal8Bit(std::strerror(errno));
        // As a real device: a member of the group on its own wire only.
        const std::vector<NetInterface> interfaces = ListNetInterfaces();
        // Devices sharing an interface join the group on it once: joined records each interface
        // already added, since adding the same membership twice fails.
        m_ifindex.assign(m_devices.size(), 0);
        std::vector<unsigned> joined;
        for (size_t i = 0; i < m_devices.size(); ++i) {
            m_ifindex[i] = InterfaceHolding(m_devices[i].ip, interfaces);
            if (m_ifindex[i] == 0)
                return QStringLiteral("no interface here holds the address ") + m_devices[i].ip;
            if (std::find(joined.begin(), joined.end(), m_ifindex[i]) != joined.end())
                continue;
            ip_mreqn group{};
            inet_pton(AF_INET, CMulticastSocket::kGroup, &group.imr_multiaddr);
            group.imr_ifindex = int(m_ifindex[i]);
            if (setsockopt(m_group, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) != 0)
                return QStringLiteral("invitation group on the interface of %1: %2")
                    .arg(m_devices[i].ip, QString::fromLocal8Bit(std::strerror(errno)));
            joined.push_back(m_ifindex[i]);
        }
        // ev still holds EPOLLIN from the wake-up registration; only the tag changes.
        ev.data.u64 = kGroupTag;
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_group, &ev);
    }
    // The thread starts last, after m_ifindex and every registration are in place.
    m_thread = std::thread([this] { Loop(); });
    return QString();
}

void CDeviceSimulator::Stop()
{
    // Not joinable when Start never reached the thread or Stop already ran, so the destructor's
    // call is then a no-op.
    if (!m_thread.joinable())
        return;
    // The flag is set before the wake-up, so the loop sees it at the top of its next pass after
    // epoll_wait returns.
    m_stop = true;
    const uint64_t one = 1;
    if (write(m_wake, &one, sizeof one) < 0)
        perror("devsim: wake");
    m_thread.join();
}

void CDeviceSimulator::Invite(const QString& ip, int port)
{
    {
        // Invite runs on the caller's thread while Loop swaps the queue out on its own, hence the
        // lock. The eventfd write then wakes the loop to serve it.
        std::lock_guard guard(m_lock);
        m_invites.emplace_back(ip, port);
    }
    const uint64_t one = 1;
    if (write(m_wake, &one, sizeof one) < 0)
        perror("devsim: wake");
}

// The predicate is checked before waiting, so a count already reached returns true at once. False
// means the timeout passed first.
bool CDeviceSimulator::WaitReports(uint64_t count, int timeoutMs)
{
    std::unique_lock lock(m_lock);
    return m_reported.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return m_reports >= count; });
}

// Incremented under the same mutex WaitReports waits on, so a waiter can't miss the notification
// between checking and sleeping.
void CDeviceSimulator::CountReport()
{
    std::lock_guard guard(m_lock);
    ++m_reports;
    m_reported.notify_all();
}

void CDeviceSimulator::Loop()
{
    // Up to 1024 ready descriptors per wait; any more stay ready and come back from the next call.
    std::vector<epoll_event> events(1024);
    while (!m_stop) {
        // Blocks indefinitely unless a split piece is pending. Then it sleeps until the earliest
        // piece is due, plus a millisecond so it never wakes just before: a piece due in 19.4 ms
        // gives 19 + 1 = 20.
        int timeout = -1;
        if (!m_pieces.empty()) {
            const auto wait = m_pieces.begin()->first - Clock::now();
            timeout = int(std::max<long long>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(wait).count() + 1));
        }
        const int n = epoll_wait(m_epoll, events.data(), int(events.size()), timeout);
        for (int k = 0; k < n; ++k) {
            const uint64_t tag = events[k].data.u64;
            if (tag == kWakeTag) {
                uint64_t count;
                // Reading resets the eventfd counter, so many wake-ups collapse into one pass.
                // EAGAIN means it was already drained; any other read error ends the loop.
                if (read(m_wake, &count, sizeof count) < 0 && errno != EAGAIN)
                    return;
                std::vector<std::pair<QString, int>> invites;
                {
                    std::lock_guard guard(m_lock);
                    // Swapping under the lock and connecting outside it keeps Invite from waiting
                    // on connections.
                    invites.swap(m_invites);
                }
                for (const auto& [ip, port] : invites)
                    ConnectAll(ip, port);
            } else if (tag == kGroupTag) {
                ReadInvitations();
            } else if (tag < m_links.size()) {
                Link& link = m_links[tag];
                // A link dropped earlier in this same batch of events is skipped.
                if (link.fd < 0)
                    continue;
                // For a non-blocking connect, the first writable event means it finished; SO_ERROR
                // tells success from failure.
                if (link.connecting) {
                    int error = 0;
                    socklen_t len = sizeof error;
                    getsockopt(link.fd, SOL_SOCKET, SO_ERROR, &error, &len);
                    if (error != 0) {
                        ++m_connectFailures;
                        Drop(tag);
                    } else {
                        Connected(tag);
                    }
                    continue;
                }
                // Writable means the kernel has room again for buffered output. Reading is checked
                // after, because Flush may have dropped the link.
                if (events[k].events & EPOLLOUT)
                    Flush(tag);
                if (link.fd >= 0 && (events[k].events & (EPOLLIN | EPOLLHUP | EPOLLERR)))
                    ReadLink(tag);
            }
        }
        // Due pieces are sent in time order. One whose link has closed or reconnected since
        // (generation changed) is discarded, so a stale fragment never lands on a new connection.
        while (!m_pieces.empty() && m_pieces.begin()->first <= Clock::now()) {
            const Piece piece = m_pieces.begin()->second;
            m_pieces.erase(m_pieces.begin());
            if (m_links[piece.device].generation == piece.generation &&
                m_links[piece.device].fd >= 0)
                Write(piece.device, piece.bytes);
        }
    }
}

void CDeviceSimulator::ReadInvitations()
{
    // Drains the non-blocking group socket until recvmsg has nothing left, handling each queued
    // datagram.
    uint8_t buffer[kMaxPacketLength];
    for (;;) {
        iovec data{buffer, sizeof buffer};
        // Room for exactly one in_pktinfo control message, aligned as cmsghdr requires.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(m_group, &message, 0);
        if (n <= 0)
            return;
        // The arrival interface decides which devices answer. A datagram without it is ignored,
        // since 0 would invite every device.
        unsigned arrivedOn = 0;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO)
                arrivedOn =
                    unsigned(reinterpret_cast<const in_pktinfo*>(CMSG_DATA(c))->ipi_ifindex);
        QString ip;
        int port = 0;
        if (arrivedOn != 0 && ParseInvitation(buffer, int(n), &ip, &port))
            ConnectAll(ip, port, arrivedOn);
    }
}

void CDeviceSimulator::ConnectAll(const QString& ip, int port, unsigned ifindex)
{
    // Counts each invitation served, even one that no device matches.
    ++m_invitations;
    // ifindex 0 comes only from Invite and reaches every device. m_ifindex is filled only when
    // Start listened, and it is read only for a nonzero ifindex.
    for (size_t i = 0; i < m_links.size(); ++i)
        if (ifindex == 0 || m_ifindex[i] == ifindex)
            Connect(i, ip, port);
}

void CDeviceSimulator::Drop(size_t i)
{
    Link& link = m_links[i];
    if (link.fd >= 0)
        ::close(link.fd); // closing also takes it out of the epoll set
    link.fd = -1;
    // Resetting watched to 0 makes the next Watch add the new descriptor rather than modify it.
    link.watched = 0;
    link.connecting = false;
    link.in.clear();
    link.out.clear();
}

void CDeviceSimulator::Watch(size_t i, uint32_t events)
{
    Link& link = m_links[i];
    // Thousands of devices answer per invitation: a mask that stays is not set again.
    if (link.watched == events)
        return;
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = i;
    // ADD for a descriptor not yet in the set, MOD otherwise. watched changes only when epoll
    // accepts, so a failed call is retried by the next Watch.
    if (epoll_ctl(m_epoll, link.watched ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, link.fd, &ev) == 0)
        link.watched = events;
}

void CDeviceSimulator::Connect(size_t i, const QString& ip, int port)
{
    // The previous connection is closed first and the generation bumped, so Loop discards pieces
    // queued for it.
    Drop(i);
    Link& link = m_links[i];
    ++link.generation;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        ++m_connectFailures;
        return;
    }
    link.fd = fd;
    const int on = 1;
    // The port is chosen at connect time, per destination, so thousands of
    // reconnects never run out of ports on one address.
    setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on);
    // NoRead devices shrink the receive buffer before connecting, so unread data fills it quickly
    // and the server's sends back up sooner.
    if (m_devices[i].fault == SimFault::NoRead) {
        const int small = 1024;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    // Binding to the device's own address makes the server see each device at its configured IP.
    const sockaddr_in from = Address(m_devices[i].ip, 0);
    const sockaddr_in to = Address(ip, port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0) {
        ++m_connectFailures;
        Drop(i);
        return;
    }
    // An immediate success goes straight to Connected. EINPROGRESS waits for EPOLLOUT in Loop; any
    // other error counts a failure and drops the link.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
        Connected(i);
    } else if (errno == EINPROGRESS) {
        link.connecting = true;
        Watch(i, EPOLLOUT);
    } else {
        ++m_connectFailures;
        Drop(i);
    }
}

void CDeviceSimulator::Connected(size_t i)
{
    Link& link = m_links[i];
    link.connecting = false;
    ++m_connections;
    if (m_devices[i].fault == SimFault::NoRead) {
        // Held open and never read: the server's sends pile up unread.
        epoll_ctl(m_epoll, EPOLL_CTL_DEL, link.fd, nullptr);
        link.watched = 0;
        return;
    }
    // From here only incoming data is awaited; Flush adds EPOLLOUT while output is pending.
    Watch(i, EPOLLIN);
}

void CDeviceSimulator::ReadLink(size_t i)
{
    Link& link = m_links[i];
    uint8_t buffer[kMaxPacketLength];
    for (;;) {
        // Reads until the socket would block or is interrupted. End of stream or a hard error
        // drops the link and discards what was buffered.
        const ssize_t n = recv(link.fd, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            Drop(i);
            return;
        }
        if (n < 0)
            break;
        link.in.insert(link.in.end(), buffer, buffer + n);
    }
    auto msg = std::make_unique<SocketMsg>();
    size_t pos = 0;
    for (;;) {
        // Frames packets from pos onward; each complete one advances pos by what it consumed.
        const FrameResult r =
            FramePacket(link.in.data() + pos, int(link.in.size() - pos), msg.get());
        if (!r.packet) {
            // When no full packet remains, keepFrom marks where an incomplete one starts relative
            // to pos, and everything before it is erased; with pos 40 and keepFrom 3, the first 43
            // bytes go. A negative keepFrom clears the buffer.
            link.in.erase(link.in.begin(), r.keepFrom < 0
                                               ? link.in.end()
                                               : link.in.begin() + long(pos) + r.keepFrom);
            break;
        }
        pos += size_t(r.consumed);
        // Only RequestStatus gets an answer; any other packet is consumed and ignored.
        if (PacketMessageId(msg->Data) == MSG_ID_REQUEST_STATUS) {
            ++m_requests;
            Answer(i);
            // A failed write drops the link and empties its buffer under `pos`.
            if (link.fd < 0)
                return;
        }
    }
}

void CDeviceSimulator::Answer(size_t i)
{
    Link& link = m_links[i];
    switch (m_devices[i].fault) {
    case SimFault::Silent:
        return;
    case SimFault::Garbage:
        // The noise bytes go out glued to the front of a valid report, in one write.
        Write(i, kNoise + link.report);
        break;
    case SimFault::Split: {
        // Ceiling division so the pieces cover the report: a 100-byte report gives step 34 and
        // pieces of 34, 34 and 32.
        const int step = int(link.report.size() + kSplitPieces - 1) / kSplitPieces;
        Write(i, link.report.left(step));
        auto when = Clock::now();
        for (int k = 1; k < kSplitPieces; ++k) {
            when += kSplitPause;
            // Later pieces carry the current generation, so Loop drops them if the link reconnects
            // first.
            m_pieces.emplace(when, Piece{i, link.generation, link.report.mid(k * step, step)});
        }
        break;
    }
    default:
        Write(i, link.report);
        break;
    }
    // Counted once the answer is queued, even a split one whose later pieces are still pending.
    // Silent returns above without counting.
    CountReport();
}

void CDeviceSimulator::Write(size_t i, const QByteArray& bytes)
{
    // Bytes are appended behind anything still unsent, so order is kept when the socket was
    // already full.
    m_links[i].out += bytes;
    Flush(i);
}

void CDeviceSimulator::Flush(size_t i)
{
    Link& link = m_links[i];
    while (!link.out.isEmpty()) {
        const ssize_t n =
            send(link.fd, link.out.constData(), size_t(link.out.size()), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            Drop(i);
            return;
        }
        // A partial send removes only what went out; the rest waits for EPOLLOUT.
        link.out.remove(0, n);
    }
    // Write interest is kept only while bytes remain, so an idle link isn't reported writable on
    // every pass.
    Watch(i, link.out.isEmpty() ? EPOLLIN : EPOLLIN | EPOLLOUT);
}
