/*
 * Checks that RunLongOperation keeps the shared job alive for as long as its worker runs. The test
 * drops its own reference to the job. Two promises then make the worker's late writes wait until
 * the test lets them go. Finally the test spins the event loop until the weak pointer shows that
 * the job was released.
 */
#include "ui/LongOperation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <future>
#include <gtest/gtest.h>

namespace {

struct ProbeJob {
    std::atomic<int>* Status = nullptr;
    std::string Note;
};

std::promise<void> g_handlerDone;
std::promise<void> g_workerDone;

// Goes on with its job after the progress dialog has ended, as a worker that
// shows its result message does.
int LateWorker(ProbeJob* job)
{
    job->Status->store(2);
    // The worker blocks here until the test sets g_handlerDone. Its writes below therefore happen
    // after the test has dropped its own reference.
    g_handlerDone.get_future().wait();
    job->Note = "written after the dialog ended";
    job->Status->store(3);
    g_workerDone.set_value();
    return 0;
}

TEST(LongOperation, TheWorkersThreadKeepsItsJobUntilItEnds)
{
    auto job = std::make_shared<ProbeJob>();
    const std::weak_ptr<ProbeJob> watch = job;
    RunLongOperation(nullptr, job, &LateWorker);
    job.reset();
    // Only the worker's side still holds the job here, so it must not have been freed yet.
    EXPECT_FALSE(watch.expired());

    g_handlerDone.set_value();
    g_workerDone.get_future().wait();
    QElapsedTimer clock;
    clock.start();
    while (!watch.expired() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(watch.expired()) << "released with the worker's thread";
}

} // namespace
