// One text-matching rule on every store: the card search, the device search
// and the history's user filter ignore letter case by Unicode case folding,
// the same on the database file and on a server in the C locale, including
// for rows another client wrote without their folded texts.
#include "store/CppSQLite3DB.h"
#include "store/DbAccess.h"
#include "store/HistoryLog.h"
#include "support/StoreBackends.h"
#include "support/StoreLists.h"

#include <QStringList>
#include <vector>

namespace {

// Every helper goes through this one shared access object, so each search runs on the backend that
// BackendTest opened for the current parameter.
CDbAccess* Db()
{
    return CDbAccess::GetInstance();
}

// The names cover plain ASCII, Latin letters with marks, Polish, and Greek with an accent, plus %
// and _, which SQL LIKE treats as wildcards. The pair "a_b" and "axb" tells a literal underscore
// from a wildcard one.
const QStringList kNames{
    QStringLiteral("Anna Visitor"), QStringLiteral("Bob Smith"),   QStringLiteral("Ærø Hansen"),
    QStringLiteral("Łukasz Nowak"), QStringLiteral("Σοφία Παππά"), QStringLiteral("Zoë Martin"),
    QStringLiteral("100% Club"),    QStringLiteral("a_b"),         QStringLiteral("axb"),
};

class TextMatch : public BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        InsertDoorPhone(QStringLiteral("Lobby Ærø"), QStringLiteral("127.0.0.5"),
                        QStringLiteral("0C1105AABBCC"));
        InsertDoorPhone(QStringLiteral("Garage"), QStringLiteral("127.0.0.6"),
                        QStringLiteral("0C1105AABBCD"));
        // The first argument alternates between 1 and 2, and codes run from C000 to C008 by index;
        // for example, "Łukasz Nowak" at index 3 gets C003.
        for (int i = 0; i < kNames.size(); ++i)
            AddCard(1 + i % 2, kNames[i], QStringLiteral("C%1").arg(i, 3, 10, QLatin1Char('0')));
    }

    // Runs `sql` as another client would: no folded text written.
    void Outside(const QString& sql)
    {
        // On a server the statement goes through the store and must return 0. On the database file
        // it goes straight to the SQLite wrapper, which raises on failure instead of returning a
        // code.
        if (OnServer())
            ASSERT_EQ(Store().Execute(sql), 0) << sql.toStdString();
        else
            CppSQLite3DB::GetInstance().Execute(sql);
    }

    // Names come back in the order the search returns them, so the expected lists check order as
    // well as content.
    static QStringList Found(const QString& text)
    {
        QStringList names;
        for (const CardRecord& c : Chain(Db()->FindCardsEverywhere(text)))
            names << c.Name;
        return names;
    }

    static QStringList Devices(const QString& search)
    {
        QStringList names;
        for (const DeviceRecord& d : Chain(Db()->ListDevices(search)))
            names << d.LocalName;
        // Every device search also checks that the count for the same text equals the number of
        // listed rows, so the list and the count must apply the same matching.
        EXPECT_EQ(Db()->CountDevices(search), names.size()) << search.toStdString();
        return names;
    }
};

} // namespace

TEST_P(TextMatch, CardSearchFoldsCaseAndTakesWildcardsAsLetters)
{
    const struct {
        const char* text;
        QStringList names;
    } cases[] = {
        {"anna", {QStringLiteral("Anna Visitor")}},
        {"ANNA", {QStringLiteral("Anna Visitor")}},
        {"bob", {QStringLiteral("Bob Smith")}},
        {"ærø", {QStringLiteral("Ærø Hansen")}},
        {"ÆRØ", {QStringLiteral("Ærø Hansen")}},
        {"łukasz", {QStringLiteral("Łukasz Nowak")}},
        {"ŁUKASZ", {QStringLiteral("Łukasz Nowak")}},
        {"σοφία", {QStringLiteral("Σοφία Παππά")}},
        {"ΣΟΦΊΑ", {QStringLiteral("Σοφία Παππά")}},
        {"zoë", {QStringLiteral("Zoë Martin")}},
        {"ZOË", {QStringLiteral("Zoë Martin")}},
        // '%' and '_' are letters here, not wildcards.
        {"%", {QStringLiteral("100% Club")}},
        {"_", {QStringLiteral("a_b")}},
        {"a_b", {QStringLiteral("a_b")}},
        // A code in any letter case.
        {"c003", {QStringLiteral("Łukasz Nowak")}},
        {"zoe", {}},
    };
    // "c003" finds Łukasz Nowak by code, and "zoe" finds nothing, because folding keeps the
    // diaeresis: ë and e stay different letters.
    for (const auto& c : cases)
        EXPECT_EQ(Found(QString::fromUtf8(c.text)), c.names) << c.text;
}

