#pragma once
#include <QString>

// Deletes every card of the owner as records of the running operation of the
// store, or as one of its own (a card that cannot be deleted is skipped); an
// empty key deletes nothing. How many there were.
int DeleteDeviceCards(const QString& ownerKey);
// Removes both work directories of the device's MAC.
void RemoveDeviceWorkDirs(const QString& mac);
