#pragma once
#include "base/HistorySource.h"
#include "base/Outcome.h"
#include "ui/WaitDlg.h"

#include <functional>

#include <memory>
#include <thread>

// Runs a long operation: the worker gets the job on a thread of its own while
// the progress dialog stays up; returns once the worker has set the status word
// to 2 and the dialog has ended. The worker is not waited for beyond that (it
// may still be showing its result message), so its thread keeps the job and the
// status word alive for as long as it runs, whatever it touches after the status.
template <class Job>
void RunLongOperation(QWidget* parent, std::shared_ptr<Job> job, int (*worker)(Job*))
{
    CWaitDlg wait(parent);
    std::shared_ptr<std::atomic<int>> status = wait.m_status;
    job->Status = status.get();
    // The worker's changes are recorded under the button that started them.
    std::thread([job, status, worker, label = CHistorySource::Label()] {
        CHistorySource::Scope named(label);
        worker(job.get());
    }).detach();
    wait.exec();
}

// Work run behind the progress dialog, as RunLongOperation runs a worker;
// returns once it has ended and the dialog with it.
struct LongWorkJob {
    std::function<void()> work;
    std::atomic<int>* Status = nullptr;
};

inline void RunLongWork(QWidget* parent, std::function<void()> work)
{
    auto job = std::make_shared<LongWorkJob>();
    job->work = std::move(work);
    RunLongOperation(
        parent, job, +[](LongWorkJob* j) {
            j->work();
            j->Status->store(2);
            return 0;
        });
}

// A use case run behind the progress dialog; its outcome once the dialog has
// ended, for the window to show.
inline Outcome RunLongUseCase(QWidget* parent, const std::function<Outcome()>& work)
{
    Outcome outcome;
    RunLongWork(parent, [&] { outcome = work(); });
    return outcome;
}
