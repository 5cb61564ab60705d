// The stores' schema steps: a store left at any earlier step (the database
// file as earlier programs left it, recording nothing; a server recording its
// old single version) is brought to the newest on opening, its rows kept and
// served by every later step; a store of a later program is refused.
#include "store/SchemaSteps.h"
#include "store/CppSQLite3DB.h"
#include "store/CppSQLite3Exception.h"
#include "store/DbAccess.h"
#include "store/FileSchema.h"
#include "store/HistoryLog.h"
#include "store/PeopleStore.h"
#include "store/PgStore.h"
#include "store/ProgramLayout.h"
#include "store/SqliteStore.h"
#include "support/StoreBackends.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <vector>

namespace {

constexpr int kCards = 1500; // more than one page block

CDbAccess* Db()
{
    return CDbAccess::GetInstance();
}

// What every earlier step can hold, written as plain SQL.
const char* const kRows[] = {
    "insert into Devices(Type, State, Model, IP, MAC, LocalName, Firmware) values(3, 0, 'R20', "
    "'127.0.0.5', '0C1105AABBCC', 'Lobby Ærø', '20.0.1.5')",
    "with recursive n(i) as (select 1 union all select i + 1 from n where i < 1500) insert into "
    "RfcardInfo(Name, Code, DoorNumber, Owner) select 'Ærø ' || i, 'C' || i, '1', '1;' from n",
    "insert into RfcardInfo(Name, Code, DoorNumber, Owner) values('Łukasz Nowak', 'D1', '1', "
    "'1;')",
};

class SchemaSteps : public BackendTest {
protected:
    std::vector<int> Steps() const
    {
        if (!OnServer())
            return CFileSchema::Steps();
        std::vector<int> numbers;
        for (const CPgStore::SchemaStep& s : CPgStore::SchemaSteps())
            numbers.push_back(s.number);
        return numbers;
    }

    // A store at step `step` as the program of that step left it, with the
    // rows of kRows, opened as this program opens it. Empty or why not.
    QString OpenFrom(int step, const std::vector<QString>& extra = {})
    {
        CloseStore();
        if (OnServer()) {
            m_url = PgTestServer::Get().FreshDatabase();
            CPgStore earlier;
            const QString error = earlier.Open(m_url, step);
            if (!error.isEmpty())
                return error;
            for (const char* sql : kRows)
                if (earlier.Execute(QString::fromUtf8(sql)) != 0)
                    return earlier.LastError();
            // Earlier programs kept their highest version alone.
            if (step <= 3 &&
                earlier.Execute(QStringLiteral("delete from StoreSchema where Version < ?1"),
                                {step}) != 0)
                return earlier.LastError();
            for (const QString& sql : extra)
                if (earlier.Execute(sql) != 0)
                    return earlier.LastError();
            earlier.Close();
            return OpenStoreAt(m_url);
        }
        const QString path = dir.DbPath();
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(path + QLatin1String(suffix));
        const QString made = CreateDatabaseFromSchema(path, QStringLiteral(KV_SCHEMA));
        if (!made.isEmpty())
            return made;
        CppSQLite3DB& db = CppSQLite3DB::GetInstance();
        try {
            db.Open(path);
            CFileSchema::MigrateUpTo(db, step);
            // Earlier programs recorded no steps.
            if (step <= 5)
                db.Execute(QStringLiteral("drop table StoreSchema"));
            for (const char* sql : kRows)
                db.Execute(QString::fromUtf8(sql));
            for (const QString& sql : extra)
                db.Execute(sql);
            db.Close();
        } catch (const CppSQLite3Exception& e) {
            return e.GetText();
        }
        return OpenStoreAt(QStringLiteral("sqlite"));
    }

    std::vector<int> Recorded()
    {
        std::vector<int> found;
        const auto q = Store().Query(QStringLiteral("select Version from StoreSchema order by 1"));
        for (; q && !q->AtEnd(); q->MoveNext())
            found.push_back(q->IntField(0));
        return found;
    }

    static int Count(CardRecord* list)
    {
        int n = 0;
        while (list) {
            CardRecord* next = list->next;
            delete list;
            list = next;
            ++n;
        }
        return n;
    }

    QString m_url;
};

} // namespace