TEST_P(TextMatch, RowsOfAnotherClientAreFound)
{
    // Written without folded texts, as the sqlite3 shell or psql would.
    Outside(QStringLiteral("insert into RfcardInfo(Name, Code, Owner) values('Øyvind Ærlig', "
                           "'D001', '1;')"));
    // C001 was "Bob Smith" (index 1), so after this rename a search for "bob" must find nothing;
    // the search reads the new name even though no folded text was written for it.
    Outside(QStringLiteral("update RfcardInfo set Name='Ĳsbrand Ñúñez' where Code='C001'"));
    Outside(QStringLiteral("update Devices set LocalName='Garáž' where LocalName='Garage'"));
    EXPECT_EQ(Found(QStringLiteral("ØYVIND")), QStringList{QStringLiteral("Øyvind Ærlig")});
    EXPECT_EQ(Found(QStringLiteral("ĳsbrand ÑÚÑEZ")), QStringList{QStringLiteral("Ĳsbrand Ñúñez")});
    EXPECT_EQ(Found(QStringLiteral("bob")), QStringList()); // its old name is gone
    // Devices() also checks the count, so the device count must fold the outside-written name as
    // well.
    EXPECT_EQ(Devices(QStringLiteral("GARÁŽ")), QStringList{QStringLiteral("Garáž")});
}

TEST_P(TextMatch, DeviceSearchFoldsCaseAndKeepsItsWildcards)
{
    // Unlike the card search, _ and % stay wildcards here: "l_bby" matches Lobby and "g%e" matches
    // Garage. "127.0.0" matches both addresses, listed in insertion order.
    const struct {
        const char* search;
        QStringList names;
    } cases[] = {
        {"LOBBY", {QStringLiteral("Lobby Ærø")}},
        {"ÆRØ", {QStringLiteral("Lobby Ærø")}},
        {"l_bby", {QStringLiteral("Lobby Ærø")}},
        {"g%e", {QStringLiteral("Garage")}},
        {"0c1105aabbcd", {QStringLiteral("Garage")}},
        {"127.0.0", {QStringLiteral("Lobby Ærø"), QStringLiteral("Garage")}},
        {"nowhere", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Devices(QString::fromUtf8(c.search)), c.names) << c.search;
}

TEST_P(TextMatch, HistoryUserFilterFoldsCase)
{
    // Entries of two other users, as their workstations wrote them.
    for (const auto& [id, user] :
         {std::pair{1001, "Łukasz"}, std::pair{1002, "ŁUKASZ"}, std::pair{1003, "Anna"}}) {
        // Entries get fixed IDs 1001 to 1003 and are written directly, each with one HistoryRows
        // row at Seq 0 that points to it.
        Outside(QStringLiteral("insert into HistoryEntries(ID, At, OsUser, Host, Program, Version, "
                               "Operation, Devices, Changes, Prev, Hash) values(%1, "
                               "'2026-01-01T00:00:00.000Z', '%2', 'h', 'p', 'v', 'o', '', 1, '', "
                               "'')")
                    .arg(id)
                    .arg(QString::fromUtf8(user)));
        Outside(QStringLiteral("insert into HistoryRows(EntryID, Seq, Kind, DeviceID, Code) "
                               "values(%1, 0, 'card', 1, 'AB01')")
                    .arg(id));
    }
    // The two spellings of Łukasz fold to the same text, so "łukasz" finds both entries, expected
    // newest ID first: 1002 then 1001.
    for (const auto& [user, entries] : {std::pair{"łukasz", std::vector<long long>{1002, 1001}},
                                        std::pair{"ANNA", std::vector<long long>{1003}},
                                        std::pair{"nobody", std::vector<long long>{}}}) {
        CHistoryLog::Filter filter;
        filter.user = QString::fromUtf8(user);
        CHistoryLog::Cursor from;
        bool failed = false;
        std::vector<long long> found;
        // One page of up to 100 lines covers all three entries; failed separates a query error
        // from a legitimately empty result such as the one for "nobody".
        for (const CHistoryLog::Line& l : CHistoryLog::Lines(filter, from, 100, &failed))
            found.push_back(l.entry);
        EXPECT_FALSE(failed) << user;
        EXPECT_EQ(found, entries) << user;
    }
}

KV_ON_EVERY_BACKEND(TextMatch);
