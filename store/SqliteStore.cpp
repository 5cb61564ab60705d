#include "store/SqliteStore.h"

#include "store/BoundStatement.h"
#include "store/CardPages.h"
#include "store/CppSQLite3DB.h"
#include "store/CppSQLite3Exception.h"
#include "store/DeviceLock.h"
#include "store/FileSchema.h"
#include "store/FoldedText.h"
#include "store/HistoryLog.h"

#include <QDir>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

CppSQLite3DB& Db()
{
    return CppSQLite3DB::GetInstance();
}

class CSqliteCursor : public CStoreCursor {
public:
    explicit CSqliteCursor(CppSQLite3Query&& q) : m_q(std::move(q)) {}
    bool AtEnd() const override { return m_failed || m_q.AtEnd(); }
    void MoveNext() override
    {
        try {
            m_q.MoveNext();
        } catch (const CppSQLite3Exception&) {
            m_failed = true;
        }
    }
    int IntField(int column) const override { return m_q.IntField(column); }
    const char16_t* TextField(int column) const override { return m_q.TextField(column); }
    QByteArrayView Utf8Field(int column) const override { return m_q.Utf8Field(column); }
    bool Failed() const override { return m_failed; }
    int ColumnCount() const override { return m_q.ColumnCount(); }

private:
    CppSQLite3Query m_q;
    bool m_failed = false;
};

// Compiled once per connection: a device report's group is often a single
// report, so compiling these would cost as much as the report's own statements.
bool RunCached(const char16_t* sql)
{
    sqlite3_stmt* stmt = Db().Cached(sql);
    return stmt && RunToEnd(stmt);
}

const char16_t kBegin[] = u"begin immediate";
const char16_t kCommit[] = u"commit";
const char16_t kRollback[] = u"rollback";

// Column order of the insert's and the update's values: Name ... Owner as
// ?1 ... ?16, the name's folded text as ?17, and the update's row ID as ?18.
const char16_t kLookup[] = u"select ID from RfcardInfo where Code=?1 and Owner=?2";
const char16_t kInsert[] =
    u"insert into RfcardInfo(Name, Code, DoorNumber, Mon, Tue, Wed, Thur, Fri, Sat, Sun, "
    u"TimeStart, TimeEnd, WebRelay, Tags, Frequency, Owner, NameFolded) "
    u"values(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)";
const char16_t kUpdate[] =
    u"update RfcardInfo set Name=?1, Code=?2, DoorNumber=?3, Mon=?4, Tue=?5, Wed=?6, Thur=?7, "
    u"Fri=?8, Sat=?9, Sun=?10, TimeStart=?11, TimeEnd=?12, WebRelay=?13, Tags=?14, "
    u"Frequency=?15, Owner=?16, NameFolded=?17 where ID=?18";

// The report's fields and the on-line mark in one statement; the rows it
// changed tell whether the device is stored at all.
const char16_t kReport[] =
    u"update Devices set Type=?1, Model=?2, IP=?3, Firmware=?4, State=1 where Mac=?5";

