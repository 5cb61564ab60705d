#pragma once
#include "store/DeviceLock.h"

#include <QString>
#include <atomic>
#include <memory>

// What the Update From/To Device and device removal handlers hand to their
// worker. The handler and the worker's thread share it, so the worker may use
// it until it returns.
struct SyncJob {
    QString LocalPath;                  // the work file
    QString Url;                        // "http://<IP>/api/rfkey/export" or ".../import"
                                        // (https:// for a device marked so)
    int DeviceId = 0;                   // whose HTTPS pin is checked and recorded
    QString OwnerKey;                   // the device's key, e.g. "12;" (not for Update To)
    QString Mac;                        // picks the device's credentials, read when it starts
    int Cards = 0;                      // Update To: cards written to the work file
    QString Message;                    // set by the worker before Status: what to show
    QString KeyPinned, KeyShown;        // set with it when the device's HTTPS key was refused
    std::atomic<int>* Status = nullptr; // the progress dialog's status word

    // Update To: the device's owner key and how many times its stored list had
    // changed when the work file was written; a success records the device has it.
    QString ListOwner;
    long long ListChanges = -1;

    // The device held for this job from its preparation until the job ends.
    std::shared_ptr<CDeviceLock> Hold;
};
