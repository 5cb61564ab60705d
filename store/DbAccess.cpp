#include "store/DbAccess.h"

#include "base/Log.h"
#include "store/CppSQLite3Query.h"
#include "store/StoreBackend.h"

#include <functional>

namespace {

const QString kDevices = QStringLiteral("Devices");
const QString kCards = QStringLiteral("RfcardInfo");

// Runs a statement without rows: 0 done, -1 failed. A change outside any
// transaction is one of its own, with its history entry.
int Run(const QString& sql)
{
    return WriteInTransaction(Store(), [&] { return Store().Execute(sql); });
}

// The first column of the one result row; 0 when there is none or on failure.
int Count(const QString& sql)
{
    const std::unique_ptr<CStoreCursor> q = Store().Query(sql);
    return !q || q->AtEnd() ? 0 : q->IntField(0);
}

// `column` equal to the text `mac` in any letter case.
QString MacIs(const char* column, const QString& mac)
{
    return Store().MacEquals(QLatin1String(column),
                             QLatin1Char('\'') + SqlText(mac) + QLatin1Char('\''));
}

QString SearchCondition(const QString& search)
{
    const QString pattern = QStringLiteral("'%") + SqlText(search) + QStringLiteral("%'");
    const auto like = [&](const char* column) {
        return Store().Like(QLatin1String(column), pattern);
    };
    return WFormatV(QStringLiteral(" ((%s) OR (%s) OR (%s) OR (%s))"), like("MAC"), like("IP"),
                    like("Firmware"), like("LocalName"));
}

QString OwnerCondition(const QString& owner)
{
    return WFormatV(QStringLiteral(" Owner='%s'"), SqlText(owner));
}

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
template <class Record, class Reader> int ReadOne(const QString& sql, Record* record, Reader read)
{
    if (!record)
        return -1;
    const std::unique_ptr<CStoreCursor> q = Store().Query(sql);
    if (!q)
        return -1;
    for (; !q->AtEnd(); q->MoveNext())
        read(*q, *record);
    return q->Failed() ? -1 : 0;
}

// One cleared heap record per row, in statement order; what was read before a
// failure is kept.
template <class Record, class Reader> Record* ReadList(const QString& sql, Reader read)
{
    Record* head = nullptr;
    Record** tail = &head;
    const std::unique_ptr<CStoreCursor> q = Store().Query(sql);
    for (; q && !q->AtEnd(); q->MoveNext()) {
        auto* r = new Record;
        read(*q, *r);
        *tail = r;
        tail = &r->next;
    }
    return head;
}

} // namespace

QString SqlText(const QString& value)
{
    QString s = value;
    return s.replace(QLatin1Char('\''), QStringLiteral("''"));
}

CDbAccess* CDbAccess::GetInstance()
{
    static CDbAccess instance;
    return &instance;
}

int CDbAccess::InsertDevice(const DeviceRecord& r)
{
    return Run(WFormatV(QStringLiteral("insert into %s(Type, State, Model, MAC, IP, Firmware, "
                                       "LocalName) values(%d,%d,'%s','%s','%s','%s','%s')"),
                        kDevices, r.Type, r.State, SqlText(r.Model), SqlText(r.MAC), SqlText(r.IP),
                        SqlText(r.Firmware), SqlText(r.LocalName)));
}

int CDbAccess::UpdateDeviceById(const DeviceRecord& r)
{
    return Run(WFormatV(QStringLiteral("update %s set Type=%d, Model='%s',MAC='%s',IP='%s',"
                                       "Firmware='%s',LocalName='%s' where ID=%d"),
                        kDevices, r.Type, SqlText(r.Model), SqlText(r.MAC), SqlText(r.IP),
                        SqlText(r.Firmware), SqlText(r.LocalName), r.ID));
}

int CDbAccess::UpdateDeviceByMac(const DeviceRecord& r)
{
    return Run(WFormatV(QStringLiteral("update %s set Type=%d, Model='%s', IP='%s', "
                                       "Firmware='%s' where %s"),
                        kDevices, r.Type, SqlText(r.Model), SqlText(r.IP), SqlText(r.Firmware),
                        MacIs("Mac", r.MAC)));
}

int CDbAccess::DeleteDeviceById(int id)
{
    const int result = Run(WFormatV(QStringLiteral("delete from %s where ID=%d"), kDevices, id));
    if (result == 0)
        DeleteDeviceHttps(id);
    return result;
}

