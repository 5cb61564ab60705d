#pragma once
#include "Logic/SocketMsg.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

// Thousands of devices each hold a connection, so the soft descriptor limit is
// raised as far as the hard one allows.
void RaiseDescriptorLimit();

// The TCP server the devices connect to: accepts, cuts each connection's byte
// stream into packets and hands them on, and sends a packet to one device.
class CStreamSocket {
public:
    static constexpr int kPort = 8501;
    static constexpr int kBacklog = 10000;
    // A send to a device that does not read gives up after this long.
    static constexpr int kSendWaitMs = 200;
    // Pause after a failing accept (descriptor limit, aborted connection).
    static constexpr int kAcceptPauseMs = 100;

    using ConnectedHandler = std::function<void(const QString& ip, int port)>;
    using PacketHandler = std::function<void(const SocketMsg& msg)>;
    using PassHandler = std::function<void()>;

    // `port` 0 takes any free port (tests).
    explicit CStreamSocket(int port = kPort);
    ~CStreamSocket();
    CStreamSocket(const CStreamSocket&) = delete;
    CStreamSocket& operator=(const CStreamSocket&) = delete;

    // Called on the server thread for each accepted connection and each
    // packet, and after each wait's connections and packets have been handed
    // on (before the next wait), so the handlers may pass them on together.
    void SetHandlers(ConnectedHandler connected, PacketHandler packet, PassHandler passEnd = {});

    int Listen();
    // The server loop; returns 0 once Stop has been called.
    int Run();
    void Stop();
    // Once Run has returned (or never ran): closes every connection and the
    // listening socket, so Listen and Run may follow.
    void Close();

    // 0 when the whole packet went out; -1 after "SendTcpMsg failed.". Port 0
    // matches any port; the newest connection matching is used.
    int SendTcpMsg(const uint8_t* bytes, const QString* ip, int port, int length);

    int LocalPort() const;
    // Connections open, the ended ones not yet closed included.
    int ClientCount();

private:
    struct ClientEntry {
        QString PeerIP;
        int PeerPort = 0;
        int Socket = -1;
        std::vector<uint8_t> carry;            // unconsumed tail of this connection's stream
        std::list<ClientEntry>::iterator self; // its place in the list, for EndClients
        uint64_t serial = 0;                   // higher for a newer connection
        uint64_t key = 0;                      // PeerKey, in m_byPeer
    };
    // A peer's address (network order) and port, as one number.
    static uint64_t PeerKey(uint32_t addr, int port)
    {
        return (uint64_t(addr) << 32) | uint32_t(port);
    }

    // A connection taken off the listening socket by the accepting thread.
    struct Accepted {
        int fd;
        uint32_t addr; // network order
        uint16_t port; // network order
    };
    // The accepting thread: takes connections as fast as they come, so the
    // kernel's short queue of unaccepted ones never overflows in a burst.
    void AcceptLoop();
    // On the server thread: what the accepting thread took joins the wait.
    void TakeAccepted();
    // false when the connection has ended.
    bool ServeClient(ClientEntry& entry, SocketMsg& msg);
    // Closes the connections of m_ended (this pass's ended ones).
    void EndClients();
    // Waits `ms`, or less once Stop has been called.
    void Pause(int ms) const;
    // Adds `fd` to the wait; `tag` comes back with its events.
    void Watch(int fd, uint64_t tag);
    // Tags of the wait besides the connections' serials (which start at 1).
    static constexpr uint64_t kStopTag = 0;
    static constexpr uint64_t kAcceptedTag = ~uint64_t(0);

    int m_port;
    int m_listen = -1;
    int m_wake = -1;          // eventfd that ends a wait early (Stop); stays set once written
    int m_acceptedEvent = -1; // eventfd: m_accepted has connections
    std::mutex m_acceptedLock;
    std::vector<Accepted> m_accepted;
    std::vector<Accepted> m_taking; // the server thread's, while it joins them
    int m_epoll = -1;               // the one wait over every connection, the hand-over and Stop
    std::atomic<int> m_running{1};
    std::list<ClientEntry> m_clients; // newest first; changed only on the server thread
    std::vector<std::list<ClientEntry>::iterator> m_ended; // this pass's ended connections
    std::vector<int> m_closing;                            // their descriptors, for EndClients
    // The connections by serial, the tag of their events (server thread only).
    std::unordered_map<uint64_t, ClientEntry*> m_bySerial;
    // Descriptors duplicated by senders and not yet closed (under m_clientLock
    // when one is made).
    std::atomic<int> m_spares{0};
    // Ended connections unlinked but not yet closed: they still count.
    std::atomic<int> m_unclosed{0};
    // The same connections by peer address and port (under m_clientLock), so a
    // send to one of tens of thousands of devices finds it without a walk.
    std::unordered_multimap<uint64_t, ClientEntry*> m_byPeer;
    uint64_t m_added = 0;
    std::mutex m_clientLock;
    ConnectedHandler m_onConnected;
    PacketHandler m_onPacket;
    PassHandler m_onPassEnd;
};
