/*
 * Batches nest per thread: each one pushes itself on construction, and its destructor sends what
 * it held before the outer batch is restored.
 */
#include "base/LogBatch.h"

#include "base/CommControl.h"

namespace {
thread_local CLogBatch* t_batch = nullptr;
} // namespace

CLogBatch::CLogBatch() : m_outer(t_batch)
{
    t_batch = this;
}

CLogBatch::~CLogBatch()
{
    Flush();
    t_batch = m_outer;
}

bool CLogBatch::Hold(QByteArray packet)
{
    CLogBatch* batch = t_batch;
    if (!batch)
        return false;
    batch->m_packets.push_back(std::move(packet));
    // At 64 held packets they go out at once.
    if (batch->m_packets.size() >= kMaxHeld)
        batch->Flush();
    return true;
}

void CLogBatch::Flush()
{
    if (m_packets.empty())
        return;
    CCommControl::GetInstance()->Channel().SendMany(m_packets);
    m_packets.clear();
}
