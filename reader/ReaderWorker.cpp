/*
 * Runs jobs one at a time, in queue order, on a detached thread that shares the Queue with the
 * worker through shared_ptr. Run's ticket in queued is met once done reaches it. After the
 * destructor sets closed, the thread drains every queued job before ending.
 */
#include "reader/ReaderWorker.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

struct CReaderWorker::Queue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> jobs;
    uint64_t queued = 0;
    uint64_t done = 0;
    bool closed = false;
};

CReaderWorker::CReaderWorker(Clock::time_point deadline)
    : m_queue(std::make_shared<Queue>()), m_deadline(deadline)
{
    std::thread(&CReaderWorker::Loop, m_queue).detach();
}

CReaderWorker::~CReaderWorker()
{
    std::lock_guard lock(m_queue->mutex);
    m_queue->closed = true;
    m_queue->changed.notify_all();
}

bool CReaderWorker::Run(std::function<void()> job)
{
    std::unique_lock lock(m_queue->mutex);
    m_queue->jobs.push_back(std::move(job));
    const uint64_t mine = ++m_queue->queued;
    m_queue->changed.notify_all();
    // At the deadline the predicate is checked once more, so a job finished just then still
    // returns true.
    return m_queue->changed.wait_until(lock, m_deadline, [&] { return m_queue->done >= mine; });
}

void CReaderWorker::Loop(std::shared_ptr<Queue> queue)
{
    std::unique_lock lock(queue->mutex);
    for (;;) {
        queue->changed.wait(lock, [&] { return !queue->jobs.empty() || queue->closed; });
        if (queue->jobs.empty())
            return;
        std::function<void()> job = std::move(queue->jobs.front());
        queue->jobs.pop_front();
        lock.unlock();
        job();
        lock.lock();
        ++queue->done;
        queue->changed.notify_all();
    }
}
