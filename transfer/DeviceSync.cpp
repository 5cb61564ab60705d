/*
 * Runs the two card-list synchronisations of one device over HTTP or HTTPS. Preparation holds the
 * device through CDeviceLock and fills a SyncJob with its URL, MAC, work file and owner keys; for
 * an upload it also writes the cards to that file. The transfer step then downloads or uploads the
 * file and turns the transfer result into a SyncOutcome, going through Transfer, which checks and
 * records the HTTPS key pin. Preparation must come first, because the transfer reads only what it
 * put in the job. PullDevice and PushDevice chain the two steps, and the thread workers copy the
 * outcome back into the job and set its status to 2.
 */
#include "transfer/DeviceSync.h"

#include "base/WFormat.h"
#include "cardlist/CardTransfer.h"
#include "cardlist/RfKeyXml.h"
#include "store/DbAccess.h"
#include "store/StoreOperation.h"
#include "transfer/DeviceWorkDirs.h"
#include "transfer/HttpTransfer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

namespace {

const QString kExportPath = QStringLiteral("/api/rfkey/export");
const QString kImportPath = QStringLiteral("/api/rfkey/import");

bool Succeeded(int result, long httpStatus)
{
    // kTransferUnknown still counts as success when a 2xx status came back: Unknown with 204
    // succeeds, while Unknown with 404 or with no status (0) fails.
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
    // Status 2 marks the job done for whoever polls it; a job without a Status pointer is simply
    // not signalled.
    if (job->Status)
        job->Status->store(2);
}

} // namespace

QString DeviceUrl(int deviceId, const QString& ip, const QString& path)
{
    DeviceHttpsRecord https;
    const bool secure =
        CDbAccess::GetInstance()->GetDeviceHttps(deviceId, &https) == 0 && https.Https;
    return WFormatV(secure ? QStringLiteral("https://%s%s") : QStringLiteral("http://%s%s"), ip,
                    path);
}

QString KeyChangedMessage(const QString& mac, const QString& url, const QString& pinned,
                          const QString& shown)
{
    return QCoreApplication::translate(
               "DeviceSync",
               "The HTTPS key of the device %1 (%2) has changed: it showed %3 where %4 "
               "is pinned. Nothing was transferred. If the device was given a new key, "
               "accept it with: kestrovane-cli devices trust %1")
        .arg(mac, QUrl(url).host(),
             shown.isEmpty() ? QCoreApplication::translate("DeviceSync", "another key") : shown,
             pinned);
}

QString SyncMessage(int result, long httpStatus)
{
    // A bad request and an authentication failure keep their own texts whatever the HTTP status;
    // every other result is judged by Succeeded.
    switch (result) {
    case kTransferBadRequest:
        return kMsgErrorCommand;
    case kTransferAuthFailed:
        return kMsgAuthFailed;
    default:
        return Succeeded(result, httpStatus) ? kMsgUpdateSucceeded : kMsgUpdateFailed;
    }
}

namespace {

// Holds the device for the job; while another workstation transfers it, the
// job's message says who and nothing is touched.
bool HoldDevice(int deviceId, SyncJob& job)
{
    // A job that already holds the device keeps its hold, so preparing the same job twice does not
    // take the lock again.
    if (job.Hold)
        return true;
    QString holder;
    job.Hold = CDeviceLock::Take(deviceId, &holder);
    if (!job.Hold)
        job.Message = QCoreApplication::translate("DeviceSync", "being updated by %1").arg(holder);
    return job.Hold != nullptr;
}

} // namespace

int PrepareUpdateFromDevice(int deviceId, const QString& ip, const QString& mac, SyncJob& job)
{
    if (!HoldDevice(deviceId, job))
        return kDeviceBusy;
    // UpdateFromDevice later merges the cards under this key and marks this owner's list, so the
    // key is fixed at preparation.
    job.OwnerKey = OwnerKey(deviceId);
    job.Url = DeviceUrl(deviceId, ip, kExportPath);
    job.DeviceId = deviceId;
    job.Mac = mac;
    job.LocalPath = GetUpdateFromFile(mac);
    if (job.LocalPath.isEmpty())
        return -1;
    // Devices added before their directories existed get them now.
    CreateDeviceWorkDirs(mac);
    // Without this, a download that writes nothing would leave an earlier file that HoldsList and
    // the reader would take as the new answer.
    ClearDirectoryFiles(GetUpdateFromDir(mac));
    return 0;
}