TEST_P(SchemaSteps, EachEarlierStepIsBroughtToTheNewest)
{
    const std::vector<int> steps = Steps();
    ASSERT_GE(steps.size(), 2u);
    for (size_t i = 0; i + 1 < steps.size(); ++i) {
        const int from = steps[i];
        SCOPED_TRACE(testing::Message() << "from step " << from);
        const QString error = OpenFrom(from);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(Recorded(), steps);

        // The folded texts (every row filled), the page blocks, the marks and
        // the history serve the rows written before their steps.
        {
            const auto unfolded = Store().Query(
                QStringLiteral("select count(*) from RfcardInfo where NameFolded is null"));
            ASSERT_TRUE(unfolded && !unfolded->AtEnd());
            EXPECT_EQ(unfolded->IntField(0), 0);
        }
        EXPECT_EQ(Count(Db()->FindCardsEverywhere(QStringLiteral("ŁUKASZ"))), 1);
        EXPECT_EQ(Count(Db()->FindCardsEverywhere(QStringLiteral("ÆRØ 149"))), 11);
        EXPECT_EQ(Db()->CountDevices(QStringLiteral("lobby ÆRØ")), 1);
        EXPECT_EQ(Db()->CountOwnerCards(QStringLiteral("1;")), kCards + 1);
        CardRecord* last = Db()->ListCardsPage(QStringLiteral("1;"), kCards, 10);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->Name, QStringLiteral("Łukasz Nowak"));
        EXPECT_EQ(Count(last), 1);

        CardRecord card;
        ASSERT_EQ(Db()->FindCardByCode(QStringLiteral("1;"), QStringLiteral("D1"), &card), 0);
        const int version = card.Version;
        card.Name = QStringLiteral("Łukasz Kowal");
        ASSERT_EQ(Db()->UpdateCardChecked(card), 0);
        EXPECT_GT(card.Version, version);
        EXPECT_EQ(Count(Db()->FindCardsEverywhere(QStringLiteral("KOWAL"))), 1);
        EXPECT_EQ(Db()->PendingOwners(), QStringList{QStringLiteral("1;")});
        // The history accounts for every row written before it covered them;
        // those written by another client after are named by verify (see
        // tests/cli/HistoryTamperTest.cpp).
        const CHistoryLog::Check check = CHistoryLog::Verify();
        EXPECT_TRUE(check.why.isEmpty()) << check.why.toStdString();
        EXPECT_GE(check.entries, 1);
        if (from < SchemaStep::kHistoryEndsAndPins)
            EXPECT_EQ(check.differing, 0) << from;

        // The people's tables beside them, names unique in any letter case.
        PersonRecord person;
        person.Name = QStringLiteral("Ærø Hansen");
        ASSERT_EQ(CPeopleStore::InsertPerson(person), 0);
        ASSERT_EQ(CPeopleStore::SetPersonCodes(person.ID, {QStringLiteral("D1")}), 0);
        PersonRecord twin;
        twin.Name = QStringLiteral("ÆRØ HANSEN");
        EXPECT_NE(CPeopleStore::InsertPerson(twin), 0);
        std::vector<PersonRecord> persons;
        std::vector<GroupRecord> groups;
        ASSERT_EQ(CPeopleStore::Load(persons, groups), 0);
        ASSERT_EQ(persons.size(), 1u);
        EXPECT_EQ(persons[0].Codes, QStringList{QStringLiteral("D1")});

        // Opened again, nothing is run twice.
        const QString again = OpenStoreAt(OnServer() ? m_url : QStringLiteral("sqlite"));
        ASSERT_TRUE(again.isEmpty()) << again.toStdString();
        EXPECT_EQ(Recorded(), steps);
        EXPECT_EQ(Db()->CountOwnerCards(QStringLiteral("1;")), kCards + 1);
    }
}

TEST_P(SchemaSteps, AStoreOfALaterProgramIsRefused)
{
    const QString error = OpenFrom(Steps().back(), {QStringLiteral("insert into "
                                                                   "StoreSchema(Version) "
                                                                   "values(99)")});
    EXPECT_TRUE(error.contains(QLatin1String("later Kestrovane"))) << error.toStdString();
}

KV_ON_EVERY_BACKEND(SchemaSteps);

// The database file that the build lays out has had every step already: the
// program's first start runs none.
TEST(BuiltDatabase, HasHadEveryStep)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess layout;
    layout.start(QStringLiteral(KV_LAYOUT_TOOL), {dir.path(), QStringLiteral(KV_SCHEMA)});
    ASSERT_TRUE(layout.waitForFinished(60000));
    ASSERT_EQ(layout.exitCode(), 0) << layout.readAllStandardError().toStdString();
    CppSQLite3DB db;
    db.Open(dir.filePath(QStringLiteral("DB/Kestrovane.db")));
    EXPECT_EQ(CFileSchema::Recorded(db), CFileSchema::Steps());
}
