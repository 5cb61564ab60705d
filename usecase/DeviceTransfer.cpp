#include "usecase/DeviceTransfer.h"

#include "store/DbAccess.h"
#include "transfer/DeviceSync.h"
#include "usecase/CoreTexts.h"
#include "usecase/DeviceHttpsService.h"

namespace {

SyncRunner Through(const CDeviceTransfer::Runner& run)
{
    if (!run)
        return {};
    return [run](const std::function<SyncOutcome()>& transfer) {
        SyncOutcome o;
        run([&] { o = transfer(); });
        return o;
    };
}

Result<TransferDetail> Reported(const SyncOutcome& o)
{
    const TransferDetail detail{o.Cards, o.KeyPinned, o.KeyShown};
    const QString message = TranslatedCoreText(o.Message);
    return {o.Succeeded ? Outcome::Done(message) : Outcome::Failed(message), detail};
}

} // namespace

Result<TransferDetail> CDeviceTransfer::UpdateFrom(int deviceId, const QString& ip,
                                                   const QString& mac, const Runner& run)
{
    return Reported(PullDevice(deviceId, ip, mac, Through(run)));
}

Result<TransferDetail> CDeviceTransfer::UpdateTo(int deviceId, const QString& ip,
                                                 const QString& mac, const Runner& run)
{
    return Reported(PushDevice(deviceId, ip, mac, Through(run)));
}

Outcome CDeviceTransfer::TrustShownKey(int deviceId)
{
    DeviceRecord device;
    if (CDbAccess::GetInstance()->GetDeviceById(deviceId, &device) != 0 || device.ID == 0)
        return Outcome::Failed(kMsgUpdateFailed);
    return CDeviceHttpsService::Trust(device);
}
