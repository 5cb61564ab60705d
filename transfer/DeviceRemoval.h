#pragma once
#include <QString>

// Deletes every card of the owner, a batch at a time (a card that cannot be
// deleted is skipped); an empty key deletes nothing. How many there were.
int DeleteDeviceCards(const QString& ownerKey);
// Removes both work directories of the device's MAC.
void RemoveDeviceWorkDirs(const QString& mac);
