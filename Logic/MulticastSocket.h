#pragma once
#include "Logic/SocketMsg.h"

struct NetInterface;

// The datagram socket the invitations leave by: bound to the group port with
// address reuse, a member of the group where the default route allows it, TTL
// 5. It is never read, so sending never depends on the membership.
class CMulticastSocket {
public:
    static constexpr const char* kGroup = "238.8.8.1";
    static constexpr int kPort = 8500;
    static constexpr int kTtl = 5;

    CMulticastSocket() = default;
    ~CMulticastSocket();
    CMulticastSocket(const CMulticastSocket&) = delete;
    CMulticastSocket& operator=(const CMulticastSocket&) = delete;

    // 1 ready; 0 not created or bound; -1 ready, but the group could not be
    // joined (a PC without a default route): the socket sends all the same.
    int Open();
    void Close();
    bool IsOpen() const { return m_socket >= 0; }
    // One datagram of the packet to the group, out through `via` (its index and
    // address) or, when null, where the routing table sends it. Bytes sent, or
    // -1 with errno set.
    int SendUdpMsg(const SocketMsg* msg, const NetInterface* via = nullptr);

private:
    int m_socket = -1;
};
