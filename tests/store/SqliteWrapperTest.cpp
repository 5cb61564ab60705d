/*
 * Pins down the SQLite wrapper's behaviour. Its exception text is always the code name, the number
 * in brackets, then the message. Query fields turn NULL and odd text into integers and reject bad
 * indexes, a moved-from query raises, and CopyFitting keeps a field when the text does not fit.
 * The shared instance also goes on working in another thread after a failure, and while its own
 * thread holds its lock. MessageOf reduces each case to one string to compare.
 */
#include "store/CppSQLite3DB.h"
#include "store/CppSQLite3Exception.h"
#include "support/TestProgramDir.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Returns the text of the CppSQLite3Exception that f raises, or a fixed marker when it raises
// none; exceptions of any other type pass through to the test framework.
std::string MessageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const CppSQLite3Exception& e) {
        return e.GetText().toStdString();
    }
    return "(nothing raised)";
}

// Each test that uses this shared instance creates a TestProgramDir before its first call.
CppSQLite3DB& Db()
{
    return CppSQLite3DB::GetInstance();
}

} // namespace

TEST(SqliteWrapper, ClosedDatabaseRaisesWrapperError)
{
    CppSQLite3DB closed;
    const std::string want = "CPPSQLITE_ERROR[1000]: Database not open";
    EXPECT_EQ(MessageOf([&] { closed.Execute(QStringLiteral("select 1")); }), want);
    EXPECT_EQ(MessageOf([&] { closed.Query(QStringLiteral("select 1")); }), want);
}

TEST(SqliteWrapper, CodeNames)
{
    // Codes without a name of their own, such as 26 and -1, map to UNKNOWN_ERROR, and that same
    // name heads the exception text.
    const std::pair<int, const char*> names[] = {
        {0, "SQLITE_OK"},     {1, "SQLITE_ERROR"},       {17, "SQLITE_SCHEMA"},
        {25, "SQLITE_RANGE"}, {26, "UNKNOWN_ERROR"},     {100, "SQLITE_ROW"},
        {101, "SQLITE_DONE"}, {1000, "CPPSQLITE_ERROR"}, {-1, "UNKNOWN_ERROR"}};
    for (auto [code, name] : names)
        EXPECT_EQ(CppSQLite3Exception::CodeName(code).toStdString(), name) << code;
    EXPECT_EQ(CppSQLite3Exception(26, QStringLiteral("x")).GetText().toStdString(),
              "UNKNOWN_ERROR[26]: x");
    // A null message still gives the code name and number, followed by an empty message.
    EXPECT_EQ(CppSQLite3Exception(5, static_cast<const char16_t*>(nullptr)).GetText().toStdString(),
              "SQLITE_BUSY[5]: ");
}

TEST(SqliteWrapper, MissingTableCarriesSqlitesText)
{
    QTemporaryDir dir;
    CppSQLite3DB db;
    db.Open(dir.filePath(QStringLiteral("empty.db")));
    EXPECT_EQ(MessageOf([&] { db.Query(QStringLiteral("select * from Devices")); }),
              "SQLITE_ERROR[1]: no such table: Devices");
    EXPECT_EQ(MessageOf([&] { db.Execute(QStringLiteral("delete from Devices")); }),
              "SQLITE_ERROR[1]: no such table: Devices");
}

