#include "base/CommUdp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in Loopback(unsigned short port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

bool ConnectToViewer(int fd)
{
    const sockaddr_in viewer = Loopback(CCommUdp::kViewerPort);
    return connect(fd, reinterpret_cast<const sockaddr*>(&viewer), sizeof viewer) == 0;
}

bool BindTo(int fd, unsigned short port)
{
    const sockaddr_in a = Loopback(port);
    return bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

} // namespace

CCommUdp::~CCommUdp()
{
    Close();
}

int CCommUdp::Open()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    bool bound = false;
    bool refused = false;
    for (unsigned short port = kFirstLocalPort; port <= kLastLocalPort && !bound; ++port) {
        bound = BindTo(fd, port);
        if (!bound && (errno == EACCES || errno == EPERM))
            refused = true;
    }
    if (!bound && refused)
        bound = BindTo(fd, 0);
    if (!bound) {
        ::close(fd);
        return -1;
    }
    // Fixed to the viewer, so the kernel tells when nobody listens there: the
    // port-unreachable answer to a datagram comes back as ECONNREFUSED. Where
    // loopback is not up yet this fails, and the first send tries again.
    ConnectToViewer(fd);
    m_socket = fd;
    return 0;
}

int CCommUdp::Receive(char*, int)
{
    return 0;
}

int CCommUdp::Send(const char* bytes, int length)
{
    const int fd = m_socket;
    if (fd < 0 || length < 0)
        return -1;
    ssize_t sent = send(fd, bytes, static_cast<size_t>(length), MSG_NOSIGNAL);
    // Not yet fixed to the viewer (loopback was down when the channel opened).
    if (sent < 0 && errno == EDESTADDRREQ && ConnectToViewer(fd))
        sent = send(fd, bytes, static_cast<size_t>(length), MSG_NOSIGNAL);
    // A refusal may be an earlier datagram's, from before the viewer started
    // listening: this one is tried once more.
    if (sent < 0 && errno == ECONNREFUSED)
        sent = send(fd, bytes, static_cast<size_t>(length), MSG_NOSIGNAL);
    return sent == length ? length : -1;
}

bool CCommUdp::NobodyListens(int fd)
{
    int error = 0;
    socklen_t size = sizeof error;
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == ECONNREFUSED;
}

int CCommUdp::SendMany(const std::vector<QByteArray>& packets)
{
    const int fd = m_socket;
    if (fd < 0 || packets.empty())
        return 0;
    // The first line goes alone. On loopback the kernel's port-unreachable
    // answer has arrived when the send returns, so where no viewer listens the
    // rest of the batch is not sent into the void one datagram at a time (each
    // would only make the kernel answer again); where one listens, nothing
    // changes. A viewer that starts meanwhile gets the next batch.
    int sent = Send(packets[0].constData(), int(packets[0].size())) >= 0 ? 1 : 0;
    if (packets.size() == 1 || NobodyListens(fd))
        return sent;
    std::vector<iovec> buffers(packets.size() - 1);
    std::vector<mmsghdr> messages(buffers.size());
    for (size_t i = 0; i < buffers.size(); ++i) {
        const QByteArray& packet = packets[i + 1];
        buffers[i].iov_base = const_cast<char*>(packet.constData());
        buffers[i].iov_len = size_t(packet.size());
        msghdr& h = messages[i].msg_hdr;
        h = msghdr{};
        h.msg_iov = &buffers[i];
        h.msg_iovlen = 1;
    }
    size_t next = 0;
    while (next < messages.size()) {
        const int n =
            sendmmsg(fd, messages.data() + next, unsigned(messages.size() - next), MSG_NOSIGNAL);
        if (n > 0) {
            next += size_t(n);
            sent += n;
        } else if (n == 0 || errno != EINTR) {
            ++next; // as Send: a datagram that cannot go is lost, the next ones still try
        }
    }
    return sent;
}

int CCommUdp::Close()
{
    const int fd = m_socket.exchange(-1);
    if (fd >= 0)
        ::close(fd);
    return 0;
}

int CCommUdp::LocalPort() const
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (m_socket < 0 || getsockname(m_socket, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return -1;
    return ntohs(a.sin_port);
}
