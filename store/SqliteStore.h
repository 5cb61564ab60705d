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
    int Execute(const QString& sql, const QVariantList& values) override;
    std::unique_ptr<CStoreCursor> Query(const QString& sql, const QVariantList& values) override;
    // Opens the database file at `path` on the one connection and brings its
    // schema to this program's (store/FileSchema.h). Raises CppSQLite3Exception
    // when it cannot be opened; a file that cannot be brought on (read-only)
    // stays as it is.
    static void OpenFile(const QString& path);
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
    QString Like(const QString& column, const QString& pattern) const override
    {
        // LIKE ignores the case of ASCII letters on the file; the folded texts
        // and patterns have none in upper case.
        return column + QLatin1String(" like ") + pattern;
    }
    QString MacEquals(const QString& column, const QString& value) const override
    {
        // The column's collation ignores the letter case.
        return column + QLatin1Char('=') + value;
    }
    QString JsonRows(int param, const QStringList& columns) const override;
    QString ForUpdate() const override { return QString(); }
    QString Now() const override;
    QString IsoTime(const QString& column) const override { return column; }
    QString SecondsSince(const QString& column) const override;
    QString JsonTexts(int param) const override;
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
