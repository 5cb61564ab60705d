/*
 * Runs one device's pull or push through transfer/DeviceSync and turns the sync result into a
 * Result holding a TransferDetail and a translated message. A caller's Runner, when given, wraps
 * only the transfer call, so the caller decides where it runs. A push of a device that an agent
 * serves goes to CAgents instead of DeviceSync and is reported from the agent's fleet result.
 * TrustShownKey reads the device again from the store before handing it to CDeviceHttpsService.
 */
#include "usecase/DeviceTransfer.h"

#include "store/DbAccess.h"
#include "transfer/DeviceSync.h"
#include "usecase/Agents.h"
#include "usecase/CoreTexts.h"
#include "usecase/DeviceHttpsService.h"

namespace {

// Adapts the Runner to the SyncRunner that DeviceSync takes. An empty Runner gives an empty
// SyncRunner. Otherwise the transfer's outcome is captured by reference inside the wrapped call
// and returned once run returns; if run never calls it, a default SyncOutcome comes back.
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
    // A device an agent serves is pushed by its agent, where the device is;
    // this workstation shows the agent's result.
    if (!CAgents::ServingAgent(deviceId).isEmpty()) {
        DeviceRecord device;
        device.ID = deviceId;
        device.IP = ip;
        device.MAC = mac;
        FleetResult result;
        // Pushes the one device as a fleet of one and takes its only result, inside the Runner
        // just as a direct push would run.
        const auto handOff = [&] { result = CAgents::Push({device}, 1).value.results.front(); };
        if (run)
            run(handOff);
        else
            handOff();
        const QString message = TranslatedCoreText(result.message);
        const TransferDetail detail{result.cards, QString(), QString()};
        return {result.outcome == FleetOutcome::Done ? Outcome::Done(message)
                                                     : Outcome::Failed(message),
                detail};
    }
    return Reported(PushDevice(deviceId, ip, mac, Through(run)));
}

Outcome CDeviceTransfer::TrustShownKey(int deviceId)
{
    DeviceRecord device;
    // A read error and a missing row (ID 0) fail alike, with the same message as a failed update.
    if (CDbAccess::GetInstance()->GetDeviceById(deviceId, &device) != 0 || device.ID == 0)
        return Outcome::Failed(kMsgUpdateFailed);
    return CDeviceHttpsService::Trust(device);
}