// Beside the device's removal, which it follows: the statements that read and
// write a device's HTTPS marks are in DeviceHttpsAccess.cpp.
int CDbAccess::DeleteDeviceHttps(int id)
{
    return Store().Execute(
        WFormatV(QStringLiteral("delete from DeviceHttps where DeviceID=%d"), id));
}

int CDbAccess::GetDeviceById(int id, DeviceRecord* record)
{
    return ReadOne(WFormatV(QStringLiteral("select * from %s where ID=%d"), kDevices, id), record,
                   ReadDevice);
}

int CDbAccess::GetDeviceByLocalName(const QString& name, DeviceRecord* record)
{
    return ReadOne(
        WFormatV(QStringLiteral("select * from %s where LocalName='%s'"), kDevices, SqlText(name)),
        record, ReadDevice);
}

int CDbAccess::DeviceMacExists(const QString& mac)
{
    return Count(WFormatV(QStringLiteral("select count(*) from %s where %s"), kDevices,
                          MacIs("Mac", mac))) != 0
               ? 1
               : 0;
}

int CDbAccess::CountDevices(const QString& search)
{
    if (search.isEmpty())
        return Count(WFormatV(QStringLiteral("select count(*) from %s"), kDevices));
    return Count(WFormatV(QStringLiteral("select count(*) from %s where %s"), kDevices,
                          SearchCondition(search)));
}

int CDbAccess::CountDevicesByState(int state, const QString& search)
{
    if (search.isEmpty())
        return Count(
            WFormatV(QStringLiteral("select count(*) from %s where State=%d"), kDevices, state));
    return Count(WFormatV(QStringLiteral("select count(*) from %s where %s AND State=%d"), kDevices,
                          SearchCondition(search), state));
}

DeviceRecord* CDbAccess::ListDevices(const QString& search)
{
    const QString sql = search.isEmpty()
                            ? WFormatV(QStringLiteral("select * from %s order by ID ASC"), kDevices)
                            : WFormatV(QStringLiteral("select * from %s where %s order by ID ASC"),
                                       kDevices, SearchCondition(search));
    return ReadList<DeviceRecord>(sql, ReadDevice);
}

DeviceRecord* CDbAccess::ListDevicesByState(int state, const QString& search)
{
    const QString sql =
        search.isEmpty()
            ? WFormatV(QStringLiteral("select * from %s where State=%d order by ID ASC"), kDevices,
                       state)
            : WFormatV(QStringLiteral("select * from %s where %s AND State=%d order by ID ASC"),
                       kDevices, SearchCondition(search), state);
    return ReadList<DeviceRecord>(sql, ReadDevice);
}

int CDbAccess::SetDeviceState(const QString& mac, int state)
{
    if (mac.isEmpty())
        return Run(WFormatV(QStringLiteral("update %s set State=%d"), kDevices, state));
    return Run(WFormatV(QStringLiteral("update %s set State=%d where %s"), kDevices, state,
                        MacIs("MAC", mac)));
}

int CDbAccess::ResetDeviceStates()
{
    if (Store().SharesOnlineMarks())
        return Store().ClearOwnOnlineMarks();
    return Run(WFormatV(QStringLiteral("update %s set State=%d"), kDevices, 0));
}

int CDbAccess::SaveCard(CardRecord* r)
{
    if (!r)
        return -1;
    // The look-up and the insert or update it decides on stand together, so
    // two writers adding one code at once store it once.
    return WriteInTransaction(Store(), [&] {
        if (!Store().HoldCardList(r->Owner))
            return -1;
        bool exists = false;
        const std::unique_ptr<CStoreCursor> q = Store().Query(WFormatV(
            QStringLiteral("select * from %s where Code='%s' and Owner='%s'%s"), kCards,
            SqlText(r->Code), SqlText(r->Owner),
            // Rows in the order the file's index gives them.
            Store().Type() == CStoreBackend::Kind::Sqlite ? QString()
                                                          : QStringLiteral(" order by ID")));
        for (; q && !q->AtEnd(); q->MoveNext()) {
            r->ID = q->IntField(0);
            exists = true;
        }
        if (!q || q->Failed())
            exists = false;
        if (exists)
            return UpdateCardById(r);
        return Run(WFormatV(
            QStringLiteral(
                "insert into %s(Name, Code, DoorNumber, Mon, Tue, Wed, Thur,Fri, Sat, Sun, "
                "\t\t\t\t\t\t TimeStart, TimeEnd, WebRelay, Tags, Frequency, Owner) "
                "values('%s', '%s', '%s', %d, %d, %d, %d, %d, %d, %d, '%s', '%s', %d, %d, "
                "%d, '%s')"),
            kCards, SqlText(r->Name), SqlText(r->Code), SqlText(r->DoorNumber), r->Mon, r->Tue,
            r->Wed, r->Thur, r->Fri, r->Sat, r->Sun, SqlText(r->TimeStart), SqlText(r->TimeEnd),
            r->WebRelay, r->Tags, r->Frequency, SqlText(r->Owner)));
    });
}