void BindCard(sqlite3_stmt* stmt, const CardRecord& c)
{
    BindText(stmt, 1, c.Name);
    BindText(stmt, 2, c.Code);
    BindText(stmt, 3, c.DoorNumber);
    const int days[] = {c.Mon, c.Tue, c.Wed, c.Thur, c.Fri, c.Sat, c.Sun};
    for (int i = 0; i < 7; ++i)
        sqlite3_bind_int(stmt, 4 + i, days[i]);
    BindText(stmt, 11, c.TimeStart);
    BindText(stmt, 12, c.TimeEnd);
    sqlite3_bind_int(stmt, 13, c.WebRelay);
    sqlite3_bind_int(stmt, 14, c.Tags);
    sqlite3_bind_int(stmt, 15, c.Frequency);
    BindText(stmt, 16, c.Owner);
    const QString folded = FoldedText(c.Name);
    sqlite3_bind_text16(stmt, 17, folded.isEmpty() ? static_cast<const void*>(u"") : folded.utf16(),
                        int(folded.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
}

} // namespace

CSqliteStore& CSqliteStore::GetInstance()
{
    static CSqliteStore* instance = new CSqliteStore; // lives until the process ends
    return *instance;
}

int CSqliteStore::Execute(const QString& sql)
{
    try {
        return Db().Execute(sql);
    } catch (const CppSQLite3Exception&) {
        return -1;
    }
}

std::unique_ptr<CStoreCursor> CSqliteStore::Query(const QString& sql)
{
    return Query(sql, QVariantList());
}

int CSqliteStore::Execute(const QString& sql, const QVariantList& values)
{
    try {
        return Db().Execute(sql, values);
    } catch (const CppSQLite3Exception&) {
        return -1;
    }
}

std::unique_ptr<CStoreCursor> CSqliteStore::Query(const QString& sql, const QVariantList& values)
{
    try {
        return std::make_unique<CSqliteCursor>(Db().Query(sql, values));
    } catch (const CppSQLite3Exception&) {
        return nullptr;
    }
}

QString CSqliteStore::JsonRows(int param, const QStringList& columns) const
{
    QStringList picked;
    for (int i = 0; i < columns.size(); ++i)
        picked << QStringLiteral("json_extract(value, '$[%1]') as %2").arg(i).arg(columns[i]);
    return QStringLiteral("(select %1 from json_each(?%2))")
        .arg(picked.join(QStringLiteral(", ")))
        .arg(param);
}

// Times are stored as "YYYY-MM-DDTHH:MM:SSZ" texts.
QString CSqliteStore::Now() const
{
    return QStringLiteral("strftime('%Y-%m-%dT%H:%M:%SZ','now')");
}

QString CSqliteStore::SecondsSince(const QString& column) const
{
    return QStringLiteral("(cast(strftime('%s','now') as integer) - "
                          "cast(strftime('%s', %1) as integer))")
        .arg(column);
}

QString CSqliteStore::JsonTexts(int param) const
{
    return QStringLiteral("(select value as m from json_each(?%1))").arg(param);
}

void CSqliteStore::OpenFile(const QString& path)
{
    std::lock_guard guard(Db().Lock());
    Db().Open(path);
    try {
        CFileSchema::Migrate(Db());
    } catch (const CppSQLite3Exception&) {
        // A file this program must not write (a later program's) is not used at all.
        Db().Close();
        throw;
    }
}

std::recursive_mutex& CSqliteStore::Lock()
{
    return Db().Lock();
}

bool CSqliteStore::Begin()
{
    // The write lock is taken now, waiting out another process's writer. A plain
    // begin would take it at the group's first write after its first read, and
    // when another process wrote in between, every write of the group would fail
    // at once while the commit still succeeded.
    std::lock_guard guard(Db().Lock());
    if (!RunCached(kBegin))
        return false;
    CHistoryLog::BeganFile(*this);
    return true;
}

bool CSqliteStore::Commit()
{
    std::lock_guard guard(Db().Lock());
    if (!CHistoryLog::Seal(*this))
        return false;
    HoldBeforeCommit();
    if (!RunCached(kCommit))
        return false;
    CHistoryLog::Committed(*this);
    return true;
}

void CSqliteStore::Rollback()
{
    RunCached(kRollback);
}

bool CSqliteStore::InTransaction()
{
    std::lock_guard guard(Db().Lock());
    return Db().Handle() && sqlite3_get_autocommit(Db().Handle()) == 0;
}

bool CSqliteStore::TryLockDevice(int deviceId, QString* holder)
{
    // One small file per device in a folder beside the database file, locked
    // while held; the holder's name is written into it for the others to read.
    QString folder;
    {
        std::lock_guard guard(Db().Lock());
        const char* file = Db().Handle() ? sqlite3_db_filename(Db().Handle(), "main") : nullptr;
        if (!file || !*file)
            return true; // no file: nothing else can hold it
        folder = QString::fromUtf8(file) + QStringLiteral(".locks");
    }
    QDir().mkpath(folder);
    const QByteArray path = (folder + QLatin1Char('/') + QString::number(deviceId)).toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return true; // no lock can be had here: the transfer goes on as before
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        char name[256] = {};
        const ssize_t n = ::pread(fd, name, sizeof name - 1, 0);
        if (holder && n > 0)
            *holder = QString::fromUtf8(name, int(n)).trimmed();
        ::close(fd);
        return false;
    }
    const QByteArray me = ThisWorkstation().toUtf8();
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, me.constData(), size_t(me.size()), 0) < 0) {
        // The name is only shown to the others; the hold stands without it.
    }
    std::lock_guard guard(m_holdsLock);
    m_holds[deviceId] = fd;
    return true;
}

