#pragma once
#include "records/CardRecord.h"
#include "records/DeviceHttpsRecord.h"
#include "records/DeviceRecord.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>

// Every statement the program runs on the tables Devices and RfcardInfo.
// Operations return 0 for success and -1 for failure; counts return the count,
// lists a chain of heap records in ascending ID order (or null).
class CppSQLite3DB;

class CDbAccess {
public:
    // A save refused: the row changed on another workstation since it was read.
    static constexpr int kChanged = -2;

    static CDbAccess* GetInstance();

    // Devices
    int InsertDevice(const DeviceRecord& record);
    int UpdateDeviceById(const DeviceRecord& record);
    // UpdateDeviceById of a record read with its version (DeviceRecord::Version):
    // kChanged, and nothing stored, when the row moved on since or is gone;
    // else 0 with the record's version brought on, or -1. A record without a
    // version is stored as it comes.
    int UpdateDeviceChecked(DeviceRecord& record);
    int UpdateDeviceByMac(const DeviceRecord& record);
    // Inside a transaction: the device with this ID read so that no other
    // writer can change it before the transaction ends (a server locks the row;
    // the database file's transaction holds its write lock from its start).
    // 0 with `record` filled, 1 when it is not stored, -1 when the read failed.
    int LockDeviceRow(int id, DeviceRecord* record);
    int DeleteDeviceById(int id);
    int GetDeviceById(int id, DeviceRecord* record);
    int GetDeviceByLocalName(const QString& name, DeviceRecord* record);
    int DeviceMacExists(const QString& mac);
    int CountDevices(const QString& search);
    int CountDevicesByState(int state, const QString& search);
    DeviceRecord* ListDevices(const QString& search);
    DeviceRecord* ListDevicesByState(int state, const QString& search);
    int SetDeviceState(const QString& mac, int state);
    int ResetDeviceStates();

    // Cards
    int SaveCard(CardRecord* record);
    int UpdateCardById(const CardRecord* record);
    // UpdateCardById checked as UpdateDeviceChecked is.
    int UpdateCardChecked(CardRecord& record);
    // LockDeviceRow for a card.
    int LockCardRow(int id, CardRecord* record);
    // Tests: runs on the locking thread after each LockCardRow and
    // LockDeviceRow, before anything is written; null for none.
    static void SetRowLockedHook(std::function<void()> hook);
    int DeleteCardById(int id);
    int GetCardById(int id, CardRecord* record);
    // The owner's first card whose code is `code` in any letter case: 0 with
    // `record` filled, -1 when there is none (or the store failed).
    int FindCardByCode(const QString& owner, const QString& code, CardRecord* record);
    int CountCards(const QString& owner);
    CardRecord* ListCards(const QString& owner);
    // CountCards and one page of ListCards (at most `limit` records from
    // position `offset`), read through the page blocks where they exist.
    int CountOwnerCards(const QString& owner);
    CardRecord* ListCardsPage(const QString& owner, int offset, int limit);

    // What another workstation or process changed since the last call:
    // kDevicesChanged | kCardsChanged, or 0. The first call starts watching.
    static constexpr int kDevicesChanged = 1;
    static constexpr int kCardsChanged = 2;
    int TakeChanges();

    // HTTPS of a device (the table DeviceHttps, keyed by device ID). A device
    // without a row reads as plain HTTP with no pins. 0 or -1.
    int GetDeviceHttps(int id, DeviceHttpsRecord* record);
    int SetDeviceHttps(int id, bool https);
    int SetDeviceHttpsPins(int id, const QString& pin, const QString& offeredPin);
    int DeleteDeviceHttps(int id);
    // Makes the table in a database that lacks it. Raises CppSQLite3Exception.
    static void InstallDeviceHttps(CppSQLite3DB& db);
    // Site-wide look-ups, lists with changes to send and visitor cards' ends
    // (the tables of store/CardMarks.h).
    // Every card of any owner whose code is `text` in any letter case or whose
    // name holds it as written, in any letter case by Unicode case folding
    // (its '%' and '_' are letters like any other), in ID order.
    CardRecord* FindCardsEverywhere(const QString& text);
    // The owner keys whose stored list changed since the device last had it.
    QStringList PendingOwners();
    // How many times the owner's stored list has changed; 0 when never.
    long long CardListChanges(const QString& owner);
    // Records that the device holds the owner's list as it was after `changes`
    // changes (from CardListChanges), or as it is now when `changes` is -1.
    int MarkCardListSent(const QString& owner, long long changes = -1);
    // A card's end, "YYYY-MM-DDTHH:MM"; an empty text removes it.
    int SetCardEnd(int cardId, const QString& ends);
    // Every stored card end by card ID (cards removed since included).
    std::map<int, QString> ListCardEnds();
    // The cards whose end lies before `now` ("YYYY-MM-DDTHH:MM"), in ID order.
    CardRecord* ListCardsEndedBefore(const QString& now);
    // Drops the ends of cards no longer stored.
    int DropOrphanCardEnds();

private:
    CDbAccess() = default;
};
