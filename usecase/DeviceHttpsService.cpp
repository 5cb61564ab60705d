/*
 * Keeps a device's HTTPS flag and key pin in the store. SetHttps writes the flag and IsHttps reads
 * it. Trust makes a key the device's pin: it prefers the offered pin recorded in the store, and
 * otherwise reads the key the device shows now.
 */
#include "usecase/DeviceHttpsService.h"

#include "store/DbAccess.h"
#include "transfer/DeviceSync.h"
#include "transfer/HttpTransfer.h"
#include "usecase/DeviceSelector.h"

#include <QCoreApplication>

Outcome CDeviceHttpsService::SetHttps(const DeviceRecord& device, bool https)
{
    // Any nonzero store result is a failure naming the device; on success only the on/off message
    // is returned.
    if (CDbAccess::GetInstance()->SetDeviceHttps(device.ID, https) != 0)
        return Outcome::Failed(QCoreApplication::translate("CDeviceHttpsService", "Saving failed."),
                               DescribeDevice(device));
    return Outcome::Done(https
                             ? QCoreApplication::translate("CDeviceHttpsService", "HTTPS on for")
                             : QCoreApplication::translate("CDeviceHttpsService", "HTTPS off for"));
}

bool CDeviceHttpsService::IsHttps(int deviceId)
{
    DeviceHttpsRecord stored;
    // A read failure counts the same as plain HTTP.
    return CDbAccess::GetInstance()->GetDeviceHttps(deviceId, &stored) == 0 && stored.Https;
}

Result<TrustedPin> CDeviceHttpsService::Trust(const DeviceRecord& device)
{
    CDbAccess* db = CDbAccess::GetInstance();
    DeviceHttpsRecord stored;
    if (db->GetDeviceHttps(device.ID, &stored) != 0)
        return Outcome::Failed(
            QCoreApplication::translate("CDeviceHttpsService", "The store could not be read."),
            DescribeDevice(device));
    // Trust applies only to a device marked for HTTPS; any other is refused before any network
    // contact.
    if (!stored.Https)
        return Outcome::Refused(
            QCoreApplication::translate("CDeviceHttpsService",
                                        "%1 is not reached over HTTPS (devices modify --https).")
                .arg(DescribeDevice(device)));
    // An offered pin stored for the device is used as it is, and the device is not contacted. Only
    // an empty one makes Trust read the key over the network.
    QString key = stored.OfferedPin;
    if (key.isEmpty()) {
        QString error;
        key = ReadServerKeyPin(DeviceUrl(device.ID, device.IP, QStringLiteral("/")), &error);
        if (key.isEmpty())
            return Outcome::Failed(
                QCoreApplication::translate("CDeviceHttpsService",
                                            "The HTTPS key of %1 could not be read.")
                    .arg(DescribeDevice(device)),
                error);
    }
    // The chosen key becomes the pin and the offered pin is cleared in the same call.
    if (db->SetDeviceHttpsPins(device.ID, key, QString()) != 0)
        return Outcome::Failed(QCoreApplication::translate("CDeviceHttpsService", "Saving failed."),
                               DescribeDevice(device));
    // The previous pin comes from the record read before the write, so the message and the value
    // can name what was replaced.
    const TrustedPin pins{key, stored.Pin};
    return {Outcome::Done(
                stored.Pin.isEmpty()
                    ? QCoreApplication::translate("CDeviceHttpsService",
                                                  "Trusted the HTTPS key %1 of %2.")
                          .arg(key, DescribeDevice(device))
                    : QCoreApplication::translate("CDeviceHttpsService",
                                                  "Trusted the HTTPS key %1 of %2 in place of %3.")
                          .arg(key, DescribeDevice(device), stored.Pin)),
            pins};
}
