/*
 * Carries out each CDbAccess statement on the store that Store() returns, binding every value as a
 * numbered parameter. Writes go through Run, which wraps a statement in WriteInTransaction. Reads
 * open a cursor and hand each row to ReadDevice or ReadCard, which take columns by their position
 * in "select *". Device texts and card names are also stored folded, and searches compare those
 * folded columns. Rows carrying a RowVersion can be saved through CheckedUpdate, which refuses the
 * save when the row moved on, and LockRow reads a row with the store's lock suffix for callers
 * inside a transaction.
 */
#include "store/DbAccess.h"

#include "base/Log.h"
#include "store/CppSQLite3Query.h"
#include "store/FoldedText.h"
#include "store/StoreBackend.h"

#include <functional>

namespace {

// Table names are formatted into statement text by CurrentVersion and LockRow, because a table
// cannot be a bound parameter.
const QString kDevices = QStringLiteral("Devices");
const QString kCards = QStringLiteral("RfcardInfo");

// Runs a statement without rows: 0 done, -1 failed. A change outside any
// transaction is one of its own, with its history entry.
int Run(const QString& sql, const QVariantList& values = {})
{
    return WriteInTransaction(Store(), [&] { return Store().Execute(sql, values); });
}

// The first column of the one result row; 0 when there is none or on failure.
int Count(const QString& sql, const QVariantList& values = {})
{
    const std::unique_ptr<CStoreCursor> q = Store().Query(sql, values);
    return !q || q->AtEnd() ? 0 : q->IntField(0);
}

// `column` equal to the parameter `value` ("?2") in any letter case.
QString MacIs(const char* column, const char* value)
{
    return Store().MacEquals(QLatin1String(column), QLatin1String(value));
}

// The device search: `search` anywhere in the MAC, IP, firmware or name, in
// any letter case (the folded texts), its '%' and '_' wildcards. The pattern
// is parameter ?1 (SearchPattern).
QString SearchCondition()
{
    // All four columns compare to the same parameter, so one bound pattern serves the whole
    // condition.
    const QString pattern = QStringLiteral("?1");
    const auto like = [&](const char* column) {
        return Store().Like(QLatin1String(column), pattern);
    };
    return WFormatV(QStringLiteral(" ((%s) OR (%s) OR (%s) OR (%s))"), like("MACFolded"),
                    like("IPFolded"), like("FirmwareFolded"), like("LocalNameFolded"));
}

QVariantList SearchPattern(const QString& search)
{
    // Rows another client wrote are folded first; where that fails they are
    // searched as they are.
    RefoldRows(Store());
    return {QLatin1Char('%') + FoldedText(search) + QLatin1Char('%')};
}

// Columns are taken by position, so this follows the column order of Devices: ID, Type, State,
// Model, IP, MAC, LocalName, Firmware. Version is read only when the row has a ninth column;
// otherwise it is 0, and UpdateDeviceChecked then stores the record without a version check.
void ReadDevice(const CStoreCursor& q, DeviceRecord& r)
{
    r.ID = q.IntField(0);
    r.Type = q.IntField(1);
    r.State = q.IntField(2);
    CopyFitting(r.Model, DeviceRecord::kModelCap, q.TextField(3));
    CopyFitting(r.IP, DeviceRecord::kIPCap, q.TextField(4));
    CopyFitting(r.MAC, DeviceRecord::kMACCap, q.TextField(5));
    CopyFitting(r.LocalName, DeviceRecord::kLocalNameCap, q.TextField(6));
    CopyFitting(r.Firmware, DeviceRecord::kFirmwareCap, q.TextField(7));
    r.Version = q.ColumnCount() > 8 ? q.IntField(8) : 0;
}

// Positional like ReadDevice, in the column order of RfcardInfo; the eighteenth column, when there
// is one, is the version that UpdateCardChecked compares.
void ReadCard(const CStoreCursor& q, CardRecord& r)
{
    r.ID = q.IntField(0);
    CopyFitting(r.Name, CardRecord::kNameCap, q.TextField(1));
    CopyFitting(r.Code, CardRecord::kCodeCap, q.TextField(2));
    CopyFitting(r.DoorNumber, CardRecord::kDoorNumberCap, q.TextField(3));
    r.Mon = q.IntField(4);
    r.Tue = q.IntField(5);
    r.Wed = q.IntField(6);
    r.Thur = q.IntField(7);
    r.Fri = q.IntField(8);
    r.Sat = q.IntField(9);
    r.Sun = q.IntField(10);
    CopyFitting(r.TimeStart, CardRecord::kTimeCap, q.TextField(11));
    CopyFitting(r.TimeEnd, CardRecord::kTimeCap, q.TextField(12));
    r.WebRelay = q.IntField(13);
    r.Tags = q.IntField(14);
    r.Frequency = q.IntField(15);
    CopyFitting(r.Owner, CardRecord::kOwnerCap, q.TextField(16));
    r.Version = q.ColumnCount() > 17 ? q.IntField(17) : 0;
}

// Every row into the same record: with several rows the last one read stays.
template <class Record, class Reader>
int ReadOne(const QString& sql, Record* record, Reader read, const QVariantList& values = {})
{
    // No row leaves the record untouched and still returns 0, so callers that must tell "none"
    // apart clear the record first and test its ID, as FindCardByCode and LockRow do.
    if (!record)
        return -1;
    const std::unique_ptr<CStoreCursor> q = Store().Query(sql, values);
    if (!q)
        return -1;
    for (; !q->AtEnd(); q->MoveNext())
        read(*q, *record);
    return q->Failed() ? -1 : 0;
}

// One cleared heap record per row, in statement order; what was read before a
// failure is kept.
template <class Record, class Reader>
Record* ReadList(const QString& sql, Reader read, const QVariantList& values = {})
{
    Record* head = nullptr;
    // tail always points at the link the next record goes into, first head and then the previous
    // record's next, so each row is appended without walking the chain. A null cursor gives a null
    // chain; the caller owns every record in it.
    Record** tail = &head;
    const std::unique_ptr<CStoreCursor> q = Store().Query(sql, values);
    for (; q && !q->AtEnd(); q->MoveNext()) {
        auto* r = new Record;
        read(*q, *r);
        *tail = r;
        tail = &r->next;
    }
    return head;
}

} // namespace

