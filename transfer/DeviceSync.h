#pragma once
#include "records/CardRecord.h"
#include "transfer/SyncJob.h"

#include <QString>
#include <functional>

// Result messages of the two synchronisations.
inline const QString kMsgUpdateSucceeded = QStringLiteral("Updating Succeeded.");
inline const QString kMsgErrorCommand = QStringLiteral("Error command.");
inline const QString kMsgAuthFailed = QStringLiteral("Authentication failed.");
inline const QString kMsgUpdateFailed = QStringLiteral("Update failed\uFF0Cplease try again.");

// What one device's transfer came to. The window's workers show its message;
// the fleet engine hands it back.
struct SyncOutcome {
    int Result = -1;     // TransferResult of the request
    long HttpStatus = 0; // final HTTP status, 0 when none came
    bool Succeeded = false;
    QString Message; // one of the four texts above
    int Cards = 0;   // cards received (download) or sent (upload)
    // HTTPS: the pinned key and the one the device showed instead, when it
    // was refused (Result kTransferKeyChanged).
    QString KeyPinned, KeyShown;
};

// The message for a device whose HTTPS key is not its pinned one.
QString KeyChangedMessage(const QString& mac, const QString& url, const QString& pinned,
                          const QString& shown);

// The message for a transfer result: an answer that is neither a success nor
// one of the device's known refusals (a 404, a 500, nothing opened locally)
// is a failed update, not a success.
QString SyncMessage(int result, long httpStatus);

// The URL of a path on the device: https:// for a device marked so.
QString DeviceUrl(int deviceId, const QString& ip, const QString& path);

// What a preparation answers while another workstation (or this one's window
// or command line) pulls or pushes the device: the job's Message then reads
// "being updated by USER on HOST", and nothing was touched.
constexpr int kDeviceBusy = -2;

// Fills the job for Update From Device of the device with this ID, IP and MAC,
// holds the device for it (kDeviceBusy while another holds it), makes sure its
// update-from directory exists and empties it, so no earlier download is left.
// 0, or -1 when the MAC gives no work directory.
int PrepareUpdateFromDevice(int deviceId, const QString& ip, const QString& mac, SyncJob& job);
// Fills the job for Update To Device, holds the device for it (kDeviceBusy
// while another holds it) and writes the device's cards to the upload work
// file. 0, or -1 when the MAC gives no work directory.
int PrepareUpdateToDevice(int deviceId, const QString& ip, const QString& mac, SyncJob& job);

// Writes the cards of the owner, in ascending ID, to the upload work file; a
// device without cards gives a list without cards. 0 written, -1 not. When
// `cards` is given it receives the number of cards written.
int BuildUpdateToFile(const QString& ownerKey, const QString& localPath, int* cards = nullptr);

// Downloads a prepared Update From Device job's list with the credentials of
// the job's device (read now) and reads it. On success *list is the device's
// cards (null for none), which the caller releases; otherwise null.
SyncOutcome DownloadDeviceCards(const SyncJob& job, CardRecord** list);
// Update From Device without the message: download, then merge the cards into
// the store under the job's owner key.
SyncOutcome UpdateFromDevice(const SyncJob& job);
// Update To Device without the message: upload the prepared work file with
// the credentials of the job's device.
SyncOutcome UpdateToDevice(const SyncJob& job);

// What a job that could not be prepared comes to: held by another workstation
// (the job's message says by whom), or without a work directory.
SyncOutcome Unprepared(const SyncJob& job);

// Runs a prepared transfer and returns what it came to: on the calling thread
// when empty; the window runs it behind its progress dialog.
using SyncRunner = std::function<SyncOutcome(const std::function<SyncOutcome()>& transfer)>;
// Update From Device and Update To Device of one device, whole: the job
// prepared (the device held, its work folder made ready), then the transfer
// run through `run`. A device that cannot be prepared (held elsewhere, no work
// folder) comes back failed with its message, nothing transferred. The
// window's buttons and the fleet's pulls and pushes all come this way.
SyncOutcome PullDevice(int deviceId, const QString& ip, const QString& mac,
                       const SyncRunner& run = {});
SyncOutcome PushDevice(int deviceId, const QString& ip, const QString& mac,
                       const SyncRunner& run = {});

// Workers: download and merge, or upload. Each puts its result message in
// job->Message and then sets *job->Status to 2; the window shows the message.
// Return 0, or -1 for no job.
int UpdateFromDeviceThread(SyncJob* job);
int UpdateToDeviceThread(SyncJob* job);