int PrepareUpdateToDevice(int deviceId, const QString& ip, const QString& mac, SyncJob& job)
{
    if (!HoldDevice(deviceId, job))
        return kDeviceBusy;
    // Cleared so a reused job carries no download owner into the upload; the upload marks its list
    // through ListOwner instead.
    job.OwnerKey.clear();
    job.Url = DeviceUrl(deviceId, ip, kImportPath);
    job.DeviceId = deviceId;
    job.Mac = mac;
    job.Cards = 0;
    job.LocalPath = GetUpdateToFile(mac);
    if (job.LocalPath.isEmpty())
        return -1;
    CreateDeviceWorkDirs(mac);
    // Counted before the list is read: a change made meanwhile stays to be sent.
    job.ListOwner = OwnerKey(deviceId);
    job.ListChanges = CDbAccess::GetInstance()->CardListChanges(job.ListOwner);
    // The build result becomes the preparation result, so a work file that cannot be written fails
    // the preparation with -1.
    return BuildUpdateToFile(job.ListOwner, job.LocalPath, &job.Cards);
}

int BuildUpdateToFile(const QString& ownerKey, const QString& localPath, int* cards)
{
    CDbAccess* db = CDbAccess::GetInstance();
    // An empty owner key writes a list without cards instead of querying the store.
    CardRecord* list = ownerKey.isEmpty() ? nullptr : db->ListCards(ownerKey);
    const int result = WriteRfxmlFile(list, localPath.toUtf8().constData());
    if (cards) {
        *cards = 0;
        // Cards are counted only when the file was written; on a failed write *cards stays 0, and
        // three records written give 3.
        for (const CardRecord* c = list; c && result == 0; c = c->next)
            ++*cards;
    }
    FreeCardList(list);
    return result;
}

namespace {

// A transfer to the job's device: over HTTPS its pin is checked, recorded at
// first contact, and a refused key kept as the one a trust would accept.
template <class Run> SyncOutcome Transfer(const SyncJob& job, Run transfer)
{
    long status = 0;
    const HttpAuthSettings auth = ReadDeviceHttpAuthSettings(job.Mac);
    // Plain HTTP skips the pin entirely: no key check is passed and nothing is recorded in the
    // store.
    if (!job.Url.startsWith(QLatin1String("https://"))) {
        const int result = transfer(job.Url, job.LocalPath, auth, nullptr, &status);
        return Outcome(result, status);
    }
    CDbAccess* db = CDbAccess::GetInstance();
    DeviceHttpsRecord stored;
    // Over HTTPS the stored pin must be readable; otherwise nothing is sent and the outcome is a
    // local failure with HTTP status 0.
    if (db->GetDeviceHttps(job.DeviceId, &stored) != 0)
        return Outcome(kTransferLocalFailure, 0);
    HttpsKeyCheck check{stored.Pin, QString()};
    const int result = transfer(job.Url, job.LocalPath, auth, &check, &status);
    SyncOutcome o = Outcome(result, status);
    if (result == kTransferKeyChanged) {
        // The old pin stays and the shown key is stored beside it, so a later trust accepts
        // exactly the refused key; the generic message is replaced by the key-changed text.
        db->SetDeviceHttpsPins(job.DeviceId, stored.Pin, check.Seen);
        o.KeyPinned = stored.Pin;
        o.KeyShown = check.Seen;
        o.Message = KeyChangedMessage(job.Mac, job.Url, stored.Pin, check.Seen);
    } else if (stored.Pin.isEmpty() && !check.Seen.isEmpty()) {
        db->SetDeviceHttpsPins(job.DeviceId, check.Seen, QString());
    }
    return o;
}

SyncOutcome Download(const SyncJob& job)
{
    return Transfer(job, [](QString url, QString path, const HttpAuthSettings& auth,
                            HttpsKeyCheck* https, long* status) {
        return DownloadHttpFile(std::move(url), std::move(path), auth, https, status);
    });
}

// An empty answer is an empty list; the reader would only log it as broken.
bool HoldsList(const SyncJob& job)
{
    // A missing file also gives size 0 here, so it is treated like an empty answer.
    return QFileInfo(job.LocalPath).size() > 0;
}
} // namespace