CDbAccess* CDbAccess::GetInstance()
{
    // Built on the first call; every later call returns the same object.
    static CDbAccess instance;
    return &instance;
}

// The folded copies of MAC, IP, firmware and name are written beside the texts, because
// SearchCondition matches only the folded columns.
int CDbAccess::InsertDevice(const DeviceRecord& r)
{
    return Run(
        QStringLiteral("insert into Devices(Type, State, Model, MAC, IP, Firmware, LocalName, "
                       "MACFolded, IPFolded, FirmwareFolded, LocalNameFolded) "
                       "values(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"),
        {r.Type, r.State, r.Model, r.MAC, r.IP, r.Firmware, r.LocalName, FoldedText(r.MAC),
         FoldedText(r.IP), FoldedText(r.Firmware), FoldedText(r.LocalName)});
}

int CDbAccess::UpdateDeviceById(const DeviceRecord& r)
{
    return Run(QStringLiteral("update Devices set Type=?1, Model=?2, MAC=?3, IP=?4, Firmware=?5, "
                              "LocalName=?6, MACFolded=?7, IPFolded=?8, FirmwareFolded=?9, "
                              "LocalNameFolded=?10 where ID=?11"),
               {r.Type, r.Model, r.MAC, r.IP, r.Firmware, r.LocalName, FoldedText(r.MAC),
                FoldedText(r.IP), FoldedText(r.Firmware), FoldedText(r.LocalName), r.ID});
}

int CDbAccess::UpdateDeviceByMac(const DeviceRecord& r)
{
    return Run(QStringLiteral("update Devices set Type=?1, Model=?2, IP=?3, Firmware=?4 where ") +
                   MacIs("Mac", "?5"),
               {r.Type, r.Model, r.IP, r.Firmware, r.MAC});
}

int CDbAccess::DeleteDeviceById(int id)
{
    const int result = Run(QStringLiteral("delete from Devices where ID=?1"), {id});
    // The HTTPS row is removed only after the device's own delete reported 0; the result returned
    // is that of the device delete alone.
    if (result == 0)
        DeleteDeviceHttps(id);
    return result;
}

// Beside the device's removal, which it follows: the statements that read and
// write a device's HTTPS marks are in DeviceHttpsAccess.cpp.
int CDbAccess::DeleteDeviceHttps(int id)
{
    return Store().Execute(QStringLiteral("delete from DeviceHttps where DeviceID=?1"), {id});
}

int CDbAccess::GetDeviceById(int id, DeviceRecord* record)
{
    return ReadOne(QStringLiteral("select * from Devices where ID=?1"), record, ReadDevice, {id});
}

