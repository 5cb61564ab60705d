#pragma once
#include "base/CommBase.h"

#include <QByteArray>
#include <atomic>
#include <vector>

// The log channel: one UDP socket bound on 127.0.0.1, sending to the log viewer
// at 127.0.0.1 port 106.
class CCommUdp : public CCommBase {
public:
    static constexpr unsigned short kViewerPort = 106;
    static constexpr unsigned short kFirstLocalPort = 122;
    static constexpr unsigned short kLastLocalPort = 137;

    ~CCommUdp() override;
    // Binds the first free port of 122..137; where the system refuses those ports
    // for lack of privilege, an OS-chosen one. 0, or -1 when no socket can be had
    // (the program's start-up then ends with its message).
    int Open() override;
    int Receive(char* buffer, int length) override;
    int Send(const char* bytes, int length) override;
    // Each packet as a datagram of its own, in order, with as few system calls
    // as the kernel allows; where no viewer listens, only the first. How many
    // went out.
    int SendMany(const std::vector<QByteArray>& packets);
    int Close() override;

    int LocalPort() const;

private:
    // Whether the kernel has answered a datagram with "port unreachable" since
    // it was last asked (it forgets once asked).
    static bool NobodyListens(int fd);

    std::atomic<int> m_socket{-1};
};
