#include "Logic/StreamSocket.h"

#include "Logic/PacketFramer.h"
#include "base/Log.h"
#include "base/LogBatch.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Long enough that an idle server wakes up only for its own reasons.
constexpr int kWaitMs = 2000 * 1000;
// Connections the accepting thread takes before it hands them over.
constexpr int kAcceptsPerPass = 256;
// The accepting thread's pause after handing connections over.
constexpr int kAcceptNapMs = 1;
// The server thread's pause after a pass that did not fill its list: a
// device's exchange waits at most this much longer.
constexpr int kPassNapMs = 1;
// Room for tens of thousands of devices, each holding a connection.
constexpr rlim_t kWantedDescriptors = 65536;

// The address (network order) of `ip` when it is a dotted quad as a
// connection's address text is written (no leading zeros, no spaces): the
// texts that name a connection are exactly these.
bool PeerAddress(const QString& ip, uint32_t* addr)
{
    char text[INET_ADDRSTRLEN];
    if (ip.size() >= qsizetype(sizeof text))
        return false;
    for (qsizetype i = 0; i < ip.size(); ++i) {
        const char16_t unit = ip[i].unicode();
        if (unit == 0 || unit > 0x7F)
            return false;
        text[i] = char(unit);
    }
    text[ip.size()] = '\0';
    in_addr a{};
    if (inet_pton(AF_INET, text, &a) != 1)
        return false;
    *addr = a.s_addr;
    return true;
}

} // namespace

void RaiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    // A privileged process may lift the hard limit too (the kernel caps it at
    // fs.nr_open); otherwise the soft one goes up to the hard one.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < kWantedDescriptors) {
        const rlimit wanted{kWantedDescriptors, kWantedDescriptors};
        if (setrlimit(RLIMIT_NOFILE, &wanted) == 0)
            return;
    }
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

CStreamSocket::CStreamSocket(int port) : m_port(port)
{
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_acceptedEvent = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    Watch(m_wake, kStopTag);
    Watch(m_acceptedEvent, kAcceptedTag);
}

CStreamSocket::~CStreamSocket()
{
    for (ClientEntry& c : m_clients)
        ::close(c.Socket);
    if (m_listen >= 0)
        ::close(m_listen);
    for (const Accepted& a : m_accepted)
        ::close(a.fd);
    if (m_wake >= 0)
        ::close(m_wake);
    if (m_acceptedEvent >= 0)
        ::close(m_acceptedEvent);
    if (m_epoll >= 0)
        ::close(m_epoll);
}

void CStreamSocket::Watch(int fd, uint64_t tag)
{
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = tag;
    epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev);
}

void CStreamSocket::Pause(int ms) const
{
    pollfd stop{m_wake, POLLIN, 0};
    poll(&stop, 1, ms);
}

void CStreamSocket::SetHandlers(ConnectedHandler connected, PacketHandler packet,
                                PassHandler passEnd)
{
    m_onConnected = std::move(connected);
    m_onPacket = std::move(packet);
    m_onPassEnd = std::move(passEnd);
}

int CStreamSocket::Listen()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        LogError(QStringLiteral("createSocket failed."));
        return -1;
    }
    const int on = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        LogError(QStringLiteral("setsockopt failed."));
        ::close(fd);
        return -1;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(m_port));
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        LogError(QStringLiteral("bind failed.%s"), SystemErrorText(errno));
        ::close(fd);
        return -1;
    }
    if (listen(fd, kBacklog) != 0) {
        LogError(QStringLiteral("listen failed."));
        ::close(fd);
        return -1;
    }
    if (m_listen >= 0)
        ::close(m_listen);
    // Non-blocking, so the accepting thread takes all that wait and stops.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    m_listen = fd;
    return 0;
}

int CStreamSocket::LocalPort() const
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (m_listen < 0 || getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return -1;
    return ntohs(a.sin_port);
}

void CStreamSocket::Stop()
{
    m_running = 0;
    const uint64_t one = 1;
    if (write(m_wake, &one, sizeof one) < 0)
        return; // the counter is already set, so the loop wakes anyway
}

void CStreamSocket::Close()
{
    {
        std::lock_guard guard(m_clientLock);
        for (ClientEntry& c : m_clients)
            ::close(c.Socket);
        m_clients.clear();
        m_byPeer.clear();
    }
    m_bySerial.clear();
    m_ended.clear();
    {
        std::lock_guard guard(m_acceptedLock);
        for (const Accepted& a : m_accepted)
            ::close(a.fd);
        m_accepted.clear();
    }
    if (m_listen >= 0)
        ::close(m_listen);
    m_listen = -1;
    // Both counters back to zero, so the next Run waits again.
    uint64_t count;
    while (read(m_wake, &count, sizeof count) > 0) {
    }
    while (read(m_acceptedEvent, &count, sizeof count) > 0) {
    }
    m_running = 1;
}