int CDbAccess::GetDeviceByLocalName(const QString& name, DeviceRecord* record)
{
    return ReadOne(QStringLiteral("select * from Devices where LocalName=?1"), record, ReadDevice,
                   {name});
}

int CDbAccess::DeviceMacExists(const QString& mac)
{
    // Any count above zero reads as 1; a failed query reads as 0, the same as no match.
    return Count(QStringLiteral("select count(*) from Devices where ") + MacIs("Mac", "?1"),
                 {mac}) != 0
               ? 1
               : 0;
}

int CDbAccess::CountDevices(const QString& search)
{
    if (search.isEmpty())
        return Count(QStringLiteral("select count(*) from Devices"));
    // SearchCondition begins with a blank, which keeps it apart from "where".
    return Count(QStringLiteral("select count(*) from Devices where") + SearchCondition(),
                 SearchPattern(search));
}

int CDbAccess::CountDevicesByState(int state, const QString& search)
{
    if (search.isEmpty())
        return Count(QStringLiteral("select count(*) from Devices where State=?1"), {state});
    // The pattern is ?1, so the state is bound second: search "ab" with state 1 binds the folded
    // "%ab%" and then 1.
    return Count(
        QStringLiteral("select count(*) from Devices where%1 AND State=?2").arg(SearchCondition()),
        SearchPattern(search) + QVariantList{state});
}

DeviceRecord* CDbAccess::ListDevices(const QString& search)
{
    if (search.isEmpty())
        return ReadList<DeviceRecord>(QStringLiteral("select * from Devices order by ID ASC"),
                                      ReadDevice);
    return ReadList<DeviceRecord>(
        QStringLiteral("select * from Devices where%1 order by ID ASC").arg(SearchCondition()),
        ReadDevice, SearchPattern(search));
}

DeviceRecord* CDbAccess::ListDevicesByState(int state, const QString& search)
{
    if (search.isEmpty())
        return ReadList<DeviceRecord>(
            QStringLiteral("select * from Devices where State=?1 order by ID ASC"), ReadDevice,
            {state});
    return ReadList<DeviceRecord>(
        QStringLiteral("select * from Devices where%1 AND State=?2 order by ID ASC")
            .arg(SearchCondition()),
        ReadDevice, SearchPattern(search) + QVariantList{state});
}

int CDbAccess::SetDeviceState(const QString& mac, int state)
{
    // An empty MAC sets the state of every device.
    if (mac.isEmpty())
        return Run(QStringLiteral("update Devices set State=?1"), {state});
    return Run(QStringLiteral("update Devices set State=?1 where ") + MacIs("MAC", "?2"),
               {state, mac});
}

int CDbAccess::ResetDeviceStates()
{
    // When the store shares online marks, only this client's marks are cleared; otherwise the
    // State of every row is set to 0.
    if (Store().SharesOnlineMarks())
        return Store().ClearOwnOnlineMarks();
    return Run(QStringLiteral("update Devices set State=?1"), {0});
}

int CDbAccess::SaveCard(CardRecord* r)
{
    if (!r)
        return -1;
    // The look-up and the insert or update it decides on stand together, so
    // two writers adding one code at once store it once.
    return WriteInTransaction(Store(), [&] {
        // The owner's card list is held first; when that fails nothing is looked up or written.
        if (!Store().HoldCardList(r->Owner))
            return -1;
        bool exists = false;
        const std::unique_ptr<CStoreCursor> q = Store().Query(
            QStringLiteral("select * from RfcardInfo where Code=?1 and Owner=?2") +
                // Rows in the order the file's index gives them.
                (Store().Type() == CStoreBackend::Kind::Sqlite ? QString()
                                                               : QStringLiteral(" order by ID")),
            {r->Code, r->Owner});
        // With several rows for one code and owner, the ID of the last row read is kept, and that
        // row is the one updated.
        for (; q && !q->AtEnd(); q->MoveNext()) {
            r->ID = q->IntField(0);
            exists = true;
        }
        // A failed look-up counts as no match, so the card is then inserted.
        if (!q || q->Failed())
            exists = false;
        if (exists)
            return UpdateCardById(r);
        return Run(QStringLiteral("insert into RfcardInfo(Name, Code, DoorNumber, Mon, Tue, Wed, "
                                  "Thur, Fri, Sat, Sun, TimeStart, TimeEnd, WebRelay, Tags, "
                                  "Frequency, Owner, NameFolded) values(?1, ?2, ?3, ?4, ?5, ?6, "
                                  "?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)"),
                   {r->Name, r->Code, r->DoorNumber, r->Mon, r->Tue, r->Wed, r->Thur, r->Fri,
                    r->Sat, r->Sun, r->TimeStart, r->TimeEnd, r->WebRelay, r->Tags, r->Frequency,
                    r->Owner, FoldedText(r->Name)});
    });
}

