#include "usecase/DeviceCheck.h"

#include "transfer/HttpAuthSettings.h"
#include "transfer/HttpTransfer.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <thread>

namespace {

DeviceCheckResult CheckOne(const DeviceRecord& device)
{
    DeviceCheckResult r;
    r.device = device;
    QTemporaryDir dir;
    QElapsedTimer timer;
    timer.start();
    const int result =
        dir.isValid()
            ? DownloadHttpFile(QStringLiteral("http://%1/api/rfkey/export").arg(device.IP),
                               dir.filePath(QStringLiteral("answer")),
                               ReadDeviceHttpAuthSettings(device.MAC), &r.httpStatus)
            : int(kTransferLocalFailure);
    r.milliseconds = timer.elapsed();
    if (result == kTransferAuthFailed)
        r.state = DeviceCheckResult::State::Refused;
    else if (result == kTransferOk ||
             (result == kTransferUnknown && r.httpStatus >= 200 && r.httpStatus < 300))
        r.state = DeviceCheckResult::State::Accepted;
    else if (r.httpStatus > 0)
        r.state = DeviceCheckResult::State::Answered;
    else
        r.state = DeviceCheckResult::State::Unreachable;
    return r;
}

} // namespace

QString DeviceCheckResult::Text() const
{
    switch (state) {
    case State::Accepted:
        return QStringLiteral("reachable, credentials accepted");
    case State::Refused:
        return QStringLiteral("reachable, credentials refused");
    case State::Answered:
        return QStringLiteral("reachable, answered HTTP %1").arg(httpStatus);
    case State::Unreachable:
        break;
    }
    return QStringLiteral("unreachable");
}

std::vector<DeviceCheckResult> CheckDevices(const std::vector<DeviceRecord>& devices, int jobs)
{
    std::vector<DeviceCheckResult> results(devices.size());
    std::atomic<size_t> next{0};
    auto worker = [&] {
        for (size_t i = next++; i < devices.size(); i = next++)
            results[i] = CheckOne(devices[i]);
    };
    std::vector<std::thread> threads;
    const size_t n = std::min(devices.size(), size_t(std::max(jobs, 1)));
    for (size_t t = 0; t < n; ++t)
        threads.emplace_back(worker);
    for (std::thread& t : threads)
        t.join();
    return results;
}
