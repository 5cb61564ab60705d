/*
 * Owns one UDP socket that sends packets to a fixed multicast group and port. Open recreates it,
 * bound to the group port with address reuse and a TTL, then tries to join the group. SendUdpMsg
 * can steer each datagram out a chosen interface. Close can run any number of times and also runs
 * from the destructor.
 */
#include "Logic/MulticastSocket.h"

#include "Logic/NetInterfaces.h"
#include "base/Log.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

CMulticastSocket::~CMulticastSocket()
{
    Close();
}

int CMulticastSocket::Open()
{
    Close();
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(kPort));
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    // If any of the three steps fails, the descriptor is closed and the object stays closed, since
    // m_socket is set only afterwards.
    if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        LogError(QStringLiteral("Multicast Socket Create Error"));
        if (fd >= 0)
            ::close(fd);
        return 0;
    }
    const unsigned char ttl = kTtl;
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    m_socket = fd;
    // The program never reads the group, so a failed join (no default route,
    // ENODEV) is logged and the socket kept: every invitation chooses its way out.
    ip_mreq group{};
    inet_pton(AF_INET, kGroup, &group.imr_multiaddr);
    group.imr_interface.s_addr = htonl(INADDR_ANY);
    if (setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) != 0) {
        LogError(QStringLiteral("IP_ADD_MEMBERSHIP Error"));
        return -1;
    }
    return 1;
}

void CMulticastSocket::Close()
{
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
}

int CMulticastSocket::SendUdpMsg(const SocketMsg* msg, const NetInterface* via)
{
    // A closed socket reports EBADF; a null, empty or oversize packet reports EINVAL.
    if (m_socket < 0 || !msg || msg->Length <= 0 || msg->Length > kMaxPacketLength) {
        errno = m_socket < 0 ? EBADF : EINVAL;
        return -1;
    }
    if (via) {
        // The interface choice is a socket option, so it stays in force for later sends, including
        // ones without `via`, until it is set again.
        ip_mreqn out{};
        out.imr_ifindex = int(via->index);
        out.imr_address.s_addr = htonl(via->address);
        if (setsockopt(m_socket, IPPROTO_IP, IP_MULTICAST_IF, &out, sizeof out) != 0)
            return -1;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(kPort));
    inet_pton(AF_INET, kGroup, &to.sin_addr);
    return int(sendto(m_socket, msg->Data, size_t(msg->Length), MSG_NOSIGNAL,
                      reinterpret_cast<sockaddr*>(&to), sizeof to));
}
