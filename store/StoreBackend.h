#pragma once
#include "records/CardRecord.h"
#include "records/DeviceRecord.h"

#include <QByteArrayView>
#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The rows a statement yielded, positioned on the current one. A failure while
// stepping ends the rows and is remembered.
class CStoreCursor {
public:
    virtual ~CStoreCursor() = default;
    virtual bool AtEnd() const = 0;
    virtual void MoveNext() = 0;
    // The column as a decimal number (leading blanks, sign, digits); null reads 0.
    virtual int IntField(int column) const = 0;
    // The column as UTF-16 text, valid until the next MoveNext; null for a null value.
    virtual const char16_t* TextField(int column) const = 0;
    // The column's text as the store holds it (UTF-8), valid until the next
    // MoveNext; a null view for a null value. Read a column either way, not both.
    virtual QByteArrayView Utf8Field(int column) const = 0;
    // True when stepping failed before the last row.
    virtual bool Failed() const = 0;
    virtual int ColumnCount() const = 0;
};

// Where the tables Devices and RfcardInfo live. CDbAccess and the compiled
// savers are its only users; nothing above the store knows which one runs.
// Every call is safe from any thread; Lock() keeps a group of calls together.
class CStoreBackend {
public:
    enum class Kind { Sqlite, Postgres };
    // What TakeChanges found changed.
    enum { kDevicesChanged = 1, kCardsChanged = 2 };
    // What a device report did (CReportSaver::Result's values).
    enum { kReportFailed = -1, kReportUnknown = 0, kReportStored = 1 };

    virtual ~CStoreBackend() = default;
    virtual Kind Type() const = 0;

    // A statement without rows: 0 done, -1 failed.
    virtual int Execute(const QString& sql) = 0;
    // A statement's rows, or null when it failed.
    virtual std::unique_ptr<CStoreCursor> Query(const QString& sql) = 0;
    // The same with `values` bound to the parameters ?1, ?2, ... of `sql`, in
    // order: a QString as text (an empty one as empty text), an integer as a
    // number, an invalid QVariant as null. Values never go into a statement's
    // text.
    virtual int Execute(const QString& sql, const QVariantList& values) = 0;
    virtual std::unique_ptr<CStoreCursor> Query(const QString& sql, const QVariantList& values) = 0;

    virtual std::recursive_mutex& Lock() = 0;
    // A transaction of the calls that follow, on this thread's hold of Lock().
    virtual bool Begin() = 0;
    virtual bool Commit() = 0;
    virtual void Rollback() = 0;
    // True while a transaction is open on the connection.
    virtual bool InTransaction() = 0;
    // True when the last statement failed for the store itself (the server's
    // connection lost, a full disk, the file unreadable or held too long)
    // rather than for what it asked; an open transaction is then lost.
    virtual bool StoreFailed() = 0;

    // Inside a transaction: no other connection adds to the owner's cards
    // until it ends, so a look-up by code and the insert it decides on stand
    // together and a code is never stored twice by two writers at once. The
    // database file's transaction holds its write lock already; a server takes
    // a lock that the transaction keeps. False when that failed.
    virtual bool HoldCardList(const QString& owner) = 0;

    // The card save by code within the owner with bound values (CCardSaver).
    virtual int SaveCardBound(CardRecord& card) = 0;
    // Many card saves at once, as SaveCardBound would store them one after the
    // other (a card of the same code within its owner replaced, else added; a
    // code twice in the list ends as its last), where the store has a faster
    // way for many rows. 0 done, -1 failed (then none of them is stored, and
    // the caller saves them one by one to find the card at fault); -1 at once
    // where there is no such way (BulkSaves false).
    virtual bool BulkSaves() const { return false; }
    virtual int SaveCardsBulk(const std::vector<CardRecord>&) { return -1; }
    // A device's status report with its on-line mark (CReportSaver).
    virtual int SaveReport(const DeviceRecord& report) = 0;

    // The page blocks of the card pages: -1 and false where there are none,
    // and the pages are read the plain way.
    virtual int PageCount(const QString& owner) = 0;
    virtual bool PageLocate(const QString& owner, int offset, int& startId, int& skip) = 0;