int CDbAccess::UpdateCardById(const CardRecord* r)
{
    if (!r)
        return -1;
    return Run(QStringLiteral("update RfcardInfo set Name=?1, Code=?2, DoorNumber=?3, Mon=?4, "
                              "Tue=?5, Wed=?6, Thur=?7, Fri=?8, Sat=?9, Sun=?10, TimeStart=?11, "
                              "TimeEnd=?12, WebRelay=?13, Tags=?14, Frequency=?15, Owner=?16, "
                              "NameFolded=?17 where ID=?18"),
               {r->Name, r->Code, r->DoorNumber, r->Mon, r->Tue, r->Wed, r->Thur, r->Fri, r->Sat,
                r->Sun, r->TimeStart, r->TimeEnd, r->WebRelay, r->Tags, r->Frequency, r->Owner,
                FoldedText(r->Name), r->ID});
}

int CDbAccess::DeleteCardById(int id)
{
    // A visitor card's end goes first, while its card still names it in the history.
    return WriteInTransaction(Store(), [id] {
        // && stops at the first failure, so the card row is deleted only when removing its end
        // reported 0.
        return Store().Execute(QStringLiteral("delete from RfcardEnds where CardID=?1"), {id}) ==
                           0 &&
                       Store().Execute(QStringLiteral("delete from RfcardInfo where ID=?1"),
                                       {id}) == 0
                   ? 0
                   : -1;
    });
}

int CDbAccess::GetCardById(int id, CardRecord* record)
{
    if (!record)
        return -1;
    // The log shows the statement with its value in place, for reading only;
    // the value itself is bound.
    LogInfo(QStringLiteral("=====SQL===GET====%s======="),
            WFormatV(QStringLiteral("select * from %s where ID=%d"), kCards, id));
    return ReadOne(QStringLiteral("select * from RfcardInfo where ID=?1"), record, ReadCard, {id});
}

int CDbAccess::FindCardByCode(const QString& owner, const QString& code, CardRecord* record)
{
    if (!record)
        return -1;
    *record = CardRecord();
    // The record was cleared above, so ID 0 after the read means no row matched; order by ID with
    // limit 1 picks the lowest ID among codes that differ only in letter case.
    return ReadOne(QStringLiteral("select * from RfcardInfo where Owner=?1 and "
                                  "upper(Code)=upper(?2) order by ID ASC limit 1"),
                   record, ReadCard, {owner, code}) == 0 &&
                   record->ID != 0
               ? 0
               : -1;
}

int CDbAccess::CountCards(const QString& owner)
{
    if (owner.isEmpty())
        return Count(QStringLiteral("select count(*) from RfcardInfo"));
    return Count(QStringLiteral("select count(*) from RfcardInfo where Owner=?1"), {owner});
}

CardRecord* CDbAccess::ListCards(const QString& owner)
{
    if (owner.isEmpty())
        return ReadList<CardRecord>(QStringLiteral("select * from RfcardInfo order by ID ASC"),
                                    ReadCard);
    return ReadList<CardRecord>(
        QStringLiteral("select * from RfcardInfo where Owner=?1 order by ID ASC"), ReadCard,
        {owner});
}

int CDbAccess::CountOwnerCards(const QString& owner)
{
    // An empty owner, or a negative count from the page blocks, falls back to counting the rows.
    const int n = owner.isEmpty() ? -1 : Store().PageCount(owner);
    return n >= 0 ? n : CountCards(owner);
}