int CDbAccess::UpdateCardById(const CardRecord* r)
{
    if (!r)
        return -1;
    return Run(WFormatV(
        QStringLiteral(
            "update %s set Name='%s', Code='%s', DoorNumber='%s', Mon=%d, Tue=%d, "
            "Wed=%d, \t\t\t\t\t Thur=%d, Fri=%d, Sat=%d, Sun=%d, TimeStart='%s', "
            "TimeEnd='%s', WebRelay=%d, Tags=%d, Frequency=%d, Owner='%s' where ID = %d"),
        kCards, SqlText(r->Name), SqlText(r->Code), SqlText(r->DoorNumber), r->Mon, r->Tue, r->Wed,
        r->Thur, r->Fri, r->Sat, r->Sun, SqlText(r->TimeStart), SqlText(r->TimeEnd), r->WebRelay,
        r->Tags, r->Frequency, SqlText(r->Owner), r->ID));
}

int CDbAccess::DeleteCardById(int id)
{
    return Run(WFormatV(QStringLiteral("delete from %s where ID=%d"), kCards, id));
}

int CDbAccess::GetCardById(int id, CardRecord* record)
{
    if (!record)
        return -1;
    const QString sql = WFormatV(QStringLiteral("select * from %s where ID=%d"), kCards, id);
    LogInfo(QStringLiteral("=====SQL===GET====%s======="), sql);
    return ReadOne(sql, record, ReadCard);
}

int CDbAccess::FindCardByCode(const QString& owner, const QString& code, CardRecord* record)
{
    if (!record)
        return -1;
    *record = CardRecord();
    const QString sql =
        WFormatV(QStringLiteral("select * from %s where%s and upper(Code)=upper('%s') order by ID "
                                "ASC limit 1"),
                 kCards, OwnerCondition(owner), SqlText(code));
    return ReadOne(sql, record, ReadCard) == 0 && record->ID != 0 ? 0 : -1;
}

int CDbAccess::CountCards(const QString& owner)
{
    if (owner.isEmpty())
        return Count(WFormatV(QStringLiteral("select count(*) from %s"), kCards));
    return Count(WFormatV(QStringLiteral("select count(*) from %s where %s"), kCards,
                          OwnerCondition(owner)));
}

CardRecord* CDbAccess::ListCards(const QString& owner)
{
    const QString sql = owner.isEmpty()
                            ? WFormatV(QStringLiteral("select * from %s order by ID ASC"), kCards)
                            : WFormatV(QStringLiteral("select * from %s where %s order by ID ASC"),
                                       kCards, OwnerCondition(owner));
    return ReadList<CardRecord>(sql, ReadCard);
}

int CDbAccess::CountOwnerCards(const QString& owner)
{
    const int n = owner.isEmpty() ? -1 : Store().PageCount(owner);
    return n >= 0 ? n : CountCards(owner);
}

CardRecord* CDbAccess::ListCardsPage(const QString& owner, int offset, int limit)
{
    int startId = 0;
    int skip = 0;
    if (!owner.isEmpty() && Store().PageLocate(owner, offset, startId, skip))
        return ReadList<CardRecord>(
            WFormatV(QStringLiteral("select * from %s where%s and ID>=%d order by ID ASC limit %d "
                                    "offset %d"),
                     kCards, OwnerCondition(owner), startId, qMax(limit, 0), skip),
            ReadCard);
    const QString where =
        owner.isEmpty() ? QString() : QStringLiteral(" where") + OwnerCondition(owner);
    return ReadList<CardRecord>(
        WFormatV(QStringLiteral("select * from %s%s order by ID ASC limit %d offset %d"), kCards,
                 where, qMax(limit, 0), qMax(offset, 0)),
        ReadCard);
}

