#pragma once
#include <QByteArray>
#include <vector>

// While one lives on a thread, the log lines that thread writes are kept and
// sent together when it ends (or when many have gathered), in order, with one
// system call: a thread that logs a line per device of a burst (the TCP
// server) then pays for its lines in bulk. Open one only around work that does
// not wait, so no line is held back for long.
class CLogBatch {
public:
    static constexpr size_t kMaxHeld = 64;

    CLogBatch();
    ~CLogBatch();
    CLogBatch(const CLogBatch&) = delete;
    CLogBatch& operator=(const CLogBatch&) = delete;

    // LogWrite: true when a batch of this thread took the packet.
    static bool Hold(QByteArray packet);

private:
    void Flush();

    CLogBatch* m_outer;
    std::vector<QByteArray> m_packets;
};