CardRecord* CDbAccess::ListCardsPage(const QString& owner, int offset, int limit)
{
    int startId = 0;
    int skip = 0;
    // PageLocate turns the position into a starting ID and the rows still to skip from there:
    // startId 501 with skip 10 reads from the eleventh of the owner's cards with ID 501 or above.
    if (!owner.isEmpty() && Store().PageLocate(owner, offset, startId, skip))
        return ReadList<CardRecord>(QStringLiteral("select * from RfcardInfo where Owner=?1 and "
                                                   "ID>=?2 order by ID ASC limit ?3 offset ?4"),
                                    ReadCard, {owner, startId, qMax(limit, 0), skip});
    // Negative limits and offsets are bound as 0, so a limit of -5 returns no records.
    if (owner.isEmpty())
        return ReadList<CardRecord>(
            QStringLiteral("select * from RfcardInfo order by ID ASC limit ?1 offset ?2"), ReadCard,
            {qMax(limit, 0), qMax(offset, 0)});
    return ReadList<CardRecord>(QStringLiteral("select * from RfcardInfo where Owner=?1 order by "
                                               "ID ASC limit ?2 offset ?3"),
                                ReadCard, {owner, qMax(limit, 0), qMax(offset, 0)});
}

namespace {

// The row's version now: -1 when it cannot be read, 0 when the row is gone.
// Inside a transaction the row stays as read until it ends.
int CurrentVersion(const QString& table, int id)
{
    // ForUpdate adds the store's row-lock suffix to the statement.
    const std::unique_ptr<CStoreCursor> q = Store().Query(
        QStringLiteral("select RowVersion from %1 where ID=?1%2").arg(table, Store().ForUpdate()),
        {id});
    if (!q)
        return -1;
    return q->AtEnd() ? 0 : q->IntField(0);
}

// `update` run when the row is still at `version`, all in one transaction
// (or in the caller's); then `version` is the row's new one.
int CheckedUpdate(const QString& table, int id, int& version, const std::function<int()>& update)
{
    CStoreBackend& store = Store();
    // The store's lock is held until the function returns, across the read, the update and the
    // commit.
    std::lock_guard guard(store.Lock());
    // A transaction is begun, committed and rolled back here only when none is open; inside the
    // caller's, undoing a failure is left to the caller.
    const bool own = !store.InTransaction();
    if (own && !store.Begin())
        return -1;
    int rc = 0;
    int after = 0;
    // Callers pass only versions above 0, so a row that is gone (0) always differs and gives
    // kChanged. Read at 3 and now at 4: kChanged, nothing written. Still at 3: the update runs and
    // the version read after it, say 4, becomes the record's; a row that cannot be read again or
    // has vanished counts as a failure.
    const int now = CurrentVersion(table, id);
    if (now < 0)
        rc = -1;
    else if (now != version)
        rc = CDbAccess::kChanged;
    else if (update() != 0 || (after = CurrentVersion(table, id)) <= 0)
        rc = -1;
    if (own) {
        if (rc == 0 && !store.Commit())
            rc = -1;
        if (rc != 0)
            store.Rollback();
    }
    // Only a successful save moves the caller's version on; a refused or failed one leaves the
    // version it read.
    if (rc == 0)
        version = after;
    return rc;
}

} // namespace

int CDbAccess::UpdateDeviceChecked(DeviceRecord& r)
{
    // A record read without a version (0 or below) is stored unchecked.
    if (r.Version <= 0)
        return UpdateDeviceById(r);
    return CheckedUpdate(kDevices, r.ID, r.Version, [&] { return UpdateDeviceById(r); });
}

int CDbAccess::UpdateCardChecked(CardRecord& r)
{
    if (r.Version <= 0)
        return UpdateCardById(&r);
    return CheckedUpdate(kCards, r.ID, r.Version, [&] { return UpdateCardById(&r); });
}

namespace {

std::function<void()>& RowLockedHook()
{
    // One hook for both tables and every thread, replaced as a whole by SetRowLockedHook.
    static std::function<void()> hook;
    return hook;
}

// The row of `table` with this ID, read with the lock the transaction keeps.
template <class Record, class Reader>
int LockRow(const QString& table, int id, Record* record, Reader read)
{
    *record = Record();
    const int rc =
        ReadOne(QStringLiteral("select * from %1 where ID=?1%2").arg(table, Store().ForUpdate()),
                record, read, {id});
    // The hook runs only after a successful read, before the caller gets the row back.
    if (rc == 0 && RowLockedHook())
        RowLockedHook()();
    if (rc != 0)
        return -1;
    // The record was cleared first, so an ID other than the one asked for means no stored row,
    // which reads as 1.
    return record->ID == id ? 0 : 1;
}

} // namespace

int CDbAccess::LockDeviceRow(int id, DeviceRecord* record)
{
    return LockRow(kDevices, id, record, ReadDevice);
}

int CDbAccess::LockCardRow(int id, CardRecord* record)
{
    return LockRow(kCards, id, record, ReadCard);
}

