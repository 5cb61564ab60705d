#pragma once
#include <chrono>
#include <functional>
#include <memory>

// Runs the reader calls of one read in order on a thread of their own, so a
// daemon or reader that hangs never holds the caller past the read's deadline.
// A job that misses the deadline still runs to its end, and so do the jobs
// queued after it: the thread ends once the worker is gone and its queue is empty.
class CReaderWorker {
public:
    using Clock = std::chrono::steady_clock;

    explicit CReaderWorker(Clock::time_point deadline);
    ~CReaderWorker();
    CReaderWorker(const CReaderWorker&) = delete;
    CReaderWorker& operator=(const CReaderWorker&) = delete;

    // Queues `job` and waits for it. False when it had not finished by the
    // deadline; what it touches then belongs to the worker until it ends.
    bool Run(std::function<void()> job);

private:
    struct Queue;
    static void Loop(std::shared_ptr<Queue> queue);

    std::shared_ptr<Queue> m_queue;
    Clock::time_point m_deadline;
};
