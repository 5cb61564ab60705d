/*
 * Tests the CSV card-list reader and writer and the file helpers that pick CSV or XML by
 * IsCsvCardFile of the path. Parse takes raw bytes and returns an empty string on success or a
 * message naming the failing line, and it leaves the list null whenever it refuses. Format writes
 * a fixed header and CRLF lines, quoting only the fields that need it. WriteCardFile and
 * ReadCardFile carry a list through either format and back.
 */
#include "cardlist/CsvCardList.h"
#include "cardlist/CardFile.h"

#include <QTemporaryDir>
#include <array>
#include <gtest/gtest.h>

namespace {

QString Parse(const QByteArray& text, CardRecord** list)
{
    return CCsvCardList::Parse(text.constData(), size_t(text.size()), list);
}

// One input and the exact error it must produce.
struct Refused {
    const char* text;
    const char* error;
};

} // namespace

TEST(CsvCardList, RefusesAFileWithABadLineWholeNamingTheLine)
{
    const Refused cases[] = {
        {"", "line 1: no header row"},
        {"Name,Cod\r\nA,1\r\n", "line 1: unknown column \"Cod\""},
        {"Name,Code,name\r\n", "line 1: column \"name\" appears twice"},
        {"Name,Mon\r\nA,1\r\n", "line 1: no column Code"},
        {"Name,Code\r\nA,1\r\nB,2,3\r\n", "line 3: 3 fields where the header names 2"},
        {"Name,Code\r\nA,1\r\n\r\n,2\r\n", "line 4: You must input Rfcard Name."},
        {"Name,Code\r\nA,  \r\n", "line 2: You must input a Code"},
        {"Name,Code,Frequency\r\nA,1,\r\n", "line 2: You must input a Frequency"},
        {"Name,Code,Frequency\r\nA,1,often\r\n", "line 2: Frequency \"often\" is not a number"},
        {"Name,Code,Mon\r\nA,1,2\r\n", "line 2: Mon must be 0 or 1, not \"2\""},
        {"Name,Code,Tags\r\nA,1,3\r\n", "line 2: Tags must be 0, 1 or 2, not \"3\""},
        {"Name,Code,DoorNum\r\nA,1,14\r\n",
         "line 2: DoorNum \"14\" holds other than the doors 1, 2 and 3"},
        {"Name,Code\r\nA,1\r\nB\"x,2\r\n", "line 3: a quote where none may stand"},
        {"Name,Code\r\n\"A\"x,1\r\n", "line 2: a quote where none may stand"},
        {"Name,Code\r\nA,1\r\n\"B\nC,2\r\n", "line 3: a quoted field is not closed"},
        {"Name,Code\r\n\"two\nlines\",1\r\nB,2,x\r\n", "line 4: 3 fields where the header names 2"},
        {"Name,Code\r\nA\xff,1\r\n", "line 2: not UTF-8 text"},
        {"Name,Code\r\n0123456789012345678901234567890123,1\r\n",
         "line 2: Name is longer than 31 characters"},
    };
    for (const Refused& c : cases) {
        // A non-null sentinel shows that a refused parse sets the list to null rather than leaving
        // it as it was.
        CardRecord* list = reinterpret_cast<CardRecord*>(1);
        EXPECT_EQ(Parse(c.text, &list).toStdString(), c.error) << c.text;
        EXPECT_EQ(list, nullptr) << c.text;
    }
}

TEST(CsvCardList, AnyColumnOrderAliasesAndTheDialogDefaults)
{
    CardRecord* list = nullptr;
    // Header names are matched without regard to case and with blanks trimmed, code and doornumber
    // are accepted as names, and the leading byte-order mark is skipped. A blank line, LF endings
    // and a missing final newline are all accepted.
    const QByteArray text = "\xEF\xBB\xBF"
                            "code, name ,doornumber,WebRelay,Sun,ID\n"
                            "ab01, Anna ,31,0,0,7\n"
                            "\n"
                            "cd02,Bo,,5,1,8";
    ASSERT_EQ(Parse(text, &list), QString());
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->next, nullptr);
    const CardRecord& a = *list;
    EXPECT_EQ(a.Name, u"Anna");
    // Codes are upper-cased, so ab01 becomes AB01.
    EXPECT_EQ(a.Code, u"AB01");
    // The door cell 31 names the same doors and is stored as 13.
    EXPECT_EQ(a.DoorNumber, u"13");
    EXPECT_EQ(a.WebRelay, 0);
    // Columns absent from the header take the dialog defaults: Mon to Sat on, times 00:00 to
    // 23:59, frequency 1 and tags 0. Sun is 0 because the file gave it.
    EXPECT_EQ((std::array{a.Mon, a.Tue, a.Wed, a.Thur, a.Fri, a.Sat, a.Sun}),
              (std::array{1, 1, 1, 1, 1, 1, 0}));
    EXPECT_EQ(a.TimeStart, u"00:00");
    EXPECT_EQ(a.TimeEnd, u"23:59");
    EXPECT_EQ(a.Frequency, 1);
    EXPECT_EQ(a.Tags, 0);
    EXPECT_EQ(list->next->DoorNumber, u"") << "an empty door cell is no door, as in the dialog";
    EXPECT_EQ(list->next->WebRelay, 5);
    FreeCardList(list);
}