SyncOutcome DownloadDeviceCards(const SyncJob& job, CardRecord** list)
{
    *list = nullptr;
    SyncOutcome o = Download(job);
    if (!o.Succeeded)
        return o;
    // An empty file is never parsed; *list stays null and the loop below counts zero cards.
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
        // Nothing to store, yet the owner's list is marked as had, just as after a complete
        // import.
        CDbAccess::GetInstance()->MarkCardListSent(job.OwnerKey);
        return o;
    }
    // Stored as it is read: a device's whole list is never held at once. The
    // list and its mark are one operation of the store, stored whole or not at all.
    // An answer that is no card list stores nothing and, as an empty answer,
    // is no failure of the device's; but the list is then not marked as had.
    int skipped = 0;
    bool readable = true;
    const CStoreOperation::Result r =
        CStoreOperation::Run(QStringLiteral("Update From Device"), [&] {
            readable = ImportRfxmlFile(job.LocalPath.toUtf8().constData(), job.OwnerKey, &o.Cards,
                                       &skipped) == 0;
            if (!readable)
                return false;
            // Returning false leaves the operation unstored. With skipped cards the imported ones
            // are still kept but the list is not marked, so the update is reported as failed
            // below.
            return skipped > 0 || CDbAccess::GetInstance()->MarkCardListSent(job.OwnerKey) == 0;
        });
    // Cards the store could not take make it a failed update, not a success.
    if (readable && (!r.Stored || skipped > 0)) {
        o.Succeeded = false;
        o.Message = kMsgUpdateFailed;
    }
    return o;
}

SyncOutcome UpdateToDevice(const SyncJob& job)
{
    SyncOutcome o = Transfer(job, [](QString url, QString path, const HttpAuthSettings& auth,
                                     HttpsKeyCheck* https, long* status) {
        return UploadHttpFile(std::move(url), std::move(path), auth, https, status);
    });
    // Only a successful upload reports cards sent, using the count taken when the work file was
    // written.
    o.Cards = o.Succeeded ? job.Cards : 0;
    // A device whose owner key came back empty has no list to mark.
    if (o.Succeeded && !job.ListOwner.isEmpty())
        CDbAccess::GetInstance()->MarkCardListSent(job.ListOwner, job.ListChanges);
    return o;
}

SyncOutcome Unprepared(const SyncJob& job)
{
    SyncOutcome o;
    // A busy device already got its "being updated by" text in HoldDevice; a missing work
    // directory leaves the message empty, so the generic failure text is used.
    o.Message = job.Message.isEmpty() ? kMsgUpdateFailed : job.Message;
    return o;
}

namespace {
SyncOutcome RunPrepared(const SyncRunner& run, const std::function<SyncOutcome()>& transfer)
{
    return run ? run(transfer) : transfer();
}
} // namespace

SyncOutcome PullDevice(int deviceId, const QString& ip, const QString& mac, const SyncRunner& run)
{
    SyncJob job;
    if (PrepareUpdateFromDevice(deviceId, ip, mac, job) != 0)
        return Unprepared(job);
    // The job lives only in this call, so the runner must finish the transfer before it returns.
    return RunPrepared(run, [&job] { return UpdateFromDevice(job); });
}

SyncOutcome PushDevice(int deviceId, const QString& ip, const QString& mac, const SyncRunner& run)
{
    SyncJob job;
    if (PrepareUpdateToDevice(deviceId, ip, mac, job) != 0)
        return Unprepared(job);
    return RunPrepared(run, [&job] { return UpdateToDevice(job); });
}

int UpdateFromDeviceThread(SyncJob* job)
{
    // A null job returns without touching any Status, so nothing is signalled done.
    if (!job)
        return -1;
    const SyncOutcome o = UpdateFromDevice(*job);
    job->Message = o.Message;
    job->KeyPinned = o.KeyPinned;
    job->KeyShown = o.KeyShown;
    // Status is set last, after the message and keys are copied, so a poller that sees 2 finds
    // them filled.
    Finish(job);
    return 0;
}

int UpdateToDeviceThread(SyncJob* job)
{
    if (!job)
        return -1;
    const SyncOutcome o = UpdateToDevice(*job);
    job->Message = o.Message;
    job->KeyPinned = o.KeyPinned;
    job->KeyShown = o.KeyShown;
    Finish(job);
    return 0;
}
