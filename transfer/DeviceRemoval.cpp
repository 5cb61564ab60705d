/*
 * Removes what the program keeps for one device: its cards in the store, deleted one by one
 * through StoreEachRecord, and both of its work directories under Devices.
 */
#include "transfer/DeviceRemoval.h"

#include "store/DbAccess.h"
#include "store/StoreOperation.h"
#include "transfer/DeviceWorkDirs.h"

int DeleteDeviceCards(const QString& ownerKey)
{
    CDbAccess* db = CDbAccess::GetInstance();
    // An empty key would select every card of every device.
    CardRecord* list = ownerKey.isEmpty() ? nullptr : db->ListCards(ownerKey);
    // Counted before deleting, so the number returned includes any card whose deletion fails.
    const int cards = CountCardList(list);
    StoreEachRecord(list, [&](const CardRecord& c) { return db->DeleteCardById(c.ID) == 0; });
    FreeCardList(list);
    return cards;
}

void RemoveDeviceWorkDirs(const QString& mac)
{
    RemoveDirectoryTree(GetUpdateFromDir(mac));
    RemoveDirectoryTree(GetUpdateToDir(mac));
}
