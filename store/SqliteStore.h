#pragma once
#include "store/StoreBackend.h"
#include <map>
#include <mutex>

// The program directory's database file through CppSQLite3DB's one connection:
// the statements, the page blocks and the compiled savers as they always were.
class CSqliteStore : public CStoreBackend {
public:
    static CSqliteStore& GetInstance();

    Kind Type() const override { return Kind::Sqlite; }
    int Execute(const QString& sql) override;
    std::unique_ptr<CStoreCursor> Query(const QString& sql) override;
    std::recursive_mutex& Lock() override;
    bool Begin() override;
    bool Commit() override;
    void Rollback() override;
    bool InTransaction() override;
    bool StoreFailed() override;
    bool TryLockDevice(int deviceId, QString* holder) override;
    void UnlockDevice(int deviceId) override;
    int SaveCardBound(CardRecord& card) override;
    int SaveReport(const DeviceRecord& report) override;
    int PageCount(const QString& owner) override;
    bool PageLocate(const QString& owner, int offset, int& startId, int& skip) override;
    QString Like(const QString& column, const QString& quotedPattern) const override
    {
        return column + QLatin1String(" like ") + quotedPattern;
    }
    QString MacEquals(const QString& column, const QString& quotedValue) const override
    {
        // The column's collation ignores the letter case.
        return column + QLatin1Char('=') + quotedValue;
    }
    QString ForUpdate() const override { return QString(); }
    bool HoldCardList(const QString&) override { return true; }
    int TakeChanges() override;
    bool SharesOnlineMarks() const override { return false; }
    int ClearOwnOnlineMarks() override { return -1; }

private:
    std::mutex m_holdsLock;
    std::map<int, int> m_holds; // device ID -> the open lock file it holds
    long long m_dataVersion = -1;
    const void* m_watched = nullptr; // the connection m_dataVersion is of
};