void CDbAccess::SetRowLockedHook(std::function<void()> hook)
{
    RowLockedHook() = std::move(hook);
}

int CDbAccess::TakeChanges()
{
    // Both sets of flags must have equal values, because the store's mask is returned as it
    // stands.
    static_assert(kDevicesChanged == CStoreBackend::kDevicesChanged &&
                  kCardsChanged == CStoreBackend::kCardsChanged);
    return Store().TakeChanges();
}

CardRecord* CDbAccess::FindCardsEverywhere(const QString& text)
{
    // An empty text returns a null chain without running any query; the pattern from
    // HoldingPattern is matched with '\' as its escape character.
    if (text.isEmpty())
        return nullptr;
    // Rows another client wrote are folded first; where that fails they are
    // searched as they are.
    RefoldRows(Store());
    // The code through the index on upper(Code); a part of a name by one pass
    // over the index on the folded names, which holds them and the row IDs
    // alone (no index can seek a text that may start anywhere in a name).
    return ReadList<CardRecord>(
        QStringLiteral("select * from RfcardInfo where ID in (select ID from RfcardInfo where "
                       "upper(Code)=upper(?1) union select ID from RfcardInfo where NameFolded "
                       "like ?2 escape '\\') order by ID ASC"),
        ReadCard, {text, HoldingPattern(FoldedText(text))});
}

QStringList CDbAccess::PendingOwners()
{
    QStringList owners;
    const std::unique_ptr<CStoreCursor> q =
        Store().Query(QStringLiteral("select Owner from CardListChanges where Changes > Sent"));
    for (; q && !q->AtEnd(); q->MoveNext())
        owners << QString::fromUtf16(q->TextField(0));
    return owners;
}

long long CDbAccess::CardListChanges(const QString& owner)
{
    const std::unique_ptr<CStoreCursor> q = Store().Query(
        QStringLiteral("select Changes from CardListChanges where Owner=?1"), {owner});
    // Changes is read as text and converted to long long because IntField returns an int, which
    // saturates at its range; a missing row or unreadable text gives 0.
    return !q || q->AtEnd() ? 0 : QString::fromUtf16(q->TextField(0)).toLongLong();
}

int CDbAccess::MarkCardListSent(const QString& owner, long long changes)
{
    // A negative count marks the list as sent up to its current count.
    if (changes < 0)
        return Run(QStringLiteral("update CardListChanges set Sent=Changes where Owner=?1"),
                   {owner});
    // Sent<?1 keeps Sent from going back: with Sent at 7, marking 5 leaves the row as it is.
    return Run(QStringLiteral("update CardListChanges set Sent=?1 where Owner=?2 and Sent<?1"),
               {changes, owner});
}

int CDbAccess::SetCardEnd(int cardId, const QString& ends)
{
    // The old end is removed first, so a card keeps at most one end; an empty text stops after
    // that delete.
    if (Run(QStringLiteral("delete from RfcardEnds where CardID=?1"), {cardId}) != 0)
        return -1;
    if (ends.isEmpty())
        return 0;
    return Run(QStringLiteral("insert into RfcardEnds(CardID, Ends) values(?1, ?2)"),
               {cardId, ends});
}

std::map<int, QString> CDbAccess::ListCardEnds()
{
    std::map<int, QString> ends;
    const std::unique_ptr<CStoreCursor> q =
        Store().Query(QStringLiteral("select CardID, Ends from RfcardEnds"));
    for (; q && !q->AtEnd(); q->MoveNext())
        ends[q->IntField(0)] = QString::fromUtf16(q->TextField(1));
    return ends;
}

CardRecord* CDbAccess::ListCardsEndedBefore(const QString& now)
{
    // Ends are fixed-width "YYYY-MM-DDTHH:MM" texts, so comparing them as text orders them in
    // time.
    return ReadList<CardRecord>(
        QStringLiteral("select RfcardInfo.* from RfcardInfo join RfcardEnds on "
                       "RfcardEnds.CardID=RfcardInfo.ID where RfcardEnds.Ends<?1 order by "
                       "RfcardInfo.ID ASC"),
        ReadCard, {now});
}

int CDbAccess::DropOrphanCardEnds()
{
    // Removes ends whose card ID no longer appears in RfcardInfo; until then ListCardEnds still
    // returns them.
    return Run(QStringLiteral("delete from RfcardEnds where CardID not in (select ID from "
                              "RfcardInfo)"));
}