    // How the statements differ, each named: the pattern match ('%' and '_'
    // wildcards, no escape character; letter case counts, so it is used on
    // folded texts), and the MAC comparison that ignores letter case
    // (`column` is the column's name as the statement spells it, `value` a
    // parameter such as "?1").
    virtual QString Like(const QString& column, const QString& pattern) const = 0;
    virtual QString MacEquals(const QString& column, const QString& value) const = 0;
    // A row source of the JSON array of arrays bound at parameter `param`: one
    // row per inner array, its first element an integer named columns[0], the
    // others texts named as the rest of `columns`.
    virtual QString JsonRows(int param, const QStringList& columns) const = 0;
    // What a reading statement ends with to hold its rows until the transaction
    // ends (the database file's transaction holds the whole file already).
    virtual QString ForUpdate() const = 0;
    // The store's clock now, as a time column holds it.
    virtual QString Now() const = 0;
    // A time column as "YYYY-MM-DDTHH:MM:SSZ".
    virtual QString IsoTime(const QString& column) const = 0;
    // Whole seconds from a time column to the store's now.
    virtual QString SecondsSince(const QString& column) const = 0;
    // The texts of the JSON array bound at parameter `param`, as a row source
    // of one column named m.
    virtual QString JsonTexts(int param) const = 0;

    // What other connections (another workstation, another process) changed
    // since the last call: kDevicesChanged | kCardsChanged, 0 for nothing. The
    // first call only starts watching. Cheap enough for a timer of a few
    // hundred milliseconds: a server's notices (LISTEN) are read from the
    // socket, the database file's change counter (PRAGMA data_version) is one
    // statement. While another thread holds the store it answers 0 at once;
    // the next call sees what changed.
    virtual int TakeChanges() = 0;

    // The hold of one device for a pull or push (CDeviceLock): true when this
    // process has it now; false while another holds it, and then `holder` names
    // it ("USER on HOST") where known. The hold ends with UnlockDevice or the
    // process.
    virtual bool TryLockDevice(int deviceId, QString* holder) = 0;
    virtual void UnlockDevice(int deviceId) = 0;

    // Where several workstations each mark the devices they hear: a report
    // marks its device for this workstation, and a new invitation clears only
    // this workstation's marks, so a device another one still hears stays
    // on-line. False where one process's marks are all there are (the file:
    // an invitation marks every device off-line).
    virtual bool SharesOnlineMarks() const = 0;
    // Clears this workstation's marks, and those of any that has not marked
    // for a while (ended or cut off); every device left without a mark goes
    // off-line. 0 done, -1 failed.
    virtual int ClearOwnOnlineMarks() = 0;

protected:
    // Called by Commit with everything of the transaction written, its history
    // entry too, and only the COMMIT itself left. With KV_TEST_HOLD_BEFORE_COMMIT
    // set in the environment, the commit of a user's operation (CStoreOperation)
    // stops there: the process says "holding before commit" on standard error
    // and waits for its standard input to end. Tests use it to look at the
    // store's files or to kill the process at a point known to be inside the write.
    static void HoldBeforeCommit();
};

// Runs `write` (0 done, anything else failed) inside the open transaction, or
// as one of its own when none is open, so that what it changes is committed
// with its history entry. Returns what `write` returned, -1 when its own
// transaction failed.
int WriteInTransaction(CStoreBackend& store, const std::function<int()>& write);

// The store every statement goes to: the database file of the program directory
// unless OpenStore chose a server.
CStoreBackend& Store();

// What store to open: the --store option of the window and of the command line
// when given (SetStoreOverride), else [Store] URL of the settings file. Empty
// or "sqlite" is the program directory's database file; "postgresql://..." or
// "postgres://..." (libpq's URI, with its own ways to give a password) a server.
void SetStoreOverride(const QString& url);
QString ChosenStoreUrl();
bool IsServerUrl(const QString& url);

// Opens the chosen store (a server's tables are made when the database is
// empty). Returns an empty text or one message for the user.
QString OpenStore();
// Opens the store at `url` (see ChosenStoreUrl; empty is the database file).
QString OpenStoreAt(const QString& url);
// Opens the program directory's database file (DB/Kestrovane.db), which must
// exist; why not, or empty.
QString OpenDatabaseFile();
// Closes whatever store is open; statements then go to the (closed) database file.
void CloseStore();