void CSqliteStore::UnlockDevice(int deviceId)
{
    std::lock_guard guard(m_holdsLock);
    const auto it = m_holds.find(deviceId);
    if (it == m_holds.end())
        return;
    ::close(it->second); // ends the lock
    m_holds.erase(it);
}

bool CSqliteStore::StoreFailed()
{
    std::lock_guard guard(Db().Lock());
    sqlite3* const h = Db().Handle();
    if (!h)
        return true;
    switch (sqlite3_errcode(h) & 0xff) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_NOMEM:
    case SQLITE_CANTOPEN:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_READONLY:
        return true;
    default:
        return false;
    }
}

int CSqliteStore::SaveCardBound(CardRecord& card)
{
    CppSQLite3DB& db = Db();
    std::lock_guard guard(db.Lock());
    sqlite3_stmt* const lookup = db.Cached(kLookup);
    sqlite3_stmt* const insert = db.Cached(kInsert);
    sqlite3_stmt* const update = db.Cached(kUpdate);
    if (!lookup || !insert || !update)
        return -1;
    // Every matching row is read and the last one wins, as SaveCard's lookup
    // does; a failed lookup counts as no row.
    bool exists = false;
    BindText(lookup, 1, card.Code);
    BindText(lookup, 2, card.Owner);
    int rc;
    while ((rc = sqlite3_step(lookup)) == SQLITE_ROW) {
        card.ID = sqlite3_column_int(lookup, 0);
        exists = true;
    }
    sqlite3_reset(lookup);
    sqlite3_clear_bindings(lookup);
    if (rc != SQLITE_DONE)
        exists = false;
    sqlite3_stmt* write = exists ? update : insert;
    BindCard(write, card);
    if (exists)
        sqlite3_bind_int(write, 18, card.ID);
    return RunToEnd(write) ? 0 : -1;
}

int CSqliteStore::SaveReport(const DeviceRecord& r)
{
    CppSQLite3DB& db = Db();
    std::lock_guard guard(db.Lock());
    sqlite3_stmt* const update = db.Cached(kReport);
    if (!update)
        return kReportFailed;
    sqlite3_bind_int(update, 1, r.Type);
    BindText(update, 2, r.Model);
    BindText(update, 3, r.IP);
    BindText(update, 4, r.Firmware);
    BindText(update, 5, r.MAC);
    if (!RunToEnd(update))
        return kReportFailed;
    return sqlite3_changes(db.Handle()) > 0 ? kReportStored : kReportUnknown;
}

int CSqliteStore::TakeChanges()
{
    CppSQLite3DB& db = Db();
    // A poll never waits for a batch in progress: it looks again next time.
    std::unique_lock guard(db.Lock(), std::try_to_lock);
    if (!guard.owns_lock())
        return 0;
    long long now = -1;
    try {
        CppSQLite3Query q = db.Query(QStringLiteral("PRAGMA data_version"));
        now = q.AtEnd() ? -1 : q.IntField(0);
    } catch (const CppSQLite3Exception&) {
        return 0;
    }
    // The counter is the connection's own: a file opened again starts afresh.
    const bool same = m_watched == db.Handle() && m_dataVersion >= 0;
    const bool changed = same && now != m_dataVersion;
    m_dataVersion = now;
    m_watched = db.Handle();
    return changed ? kDevicesChanged | kCardsChanged : 0;
}

int CSqliteStore::PageCount(const QString& owner)
{
    return CCardPages::Count(owner);
}

bool CSqliteStore::PageLocate(const QString& owner, int offset, int& startId, int& skip)
{
    return CCardPages::Locate(owner, offset, startId, skip);
}