namespace {

// The row's version now: -1 when it cannot be read, 0 when the row is gone.
// Inside a transaction the row stays as read until it ends.
int CurrentVersion(const QString& table, int id)
{
    const std::unique_ptr<CStoreCursor> q = Store().Query(WFormatV(
        QStringLiteral("select RowVersion from %s where ID=%d%s"), table, id, Store().ForUpdate()));
    if (!q)
        return -1;
    return q->AtEnd() ? 0 : q->IntField(0);
}

// `update` run when the row is still at `version`, all in one transaction
// (or in the caller's); then `version` is the row's new one.
int CheckedUpdate(const QString& table, int id, int& version, const std::function<int()>& update)
{
    CStoreBackend& store = Store();
    std::lock_guard guard(store.Lock());
    const bool own = !store.InTransaction();
    if (own && !store.Begin())
        return -1;
    int rc = 0;
    int after = 0;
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
    if (rc == 0)
        version = after;
    return rc;
}

// `text` inside a LIKE pattern: its own %, _ and \\ stand for themselves.
QString LikeText(const QString& text)
{
    QString s = text;
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    s.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    s.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return SqlText(s);
}

} // namespace

int CDbAccess::UpdateDeviceChecked(DeviceRecord& r)
{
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
    static std::function<void()> hook;
    return hook;
}

// The row of `table` with this ID, read with the lock the transaction keeps.
template <class Record, class Reader>
int LockRow(const QString& table, int id, Record* record, Reader read)
{
    *record = Record();
    const int rc = ReadOne(
        WFormatV(QStringLiteral("select * from %s where ID=%d%s"), table, id, Store().ForUpdate()),
        record, read);
    if (rc == 0 && RowLockedHook())
        RowLockedHook()();
    if (rc != 0)
        return -1;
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
    static_assert(kDevicesChanged == CStoreBackend::kDevicesChanged &&
                  kCardsChanged == CStoreBackend::kCardsChanged);
    return Store().TakeChanges();
}

CardRecord* CDbAccess::FindCardsEverywhere(const QString& text)
{
    if (text.isEmpty())
        return nullptr;
    // The code through the index on upper(Code); a part of a name by one pass
    // over the index on Name, which holds the names and row IDs alone (no
    // index can seek a text that may start anywhere in a name).
    return ReadList<CardRecord>(
        WFormatV(QStringLiteral("select * from %s where ID in (select ID from %s where "
                                "upper(Code)=upper('%s') union select ID from %s where Name like "
                                "'%%%s%%' escape '\\') order by ID ASC"),
                 kCards, kCards, SqlText(text), kCards, LikeText(text)),
        ReadCard);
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
    const std::unique_ptr<CStoreCursor> q = Store().Query(WFormatV(
        QStringLiteral("select Changes from CardListChanges where Owner='%s'"), SqlText(owner)));
    return !q || q->AtEnd() ? 0 : QString::fromUtf16(q->TextField(0)).toLongLong();
}

int CDbAccess::MarkCardListSent(const QString& owner, long long changes)
{
    if (changes < 0)
        return Run(WFormatV(QStringLiteral("update CardListChanges set Sent=Changes where "
                                           "Owner='%s'"),
                            SqlText(owner)));
    return Run(WFormatV(QStringLiteral("update CardListChanges set Sent=%s where Owner='%s' and "
                                       "Sent<%s"),
                        QString::number(changes), SqlText(owner), QString::number(changes)));
}

int CDbAccess::SetCardEnd(int cardId, const QString& ends)
{
    if (Run(WFormatV(QStringLiteral("delete from RfcardEnds where CardID=%d"), cardId)) != 0)
        return -1;
    if (ends.isEmpty())
        return 0;
    return Run(WFormatV(QStringLiteral("insert into RfcardEnds(CardID, Ends) values(%d, '%s')"),
                        cardId, SqlText(ends)));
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
    return ReadList<CardRecord>(
        WFormatV(QStringLiteral("select %s.* from %s join RfcardEnds on RfcardEnds.CardID=%s.ID "
                                "where RfcardEnds.Ends<'%s' order by %s.ID ASC"),
                 kCards, kCards, kCards, SqlText(now), kCards),
        ReadCard);
}

int CDbAccess::DropOrphanCardEnds()
{
    return Run(WFormatV(
        QStringLiteral("delete from RfcardEnds where CardID not in (select ID from %s)"), kCards));
}