TEST(SqliteWrapper, FieldsNullsAndIndexes)
{
    TestProgramDir dir;
    // Each column tests one integer conversion: NULL gives 0 and a null text pointer, ' 12abc'
    // gives 12, a sign is kept, plain letters give 0, and a value past the int range is clamped to
    // 0x7FFFFFFF.
    CppSQLite3Query q = Db().Query(
        QStringLiteral("select NULL, ' 12abc', '-7', 'abc', '+3', 'text', '99999999999'"));
    ASSERT_FALSE(q.AtEnd());
    ASSERT_EQ(q.ColumnCount(), 7);
    EXPECT_EQ(q.IntField(0), 0);
    EXPECT_EQ(q.TextField(0), nullptr);
    EXPECT_EQ(q.IntField(1), 12);
    EXPECT_EQ(q.IntField(2), -7);
    EXPECT_EQ(q.IntField(3), 0);
    EXPECT_EQ(q.IntField(4), 3);
    EXPECT_EQ(QString::fromUtf16(q.TextField(5)), QStringLiteral("text"));
    EXPECT_EQ(q.IntField(6), 0x7FFFFFFF);
    const std::string bad = "CPPSQLITE_ERROR[1000]: Invalid field index requested";
    // Valid indexes run from 0 to ColumnCount()-1; both 7 and -1 raise the wrapper's own error
    // code 1000 rather than reaching SQLite.
    EXPECT_EQ(MessageOf([&] { q.IntField(7); }), bad);
    EXPECT_EQ(MessageOf([&] { q.TextField(-1); }), bad);
    q.MoveNext();
    EXPECT_TRUE(q.AtEnd());

    CppSQLite3Query none = Db().Query(QStringLiteral("select * from Devices"));
    EXPECT_TRUE(none.AtEnd());
    EXPECT_EQ(Db().Execute(QStringLiteral("update Devices set State=1 where ID=12345")), 0);

    // After the move, none holds no statement, so its next call raises the null pointer error.
    CppSQLite3Query moved = std::move(none);
    EXPECT_EQ(MessageOf([&] { none.AtEnd(); }),
              "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
}

TEST(SqliteWrapper, CopyFittingKeepsTheFieldWhenTheTextDoesNotFit)
{
    QString field = QStringLiteral("old");
    // With capacity 4, "abcd" needs five slots counting the terminator and is refused; "abc" needs
    // four and is copied; a null text and a 4-character QString both leave the field unchanged.
    CopyFitting(field, 4, u"abcd"); // capacity characters: no room for the terminator
    EXPECT_EQ(field, QStringLiteral("old"));
    CopyFitting(field, 4, u"abc"); // capacity - 1: copied
    EXPECT_EQ(field, QStringLiteral("abc"));
    CopyFitting(field, 4, static_cast<const char16_t*>(nullptr));
    EXPECT_EQ(field, QStringLiteral("abc"));
    CopyFitting(field, 4, QString(4, QLatin1Char('z')));
    EXPECT_EQ(field, QStringLiteral("abc"));
}

TEST(SqliteWrapper, AnotherThreadGoesOnAfterAnError)
{
    TestProgramDir dir;
    // The join makes the second thread start only after the first has failed twice, so the test
    // shows that those errors leave the shared instance usable.
    std::thread failing([] {
        EXPECT_NE(MessageOf([] { Db().Execute(QStringLiteral("insert into Nowhere values(1)")); }),
                  "(nothing raised)");
        EXPECT_NE(MessageOf([] { Db().Query(QStringLiteral("select * from Nowhere")); }),
                  "(nothing raised)");
    });
    failing.join();
    std::thread other([] {
        EXPECT_EQ(Db().Execute(QStringLiteral("insert into Devices(Type) values(1)")), 0);
        CppSQLite3Query q = Db().Query(QStringLiteral("select count(*) from Devices"));
        EXPECT_EQ(q.IntField(0), 1);
    });
    other.join();
}

TEST(SqliteWrapper, TheLockIsReentrantForItsHolder)
{
    TestProgramDir dir;
    // Execute takes this same lock again on the holding thread; it must not deadlock, so the lock
    // has to be recursive for its holder.
    std::lock_guard outer(Db().Lock());
    EXPECT_EQ(Db().Execute(QStringLiteral("insert into Devices(Type) values(2)")), 0);
}

TEST(SqliteWrapper, AFailingStepRaisesWithThePreciseText)
{
    TestProgramDir dir;
    // The step reports a bare error; the precise text comes from the finalisation.
    Db().Execute(QStringLiteral("create table T(x unique)"));
    Db().Execute(QStringLiteral("insert into T values(1)"));
    // The second insert of 1 breaks the unique constraint on x, and the expected text names that
    // constraint rather than a generic step failure.
    EXPECT_EQ(MessageOf([] { Db().Execute(QStringLiteral("insert into T values(1)")); }),
              "SQLITE_ERROR[1]: UNIQUE constraint failed: T.x");
}
