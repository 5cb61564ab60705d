#include "transfer/DeviceSync.h"

#include "base/WFormat.h"
#include "cardlist/CardTransfer.h"
#include "cardlist/RfKeyXml.h"
#include "store/DbAccess.h"
#include "transfer/DeviceWorkDirs.h"
#include "transfer/HttpTransfer.h"

#include <QFileInfo>

namespace {

const QString kExportPath = QStringLiteral("/api/rfkey/export");
const QString kImportPath = QStringLiteral("/api/rfkey/import");

QString DeviceUrl(const QString& ip, const QString& path)
{
    return WFormatV(QStringLiteral("http://%s%s"), ip, path);
}

bool Succeeded(int result, long httpStatus)
{
    return result == kTransferOk ||
           (result == kTransferUnknown && httpStatus >= 200 && httpStatus < 300);
}

SyncOutcome Outcome(int result, long httpStatus)
{
    SyncOutcome o;
    o.Result = result;
    o.HttpStatus = httpStatus;
    o.Succeeded = Succeeded(result, httpStatus);
    o.Message = SyncMessage(result, httpStatus);
    return o;
}

void Finish(SyncJob* job)
{
    if (job->Status)
        job->Status->store(2);
}

} // namespace

QString SyncMessage(int result, long httpStatus)
{
    switch (result) {
    case kTransferBadRequest:
        return kMsgErrorCommand;
    case kTransferAuthFailed:
        return kMsgAuthFailed;
    default:
        return Succeeded(result, httpStatus) ? kMsgUpdateSucceeded : kMsgUpdateFailed;
    }
}

int PrepareUpdateFromDevice(int deviceId, const QString& ip, const QString& mac, SyncJob& job)
{
    job.OwnerKey = OwnerKey(deviceId);
    job.Url = DeviceUrl(ip, kExportPath);
    job.Mac = mac;
    job.LocalPath = GetUpdateFromFile(mac);
    if (job.LocalPath.isEmpty())
        return -1;
    // Devices added before their directories existed get them now.
    CreateDeviceWorkDirs(mac);
    ClearDirectoryFiles(GetUpdateFromDir(mac));
    return 0;
}

int PrepareUpdateToDevice(int deviceId, const QString& ip, const QString& mac, SyncJob& job)
{
    job.OwnerKey.clear();
    job.Url = DeviceUrl(ip, kImportPath);
    job.Mac = mac;
    job.Cards = 0;
    job.LocalPath = GetUpdateToFile(mac);
    if (job.LocalPath.isEmpty())
        return -1;
    CreateDeviceWorkDirs(mac);
    // Counted before the list is read: a change made meanwhile stays to be sent.
    job.ListOwner = OwnerKey(deviceId);
    job.ListChanges = CDbAccess::GetInstance()->CardListChanges(job.ListOwner);
    return BuildUpdateToFile(job.ListOwner, job.LocalPath, &job.Cards);
}

int BuildUpdateToFile(const QString& ownerKey, const QString& localPath, int* cards)
{
    CDbAccess* db = CDbAccess::GetInstance();
    CardRecord* list = ownerKey.isEmpty() ? nullptr : db->ListCards(ownerKey);
    const int result = WriteRfxmlFile(list, localPath.toUtf8().constData());
    if (cards) {
        *cards = 0;
        for (const CardRecord* c = list; c && result == 0; c = c->next)
            ++*cards;
    }
    FreeCardList(list);
    return result;
}

namespace {
SyncOutcome Download(const SyncJob& job)
{
    long status = 0;
    const int result =
        DownloadHttpFile(job.Url, job.LocalPath, ReadDeviceHttpAuthSettings(job.Mac), &status);
    return Outcome(result, status);
}

// An empty answer is an empty list; the reader would only log it as broken.
bool HoldsList(const SyncJob& job)
{
    return QFileInfo(job.LocalPath).size() > 0;
}
} // namespace

SyncOutcome DownloadDeviceCards(const SyncJob& job, CardRecord** list)
{
    *list = nullptr;
    SyncOutcome o = Download(job);
    if (!o.Succeeded)
        return o;
    if (HoldsList(job))
        *list = CRfKeyXml::ParseRfxmlFile(job.LocalPath.toUtf8().constData());
    for (const CardRecord* c = *list; c; c = c->next)
        ++o.Cards;
    return o;
}

SyncOutcome UpdateFromDevice(const SyncJob& job)
{
    SyncOutcome o = Download(job);
    if (!o.Succeeded)
        return o;
    if (!HoldsList(job)) {
        CDbAccess::GetInstance()->MarkCardListSent(job.OwnerKey);
        return o;
    }
    // Stored as it is read: a device's whole list is never held at once.
    int skipped = 0;
    ImportRfxmlFile(job.LocalPath.toUtf8().constData(), job.OwnerKey, &o.Cards, &skipped);
    // Cards the store could not take make it a failed update, not a success.
    if (skipped > 0) {
        o.Succeeded = false;
        o.Message = kMsgUpdateFailed;
    } else {
        CDbAccess::GetInstance()->MarkCardListSent(job.OwnerKey);
    }
    return o;
}

SyncOutcome UpdateToDevice(const SyncJob& job)
{
    long status = 0;
    const int result =
        UploadHttpFile(job.Url, job.LocalPath, ReadDeviceHttpAuthSettings(job.Mac), &status);
    SyncOutcome o = Outcome(result, status);
    o.Cards = o.Succeeded ? job.Cards : 0;
    if (o.Succeeded && !job.ListOwner.isEmpty())
        CDbAccess::GetInstance()->MarkCardListSent(job.ListOwner, job.ListChanges);
    return o;
}

int UpdateFromDeviceThread(SyncJob* job)
{
    if (!job)
        return -1;
    job->Message = UpdateFromDevice(*job).Message;
    Finish(job);
    return 0;
}

int UpdateToDeviceThread(SyncJob* job)
{
    if (!job)
        return -1;
    job->Message = UpdateToDevice(*job).Message;
    Finish(job);
    return 0;
}
