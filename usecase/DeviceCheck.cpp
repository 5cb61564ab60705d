/*
 * Probes each device's web interface by downloading its card-list export into a temporary
 * directory. The download uses the credentials and HTTPS pin a transfer would use. The transfer
 * result and HTTP status are then sorted into a state. CheckDevices spreads the devices over
 * worker threads that take indices from a shared atomic counter. Each thread writes only its own
 * slot of the result vector, and the results are summed into one line.
 */
#include "usecase/DeviceCheck.h"

#include "store/DbAccess.h"
#include "transfer/DeviceSync.h"
#include "transfer/HttpAuthSettings.h"
#include "transfer/HttpTransfer.h"

#include <QCoreApplication>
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
    // The directory and the answer file in it go when `dir` leaves scope. If the directory cannot
    // be made, the device is never contacted: the result is a local failure with status 0, which
    // ends as Unreachable.
    QTemporaryDir dir;
    QElapsedTimer timer;
    timer.start();
    // Over HTTPS the key is checked against its pin as a transfer would; a
    // check records no pin of its own.
    const QString url = DeviceUrl(device.ID, device.IP, QStringLiteral("/api/rfkey/export"));
    const bool secure = url.startsWith(QLatin1String("https://"));
    DeviceHttpsRecord https;
    HttpsKeyCheck key;
    // When the HTTPS record cannot be read, `key` keeps its default pin.
    if (CDbAccess::GetInstance()->GetDeviceHttps(device.ID, &https) == 0)
        key.Pin = https.Pin;
    // The key check is passed only for an https URL; plain HTTP gets a null pointer and no key is
    // checked.
    const int result = dir.isValid() ? DownloadHttpFile(url, dir.filePath(QStringLiteral("answer")),
                                                        ReadDeviceHttpAuthSettings(device.MAC),
                                                        secure ? &key : nullptr, &r.httpStatus)
                                     : int(kTransferLocalFailure);
    r.milliseconds = timer.elapsed();
    // The key change and the authentication failure are tested first, so they win over the
    // status-based cases below. An unknown result still counts as Accepted with a 2xx status. For
    // example, unknown with 204 gives Accepted, with 500 gives Answered, and with status 0 gives
    // Unreachable.
    if (result == kTransferKeyChanged)
        r.state = DeviceCheckResult::State::KeyChanged;
    else if (result == kTransferAuthFailed)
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
        return QCoreApplication::translate("CDeviceCheck", "reachable, credentials accepted");
    case State::Refused:
        return QCoreApplication::translate("CDeviceCheck", "reachable, credentials refused");
    case State::Answered:
        return QCoreApplication::translate("CDeviceCheck", "reachable, answered HTTP %1")
            .arg(httpStatus);
    case State::KeyChanged:
        return QCoreApplication::translate(
            "CDeviceCheck", "reachable, but its key is not the pinned one (devices trust)");
    case State::Unreachable:
        break;
    }
    return QCoreApplication::translate("CDeviceCheck", "unreachable");
}

Result<std::vector<DeviceCheckResult>> CheckDevices(const std::vector<DeviceRecord>& devices,
                                                    int jobs)
{
    // Sized up front so each worker writes its own index without locking, and the results keep the
    // input order.
    std::vector<DeviceCheckResult> results(devices.size());
    std::atomic<size_t> next{0};
    auto worker = [&] {
        // `next++` hands each index to exactly one thread. A thread stops once the counter passes
        // the end.
        for (size_t i = next++; i < devices.size(); i = next++)
            results[i] = CheckOne(devices[i]);
    };
    std::vector<std::thread> threads;
    // At least one thread even for `jobs` of 0 or less, and never more than there are devices. For
    // example, 3 devices with `jobs` 8 start 3 threads, and an empty list starts none.
    const size_t n = std::min(devices.size(), size_t(std::max(jobs, 1)));
    for (size_t t = 0; t < n; ++t)
        threads.emplace_back(worker);
    for (std::thread& t : threads)
        t.join();
    const auto accepted = std::count_if(results.begin(), results.end(), [](const auto& r) {
        return r.state == DeviceCheckResult::State::Accepted;
    });
    const QString line = QCoreApplication::translate(
                             "CDeviceCheck", "%1 devices: %2 accepted the credentials, %3 did not")
                             .arg(results.size())
                             .arg(accepted)
                             .arg(qsizetype(results.size()) - accepted);
    // An empty list counts as done, since zero accepted equals zero results.
    const Outcome outcome =
        accepted == qsizetype(results.size()) ? Outcome::Done(line) : Outcome::Failed(line);
    return {outcome, std::move(results)};
}