int CStreamSocket::Run()
{
    // Each connection is a tag of its own in the wait, so a pass costs what
    // is ready, not what is connected: tens of thousands of devices stay idle
    // between invitations.
    std::vector<epoll_event> events(1024);
    auto msg = std::make_unique<SocketMsg>();
    std::thread acceptor;
    if (m_listen >= 0)
        acceptor = std::thread(&CStreamSocket::AcceptLoop, this);
    while (m_running) {
        const int ready = epoll_wait(m_epoll, events.data(), int(events.size()), kWaitMs);
        if (ready < 0) {
            if (errno != EINTR) {
                Pause(kAcceptPauseMs);
            }
            continue;
        }
        // The lines of a pass (a few per device) go out together at its end.
        CLogBatch lines;
        bool accepted = false;
        for (int k = 0; k < ready && m_running; ++k) {
            const uint64_t tag = events[k].data.u64;
            if (tag == kStopTag)
                break;
            if (tag == kAcceptedTag) {
                accepted = true;
                continue;
            }
            // An ended connection whose socket lives on in a copy (a child
            // forked meanwhile, until it starts its program) may still report:
            // its serial is gone, so it is passed over.
            const auto found = m_bySerial.find(tag);
            if (found == m_bySerial.end())
                continue;
            ClientEntry& entry = *found->second;
            if (!ServeClient(entry, *msg))
                m_ended.push_back(entry.self);
        }
        if (!m_ended.empty())
            EndClients();
        // Joined after the ended connections are closed: a device that
        // reconnects frees its old entry before its new one comes.
        if (accepted && m_running)
            TakeAccepted();
        if (m_onPassEnd)
            m_onPassEnd();
        // As the accepting thread does: after a pass that did not fill the
        // wait's list, a short nap lets a burst's packets and connections
        // gather, so a pass takes many and neither this thread nor the
        // dispatcher wakes once per device.
        if (ready < int(events.size()))
            Pause(kPassNapMs);
    }
    if (acceptor.joinable())
        acceptor.join();
    return 0;
}

