#pragma once
#include "store/HistorySource.h"
#include "ui/WaitDlg.h"
#include "usecase/Outcome.h"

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

// A use case run behind the progress dialog, as RunLongOperation runs a worker;
// its outcome once the dialog has ended, for the window to show.
struct UseCaseJob {
    std::function<Outcome()> work;
    Outcome outcome;
    std::atomic<int>* Status = nullptr;
};

inline Outcome RunLongUseCase(QWidget* parent, std::function<Outcome()> work)
{
    auto job = std::make_shared<UseCaseJob>();
    job->work = std::move(work);
    RunLongOperation(
        parent, job, +[](UseCaseJob* j) {
            j->outcome = j->work();
            j->Status->store(2);
            return 0;
        });
    return job->outcome;
}
