/*
 * Queues calls from any thread and runs them as one batch on the object's thread; while a wake is
 * pending, further posts only add to the queue.
 */
#include "ui/UiMailbox.h"

void CUiMailbox::Post(std::function<void()> call)
{
    bool wake = false;
    {
        std::lock_guard guard(m_lock);
        m_calls.push_back(std::move(call));
        wake = !m_wakePending;
        m_wakePending = true;
    }
    if (wake)
        QMetaObject::invokeMethod(this, "Drain", Qt::QueuedConnection);
}

void CUiMailbox::Drain()
{
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard guard(m_lock);
        calls.swap(m_calls);
        m_wakePending = false;
    }
    // Calls run outside the lock, so a call may Post again; that schedules a new Drain.
    for (const std::function<void()>& call : calls)
        call();
}
