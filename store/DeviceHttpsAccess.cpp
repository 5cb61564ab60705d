// The statements on the table DeviceHttps, plain SQL that any SQL store takes.
#include "base/WFormat.h"
#include "records/DeviceHttpsRecord.h"
#include "store/CppSQLite3DB.h"
#include "store/CppSQLite3Exception.h"
#include "store/CppSQLite3Query.h"
#include "store/DbAccess.h"
#include "store/StoreBackend.h"

namespace {

// One row per device, keyed by DeviceID. The column defaults let WriteRow add a row with only its
// ID, so a device that was never written reads as Https off with empty pins.
const QString kCreate = QStringLiteral(
    "create table if not exists DeviceHttps (DeviceID integer primary key, Https integer not null "
    "default 0, Pin text not null default '', OfferedPin text not null default '')");

// The device's row, made when missing, then the one change: `assignments`
// with the device's ID as ?1 and `values` as ?2, ?3, ...
int WriteRow(int id, const QString& assignments, const QVariantList& values)
{
    // Zero and negative IDs are refused with -1 before the store is touched.
    if (id <= 0)
        return -1;
    CStoreBackend& store = Store();
    // The lock spans both statements, so the insert-if-missing and the update run as a pair on
    // this store.
    std::lock_guard guard(store.Lock());
    if (store.Execute(
            QStringLiteral(
                "insert into DeviceHttps(DeviceID) select cast(?1 as integer) where not exists "
                "(select 1 from DeviceHttps where DeviceID=?1)"),
            {id}) != 0)
        return -1;
    // `assignments` goes into the SQL text and the values are bound after the ID. For example,
    // SetDeviceHttpsPins binds {id, pin, offeredPin} as ?1, ?2 and ?3.
    return store.Execute(
        QStringLiteral("update DeviceHttps set %1 where DeviceID=?1").arg(assignments),
        QVariantList{id} + values);
}

} // namespace

int CDbAccess::GetDeviceHttps(int id, DeviceHttpsRecord* record)
{
    if (!record)
        return -1;
    *record = DeviceHttpsRecord();
    // The record was reset before this query, so a device without a row reads as the defaults and
    // still returns 0. Only a failed query gives -1.
    const std::unique_ptr<CStoreCursor> q = Store().Query(
        QStringLiteral("select Https, Pin, OfferedPin from DeviceHttps where DeviceID=?1"), {id});
    if (!q || q->Failed())
        return -1;
    if (!q->AtEnd()) {
        record->Https = q->IntField(0) != 0;
        record->Pin = QString::fromUtf16(q->TextField(1));
        record->OfferedPin = QString::fromUtf16(q->TextField(2));
    }
    return 0;
}

int CDbAccess::SetDeviceHttps(int id, bool https)
{
    // The flag is stored as 1 or 0.
    return WriteRow(id, QStringLiteral("Https=?2"), {https ? 1 : 0});
}

int CDbAccess::SetDeviceHttpsPins(int id, const QString& pin, const QString& offeredPin)
{
    return WriteRow(id, QStringLiteral("Pin=?2, OfferedPin=?3"), {pin, offeredPin});
}

void CDbAccess::InstallDeviceHttps(CppSQLite3DB& db)
{
    db.Execute(kCreate);
}
