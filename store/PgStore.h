#pragma once
#include "store/StoreBackend.h"

#include <QStringList>
#include <set>

struct pg_conn;

// A PostgreSQL database shared by several workstations, through libpq: one
// connection per process, serialised by Lock(). The tables are those of the
// database file with the same columns in the same order (statements read them
// by position); their IDs come from identity columns, never reused. A
// connection lost between operations is made again by the next one; one lost
// inside a transaction fails the rest of it until Rollback.
class CPgStore : public CStoreBackend {
public:
    // The schema this program writes; a database of a later one is refused.
    static constexpr int kSchemaVersion = 3;
    // Seconds a connection may take, unless the URL says otherwise.
    static constexpr int kConnectTimeoutS = 10;

    CPgStore() = default;
    ~CPgStore() override;
    CPgStore(const CPgStore&) = delete;
    CPgStore& operator=(const CPgStore&) = delete;

    // Connects to `url` (a libpq URI or key=value text; the password comes
    // from libpq's own sources) and makes the tables in an empty database.
    // Returns an empty text or one message for the user.
    QString Open(const QString& url);
    // Ends the connection; every statement then fails.
    void Close();

    Kind Type() const override { return Kind::Postgres; }
    int Execute(const QString& sql) override;
    std::unique_ptr<CStoreCursor> Query(const QString& sql) override;
    std::recursive_mutex& Lock() override { return m_lock; }
    bool Begin() override;
    bool Commit() override;
    void Rollback() override;
    bool InTransaction() override { return m_inTransaction; }
    bool StoreFailed() override;
    bool TryLockDevice(int deviceId, QString* holder) override;
    void UnlockDevice(int deviceId) override;
    int SaveCardBound(CardRecord& card) override;
    bool BulkSaves() const override { return true; }
    int SaveCardsBulk(const std::vector<CardRecord>& cards) override;
    int SaveReport(const DeviceRecord& report) override;
    int PageCount(const QString& owner) override;
    bool PageLocate(const QString& owner, int offset, int& startId, int& skip) override;
    QString Like(const QString& column, const QString& quotedPattern) const override
    {
        return QStringLiteral("%1 ilike %2 escape ''").arg(column, quotedPattern);
    }
    QString MacEquals(const QString& column, const QString& quotedValue) const override
    {
        return QStringLiteral("upper(%1)=upper(%2)").arg(column, quotedValue);
    }
    QString ForUpdate() const override { return QStringLiteral(" for update"); }
    bool HoldCardList(const QString& owner) override;
    int TakeChanges() override;
    bool SharesOnlineMarks() const override { return true; }
    int ClearOwnOnlineMarks() override;
    // Seconds after which another workstation's marks no longer count: three
    // invitation cycles missed.
    static constexpr int kMarkLifetimeS = 30;
    // This workstation's name on its marks: host name and process ID by default.
    void SetWorkstation(const QString& name) { m_workstation = name; }
    const QString& Workstation() const { return m_workstation; }
    // The channel of the tables' change notices.
    static constexpr const char* kChannel = "kestrovane_store";

    // The last error libpq reported, for messages and the log.
    QString LastError() const { return m_lastError; }
    // The statements that make the tables of schema version kSchemaVersion.
    static QStringList SchemaStatements();

private:
    bool Usable();
    QString Install();
    bool Prepare();

    pg_conn* m_conn = nullptr;
    std::recursive_mutex m_lock;
    bool m_inTransaction = false;
    // The card lists this transaction holds (HoldCardList), by device ID.
    std::set<int> m_heldLists;
    bool m_broken = false; // the connection went while a transaction was open
    bool m_prepared = false;
    bool m_missed = false; // the connection was made again: notices may be lost
    QString m_lastError;
    QString m_workstation;
};
