#pragma once
#include "transfer/SyncJob.h"

// Deletes every card of the owner, a batch at a time (a card that cannot be
// deleted is skipped); an empty key deletes nothing. How many there were.
int DeleteDeviceCards(const QString& ownerKey);
// Worker of device removal: DeleteDeviceCards of job->OwnerKey, then sets
// *job->Status to 2. Shows no message. 0, or -1 for no job.
int DeleteDeviceThread(SyncJob* job);

// After the worker: removes both work directories of the device's MAC.
void RemoveDeviceWorkDirs(const QString& mac);