TEST(CsvCardList, RoundTripKeepsEveryFieldAndQuotesOnlyWhatNeedsIt)
{
    auto* a = new CardRecord;
    // A name with a comma, quotes, a line break and non-Latin text forces quoting with doubled
    // quotes.
    a->Name = QStringLiteral("Smith, \"Jo\"\nЖанна 李");
    a->Code = QStringLiteral("0A1B2C");
    a->DoorNumber = QStringLiteral("23");
    a->Mon = 1;
    a->Sat = 1;
    a->TimeStart = QStringLiteral("07:30");
    a->TimeEnd = QStringLiteral("19:00");
    a->WebRelay = 2;
    a->Tags = 2;
    a->Frequency = 12;
    // The second card copies the first and then gets a plain name and code, so its line needs no
    // quoting.
    a->next = new CardRecord(*a);
    a->next->next = nullptr;
    a->next->Name = QStringLiteral("Plain");
    a->next->Code = QStringLiteral("FF");

    const QByteArray bytes = CCsvCardList::Format(a);
    EXPECT_TRUE(bytes.startsWith("Name,Code,DoorNum,Mon,Tue,Wed,Thur,Fri,Sat,Sun,TimeStart,"
                                 "TimeEnd,DoorWebRelay,Tags,Frequency\r\n"));
    EXPECT_TRUE(bytes.contains("\r\nPlain,FF,23,1,0,0,0,0,1,0,07:30,19:00,2,2,12\r\n"));
    EXPECT_TRUE(bytes.contains("\r\n\"Smith, \"\"Jo\"\"\nЖанна 李\",0A1B2C,"));

    QTemporaryDir dir;
    // The name picks the format: .csv in either case writes CSV, and .xml writes the XML card
    // list.
    for (const char* name : {"cards.csv", "CARDS.CSV", "cards.xml"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        ASSERT_EQ(WriteCardFile(a, path), QString()) << name;
        CardRecord* back = nullptr;
        ASSERT_EQ(ReadCardFile(path, &back), QString()) << name;
        ASSERT_NE(back, nullptr);
        ASSERT_NE(back->next, nullptr);
        const bool csv = IsCsvCardFile(path);
        for (const auto& [from, to] : {std::pair{a, back}, std::pair{a->next, back->next}}) {
            EXPECT_EQ(to->Name, from->Name) << name;
            EXPECT_EQ(to->Code, from->Code);
            EXPECT_EQ(to->DoorNumber, from->DoorNumber);
            // Mon and Sat were set and Sun was not, so these must read back as 1, 1, 0 in both
            // formats.
            EXPECT_EQ((std::array{to->Mon, to->Sat, to->Sun}), (std::array{1, 1, 0}));
            EXPECT_EQ(to->TimeEnd, from->TimeEnd);
            if (csv) // the XML card list carries no relay, tags or frequency
                EXPECT_EQ((std::array{to->WebRelay, to->Tags, to->Frequency}),
                          (std::array{2, 2, 12}));
        }
        FreeCardList(back);
    }
    FreeCardList(a);

    CardRecord* none = nullptr;
    // A missing file gives exactly "no such file". Writing into a missing directory must give some
    // non-empty message.
    EXPECT_EQ(ReadCardFile(dir.filePath(QStringLiteral("missing.csv")), &none), u"no such file");
    EXPECT_EQ(WriteCardFile(nullptr, dir.filePath(QStringLiteral("no/such/dir.csv"))).isEmpty(),
              false);
}

TEST(CsvCardList, ValuesNoCardListCanKeepAreRefusedWithTheirLine)
{
    // A mark left at the start of a value once its blanks are trimmed would be
    // lost on the next reading; a control character cannot go into the XML list.
    const struct {
        QByteArray file;
        QString reason;
    } cases[] = {
        {"\xEF\xBB\xBFName,Code\r\nAnna,\f\xEF\xBB\xBF"
         "AB\r\n",
         QStringLiteral("line 2: Code starts with a byte-order mark (U+FEFF), which no card list "
                        "keeps")},
        {"Name,Code\nAnna,A1\nBo\x01, B2\n",
         QStringLiteral("line 3: Name holds the control character U+0001, which no card list can "
                        "carry")},
    };
    for (const auto& c : cases) {
        CardRecord* cards = nullptr;
        // Parse is called directly so that the whole reason, its line included, is compared.
        EXPECT_EQ(CCsvCardList::Parse(c.file.constData(), size_t(c.file.size()), &cards), c.reason);
        EXPECT_EQ(cards, nullptr);
        FreeCardList(cards);
    }
}