void CStreamSocket::AcceptLoop()
{
    pollfd waits[2] = {{m_listen, POLLIN, 0}, {m_wake, POLLIN, 0}};
    std::vector<Accepted> taken;
    bool failing = false;
    while (m_running) {
        if (poll(waits, 2, -1) < 0 && errno != EINTR)
            break;
        if (waits[1].revents)
            break; // Stop
        for (int k = 0; k < kAcceptsPerPass; ++k) {
            sockaddr_in peer{};
            socklen_t len = sizeof peer;
            const int fd =
                accept4(m_listen, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
            if (fd >= 0) {
                taken.push_back({fd, peer.sin_addr.s_addr, peer.sin_port});
                failing = false;
                continue;
            }
            const int error = errno;
            if (error == EINTR)
                continue;
            if (error == EAGAIN || error == EWOULDBLOCK)
                break;
            // Out of descriptors (a burst of devices reconnecting while the server
            // still closes their old connections) or a connection aborted before it
            // was taken: the accepting goes on after a short pause instead of
            // stopping for good, logged once for a run of such failures.
            if (!failing)
                LogError(QStringLiteral("accept failed.nSockFd=%d, nRet=%d"), m_listen, error);
            failing = true;
            if (taken.empty())
                Pause(error == EMFILE || error == ENFILE ? 1 : kAcceptPauseMs);
            break;
        }
        if (taken.empty())
            continue;
        bool wake = false;
        {
            std::lock_guard guard(m_acceptedLock);
            wake = m_accepted.empty();
            m_accepted.insert(m_accepted.end(), taken.begin(), taken.end());
        }
        taken.clear();
        // Written only when the server may be waiting: a busy one takes all
        // that came meanwhile in one go.
        const uint64_t one = 1;
        if (wake && write(m_acceptedEvent, &one, sizeof one) < 0 && errno != EAGAIN)
            break;
        // A short nap lets the connections of a burst gather, so each turn
        // takes many: a device waits a fraction of a millisecond longer, and
        // neither thread wakes once per connection.
        Pause(kAcceptNapMs);
    }
}

void CStreamSocket::TakeAccepted()
{
    uint64_t count;
    if (read(m_acceptedEvent, &count, sizeof count) < 0 && errno != EAGAIN)
        return;
    // The two lists trade places, so neither thread allocates once they have grown.
    {
        std::lock_guard guard(m_acceptedLock);
        m_taking.swap(m_accepted);
    }
    // The entries are made outside the client lock and joined under it at
    // once, so a sender waits for one short step per batch, not per device.
    std::list<ClientEntry> joining;
    for (const Accepted& a : m_taking) {
        char text[INET_ADDRSTRLEN] = {};
        in_addr addr{};
        addr.s_addr = a.addr;
        inet_ntop(AF_INET, &addr, text, sizeof text);
        joining.emplace_front();
        ClientEntry& entry = joining.front();
        entry.PeerIP = QString::fromLatin1(text).left(15);
        entry.PeerPort = ntohs(a.port);
        entry.Socket = a.fd;
        entry.key = PeerKey(a.addr, entry.PeerPort);
        entry.self = joining.begin();
    }
    m_taking.clear();
    if (joining.empty())
        return;
    std::list<ClientEntry>::iterator older;
    {
        std::lock_guard guard(m_clientLock);
        // Newest first, as the list is: the batch's last connection leads.
        uint64_t serial = m_added + joining.size();
        m_added = serial;
        for (ClientEntry& entry : joining) {
            entry.serial = serial--;
            m_byPeer.emplace(entry.key, &entry);
        }
        older = m_clients.begin();
        m_clients.splice(older, joining);
    }
    // Only this thread changes the list, so the batch is walked without the
    // lock, oldest first: the lines and hand-ons keep the accepting order.
    for (auto it = older; it != m_clients.begin();) {
        ClientEntry& entry = *--it;
        LogInfo(QStringLiteral("%s:%d connected"), entry.PeerIP, entry.PeerPort);
        m_bySerial.emplace(entry.serial, &entry);
        Watch(entry.Socket, entry.serial);
        if (m_onConnected)
            m_onConnected(entry.PeerIP, entry.PeerPort);
    }
}

bool CStreamSocket::ServeClient(ClientEntry& entry, SocketMsg& msg)
{
    std::memset(&msg, 0, offsetof(SocketMsg, Data));
    CopyIpText(msg.PeerIP, entry.PeerIP);
    msg.PeerPort = entry.PeerPort;

    uint8_t stretch[2 * kMaxPacketLength];
    const int carried = int(entry.carry.size());
    if (carried > 0)
        std::memcpy(stretch, entry.carry.data(), size_t(carried));
    const ssize_t got = recv(entry.Socket, stretch + carried, kMaxPacketLength, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return true;
    if (got <= 0)
        return false;

    FrameStretch(stretch, carried + int(got), msg, entry.carry, [&](SocketMsg& packet) {
        packet.Socket = entry.Socket;
        LogInfo(QStringLiteral("RECV TCP %d bytes."), packet.Length);
        if (m_onPacket)
            m_onPacket(packet);
    });
    return true;
}

void CStreamSocket::EndClients()
{
    // Unlinked under the lock, all of the pass's at once; closed after it. A
    // sender that found one of them finished with its descriptor before the
    // lock came here (or holds a duplicate of its own), and none can find them
    // now, so a reused number is never hit.
    m_closing.clear();
    bool spares = false;
    {
        std::lock_guard guard(m_clientLock);
        for (const auto& it : m_ended) {
            auto [from, to] = m_byPeer.equal_range(it->key);
            for (; from != to; ++from)
                if (from->second == &*it) {
                    m_byPeer.erase(from);
                    break;
                }
            m_bySerial.erase(it->serial);
            m_closing.push_back(it->Socket);
            m_clients.erase(it);
        }
        spares = m_spares > 0;
        m_unclosed += int(m_closing.size());
    }
    m_ended.clear();
    // The close takes a socket out of the wait by itself, unless a sender's
    // duplicate keeps it open: then it leaves the wait first, or it would be
    // reported again and again until the sender lets go.
    for (const int fd : m_closing) {
        if (spares)
            epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
        ::close(fd);
    }
    m_unclosed -= int(m_closing.size());
}

int CStreamSocket::ClientCount()
{
    std::lock_guard guard(m_clientLock);
    return int(m_clients.size()) + m_unclosed;
}

int CStreamSocket::SendTcpMsg(const uint8_t* bytes, const QString* ip, int port, int length)
{
    int sent = -1;
    int spare = -1;
    if (bytes && ip && length > 0) {
        uint32_t addr = 0;
        const bool known = PeerAddress(*ip, &addr);
        std::lock_guard guard(m_clientLock);
        // The newest connection from the address (and port, unless it is 0).
        const ClientEntry* found = nullptr;
        if (port != 0) {
            auto [from, to] = known ? m_byPeer.equal_range(PeerKey(addr, port))
                                    : std::make_pair(m_byPeer.end(), m_byPeer.end());
            for (; from != to; ++from)
                if (!found || from->second->serial > found->serial)
                    found = from->second;
        } else {
            for (const ClientEntry& c : m_clients)
                if (c.PeerIP == *ip) {
                    found = &c;
                    break;
                }
        }
        if (found && found->Socket > 0) {
            sent = int(send(found->Socket, bytes, size_t(length), MSG_DONTWAIT | MSG_NOSIGNAL));
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                sent = 0;
            // A peer that is slow to read gets the rest on a duplicate, outside
            // the lock, so the server can close its own descriptor meanwhile.
            if (sent >= 0 && sent < length) {
                spare = fcntl(found->Socket, F_DUPFD_CLOEXEC, 0);
                if (spare >= 0)
                    ++m_spares;
            }
        }
    }
    if (spare >= 0) {
        // A peer that never reads costs the dispatcher at most this wait.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kSendWaitMs);
        while (sent < length) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            pollfd p{spare, POLLOUT, 0};
            if (left <= 0 || poll(&p, 1, int(left)) <= 0)
                break;
            const ssize_t n =
                send(spare, bytes + sent, size_t(length - sent), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                break;
            if (n > 0)
                sent += int(n);
        }
        ::close(spare);
        --m_spares;
    }
    if (sent == length)
        return 0;
    LogError(QStringLiteral("SendTcpMsg failed."));
    return -1;
}
