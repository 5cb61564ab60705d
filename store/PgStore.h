#pragma once
#include "store/StoreBackend.h"

#include <QStringList>
#include <set>
#include <vector>

struct pg_conn;
struct pg_result;

// A PostgreSQL database shared by several workstations, through libpq: one
// connection per process, serialised by Lock(). The tables are those of the
// database file with the same columns in the same order (statements read them
// by position); their IDs come from identity columns, never reused. A
// connection lost between operations is made again by the next one; one lost
// inside a transaction fails the rest of it until Rollback.
class CPgStore : public CStoreBackend {
public:
    // The highest step of the schema this program knows (store/SchemaSteps.h).
    static constexpr int kSchemaVersion = 300;
    // Seconds a connection may take, unless the URL says otherwise.
    static constexpr int kConnectTimeoutS = 10;

    CPgStore() = default;
    ~CPgStore() override;
    CPgStore(const CPgStore&) = delete;
    CPgStore& operator=(const CPgStore&) = delete;

    // Connects to `url` (a libpq URI or key=value text; the password comes
    // from libpq's own sources) and makes the tables in an empty database.
    // Returns an empty text or one message for the user.
    // (Tests: `upTo` stops at that step, as an earlier program would.)
    QString Open(const QString& url, int upTo = kSchemaVersion);
    // Ends the connection; every statement then fails.
    void Close();
    // The URL given to Open, for a connection of its own to the same store.
    const QString& Url() const { return m_url; }

    Kind Type() const override { return Kind::Postgres; }
    int Execute(const QString& sql) override;
    std::unique_ptr<CStoreCursor> Query(const QString& sql) override;
    int Execute(const QString& sql, const QVariantList& values) override;
    std::unique_ptr<CStoreCursor> Query(const QString& sql, const QVariantList& values) override;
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
    QString Like(const QString& column, const QString& pattern) const override
    {
        return QStringLiteral("%1 like %2 escape ''").arg(column, pattern);
    }
    QString MacEquals(const QString& column, const QString& value) const override
    {
        return QStringLiteral("upper(%1)=upper(%2)").arg(column, value);
    }
    QString JsonRows(int param, const QStringList& columns) const override;
    QString ForUpdate() const override { return QStringLiteral(" for update"); }
    QString Now() const override { return QStringLiteral("now()"); }
    QString IsoTime(const QString& column) const override;
    QString SecondsSince(const QString& column) const override;
    QString JsonTexts(int param) const override;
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
    // The steps of the server's schema in order (store/SchemaSteps.h), each
    // its number and its statements.
    struct SchemaStep {
        int number;
        QStringList statements;
    };
    static std::vector<SchemaStep> SchemaSteps();

private:
    bool Usable();
    struct pg_result* RunBound(const QString& sql, const QVariantList& values);
    QString Install(int upTo);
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
    QString m_url;
};
