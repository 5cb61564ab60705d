/*
 * Tests the XML card-list format: the exact output of WriteRfxmlFile, reading back with
 * ParseRfxmlFile and LoadRfxmlFile, the attribute helper GetXmlAttribute, and ReadRfxmlGroups,
 * which hands a file over in groups of cards through a callback. The fixture gives each test a
 * temporary directory, with helpers to build paths, write files and read them back. Field
 * capacities, defaults and the single log line each unreadable file produces are checked along the
 * way. The group reader is held to giving exactly what the whole-file reader gives.
 */
#include "cardlist/RfKeyXml.h"
#include "support/CardText.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <tinyxml2.h>
#include <vector>

namespace {

class RfKeyXml : public ::testing::Test {
protected:
    std::string Path(const char* name) const
    {
        return m_dir.filePath(QString::fromUtf8(name)).toStdString();
    }
    // Returns the path even when writing failed, after recording the failure.
    std::string Write(const char* name, const QByteArray& text) const
    {
        QFile f(QString::fromStdString(Path(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return Path(name);
    }
    // A file that cannot be opened reads as an empty array, so comparisons see no content.
    static QByteArray Read(const std::string& path)
    {
        QFile f(QString::fromStdString(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};

// Builds a heap card, freed with FreeCardList, with every field set, including Tue as 2, relay,
// tags, frequency and an owner, so a test can see which fields the XML writer keeps, changes or
// drops.
CardRecord* NewCard(int id, const QString& name, const QString& code)
{
    auto* c = new CardRecord;
    c->ID = id;
    c->Name = name;
    c->Code = code;
    c->DoorNumber = QStringLiteral("13");
    c->Mon = 1;
    c->Tue = 2;
    c->Sun = 1;
    c->TimeStart = QStringLiteral("08:00");
    c->TimeEnd = QStringLiteral("18:30");
    c->WebRelay = 3;
    c->Tags = 1;
    c->Frequency = 9;
    c->Owner = QStringLiteral("5;");
    return c;
}

} // namespace

TEST_F(RfKeyXml, WritesRunningIdsWeekdayFlagsAndNoOwner)
{
    CardRecord* list = NewCard(40, QStringLiteral("Anna & \"Bo\""), QStringLiteral("AB01"));
    // Input IDs 40 and 7 are written as 1 and 2, and Tue=2 is written as 0. Relay, tags, frequency
    // and owner are not written at all, and & and double quotes become entities.
    list->next = NewCard(7, QStringLiteral("Bea"), QStringLiteral("AB02"));
    const std::string path = Path("two.xml");
    ASSERT_EQ(WriteRfxmlFile(list, path.c_str()), 0);
    FreeCardList(list);

    EXPECT_EQ(Read(path),
              QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<KeyData>\n"
                         "    <Key ID=\"1\" Name=\"Anna &amp; &quot;Bo&quot;\" Code=\"AB01\" "
                         "DoorNum=\"13\" Mon=\"1\" Tue=\"0\" Wed=\"0\" Thur=\"0\" Fri=\"0\" "
                         "Sat=\"0\" Sun=\"1\" TimeStart=\"08:00\" TimeEnd=\"18:30\"/>\n"
                         "    <Key ID=\"2\" Name=\"Bea\" Code=\"AB02\" DoorNum=\"13\" Mon=\"1\" "
                         "Tue=\"0\" Wed=\"0\" Thur=\"0\" Fri=\"0\" Sat=\"0\" Sun=\"1\" "
                         "TimeStart=\"08:00\" TimeEnd=\"18:30\"/>\n"
                         "</KeyData>\n"));
}

TEST_F(RfKeyXml, NullListWritesTheOneBlankElement)
{
    const std::string path = Path("empty.xml");
    // A null list still writes the root with one nameless element and returns 0. A null path or a
    // missing directory returns -1.
    ASSERT_EQ(WriteRfxmlFile(nullptr, path.c_str()), 0);
    EXPECT_EQ(Read(path), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KeyData>\n"
                                     "    < />\n</KeyData>\n"));
    EXPECT_EQ(WriteRfxmlFile(nullptr, nullptr), -1);
    EXPECT_EQ(WriteRfxmlFile(nullptr, Path("missing/dir.xml").c_str()), -1);
}

TEST_F(RfKeyXml, RoundTripGivesBackEveryWrittenField)
{
    // Line breaks and tabs are turned into blanks by XML readers unless written as references.
    CardRecord* list = NewCard(40, QStringLiteral("Émile <Zoë>\r\n\t'x'"), QStringLiteral("C0DE"));
    list->next = NewCard(41, QStringLiteral("Second\r"), QStringLiteral("\tC0DF\n"));
    // Line breaks in the door text check that attributes other than Name are escaped too.
    list->next->DoorNumber = QStringLiteral("1\r\n2");
    const std::string path = Path("round.xml");
    ASSERT_EQ(WriteRfxmlFile(list, path.c_str()), 0);
    // Non-ASCII text stays as UTF-8 bytes, while markup characters, quotes, CR, LF and tab become
    // references.
    EXPECT_TRUE(Read(path).contains("&lt;Zo\xc3\xab&gt;&#13;&#10;&#9;&apos;x&apos;\""));
    EXPECT_TRUE(Read(path).contains("DoorNum=\"1&#13;&#10;2\""));

    CardRecord* back = CRfKeyXml::ParseRfxmlFile(path.c_str());
    ASSERT_NE(back, nullptr);
    int n = 0;
    // Walks both lists together. The assertion stops the loop if one list ends first, and n counts
    // the pairs.
    for (CardRecord *a = list, *b = back; a || b; a = a->next, b = b->next, ++n) {
        ASSERT_TRUE(a && b);
        // IDs come back as the written positions 1 and 2, not the 40 and 41 that were given.
        EXPECT_EQ(b->ID, n + 1);
        EXPECT_EQ(b->Name, a->Name);
        EXPECT_EQ(b->Code, a->Code);
        EXPECT_EQ(b->DoorNumber, a->DoorNumber);
        EXPECT_EQ(b->TimeStart, a->TimeStart);
        EXPECT_EQ(b->TimeEnd, a->TimeEnd);
        EXPECT_EQ((std::vector<int>{b->Mon, b->Tue, b->Wed, b->Thur, b->Fri, b->Sat, b->Sun}),
                  (std::vector<int>{1, 0, 0, 0, 0, 0, 1}));
        // Tue=2 was written as 0, and relay, tags and frequency read as 0 because the file does
        // not carry them.
        EXPECT_EQ(b->WebRelay + b->Tags + b->Frequency, 0) << "never written";
        EXPECT_TRUE(b->Owner.isEmpty());
    }
    EXPECT_EQ(n, 2);
    FreeCardList(list);
    FreeCardList(back);
}

TEST_F(RfKeyXml, ReadsOnlyKeyChildrenOfAnyRootWithCapsAndDefaults)
{
    const QString name31(31, QLatin1Char('n'));
    const QString name32(32, QLatin1Char('m'));
    // The root is named Cards, not KeyData. A comment, an Other element, a lower-case key element
    // and loose text are all skipped, leaving two cards.
    const std::string path = Write(
        "device.xml",
        "<?xml version=\"1.0\"?>\r\n<Cards>\r\n"
        "  <Key ID=\"9\" Name=\"" +
            name31.toUtf8() +
            "\" Code=\"A1\" Mon=\"1\" Tue=\"yes\" "
            "DoorWebRelay=\"4\" Tags=\" 2\" Frequency=\"-7x\" Sat=\"99999999999999999999\" "
            "DoorNum=\"123456789012\"/>\r\n"
            "  <!-- a comment -->\r\n  <Other ID=\"5\"/>\r\n  <key Code=\"lower\"/>\r\n  text\r\n"
            "  <Key Name=\"" +
            name32.toUtf8() + "\" Code=\"A2\"/>\r\n</Cards>\r\n");

    CardRecord* list = CRfKeyXml::ParseRfxmlFile(path.c_str());
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->next, nullptr);
    EXPECT_EQ(list->next->next, nullptr);

    const CardRecord& a = *list;
    EXPECT_EQ(a.ID, 9);
    EXPECT_EQ(a.Name, name31);
    EXPECT_EQ(a.Code, QStringLiteral("A1"));
    EXPECT_TRUE(a.DoorNumber.isEmpty()) << "12 characters do not fit 12 with the terminator";
    EXPECT_EQ(a.Mon, 1);
    // Tue="yes" is not a number and reads as 0. " 2" with a leading blank reads as 2, "-7x" as -7,
    // and a number too large for int as INT_MAX.
    EXPECT_EQ(a.Tue, 0);
    EXPECT_EQ(a.WebRelay, 4);
    EXPECT_EQ(a.Tags, 2);
    EXPECT_EQ(a.Frequency, -7);
    EXPECT_EQ(a.Sat, INT_MAX);

    const CardRecord& b = *list->next;
    EXPECT_TRUE(b.Name.isEmpty()) << "32 characters do not fit";
    EXPECT_EQ(b.Code, QStringLiteral("A2"));
    // The second Key has no ID and no numeric attributes, so all of these are 0.
    EXPECT_EQ(b.ID + b.WebRelay + b.Tags + b.Frequency + b.Mon, 0);
    FreeCardList(list);
}

TEST_F(RfKeyXml, UnreadableFilesGiveNullAndTheirLogLine)
{
    // Captures log lines so each case can check the one line its failure logs.
    LogCapture log;
    struct Case {
        std::string path;
        QString line;
        int load;
    };
    const std::string missing = Path("nothere.xml");
    // load is the expected return of LoadRfxmlFile. It is -1 for a missing file, a directory, a
    // file with no root element and broken XML. It is 0 for a valid file without Key elements,
    // which logs nothing.
    const Case cases[] = {
        {missing,
         QStringLiteral("CRfKeyXml::ParseRfxmlFile: %1 file no exit.")
             .arg(QString::fromStdString(missing)),
         -1},
        {m_dir.path().toStdString(), QStringLiteral("file no exit."), -1},
        {Write("decl.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"),
         QStringLiteral("CRfKeyXml::ParseRfxmlFile: ROOT Node is NULL"), -1},
        {Write("broken.xml", "<KeyData><Key ID=\"1\"</KeyData>"),
         QStringLiteral("CRfKeyXml::ParseRfxmlFile:XML LoadFile failed."), -1},
        {Write("nokeys.xml", "<KeyData><Other/></KeyData>"), QString(), 0},
    };
    for (const Case& c : cases) {
        // Drains what earlier cases left behind, so only this case's lines are counted.
        log.Drain(50);
        // A non-null sentinel shows that every outcome, success included, sets the list to null.
        CardRecord* list = reinterpret_cast<CardRecord*>(1);
        EXPECT_EQ(CRfKeyXml::LoadRfxmlFile(c.path.c_str(), &list), c.load) << c.path;
        EXPECT_EQ(list, nullptr);
        const QStringList lines = log.Drain(100);
        if (c.line.isEmpty()) {
            EXPECT_TRUE(lines.isEmpty()) << c.path;
        } else {
            ASSERT_EQ(lines.size(), 1) << c.path;
            // Only the end of the line is compared, leaving whatever precedes the message free.
            EXPECT_TRUE(lines[0].endsWith(c.line)) << lines[0].toStdString();
        }
    }
}

TEST(GetXmlAttribute, FirstExactNameWithinItsCapacity)
{
    tinyxml2::XMLDocument doc;
    // Attribute b holds 256 characters and c holds 255. A value of 256 comes back empty, while 255
    // is returned whole. Names match with case, and a null element gives an empty value.
    const std::string big(256, 'x');
    ASSERT_EQ(
        doc.Parse(("<Key a=\"1\" A=\"2\" b=\"" + big + "\" c=\"" + big.substr(1) + "\"/>").c_str()),
        tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* e = doc.FirstChildElement();
    EXPECT_EQ(GetXmlAttribute(e, "a"), "1");
    EXPECT_EQ(GetXmlAttribute(e, "A"), "2");
    EXPECT_EQ(GetXmlAttribute(e, "missing"), "");
    EXPECT_EQ(GetXmlAttribute(e, "b"), "");
    EXPECT_EQ(GetXmlAttribute(e, "c").size(), 255u);
    EXPECT_EQ(GetXmlAttribute(nullptr, "a"), "");
}

namespace {

// Every field of every card, in order: what a reader of the file gives.
std::vector<QString> Fields(const CardRecord* list)
{
    std::vector<QString> out;
    for (const CardRecord* c = list; c; c = c->next)
        out.push_back(QString::number(c->ID) + u'|' + CardText(*c));
    return out;
}

} // namespace

TEST_F(RfKeyXml, ReadingInGroupsGivesWhatReadingWholeGives)
{
    // Lists long enough for several groups, each with a twist in a late group,
    // where a reader of pieces could differ from a reader of the whole file.
    auto list = [](const QByteArray& prolog, const QByteArray& at1100, const QByteArray& epilog) {
        QByteArray xml = prolog + "<KeyData>\r\n";
        for (int i = 0; i < 1234; ++i) {
            if (i == 1100)
                xml += at1100;
            xml += "  <Key ID=\"" + QByteArray::number(i) + "\" Name=\"N&amp;" +
                   QByteArray::number(i) + "&#x41;\" Code='" + QByteArray::number(i, 16) +
                   "' DoorNum=\"12\" Mon=\"1\" TimeStart=\"07:00\" Tags=\"" +
                   QByteArray::number(i % 3) + "\"/>\n";
            if (i == 10)
                xml += "  <!-- <Key Code=\"in a comment\"/> -->\n  <Other Code=\"x\"/>\n";
        }
        return xml + "</KeyData>" + epilog;
    };
    // Starts with a byte-order mark, followed by the declaration and a comment before the root.
    const QByteArray decl = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- c -->\n";
    struct Case {
        const char* name;
        QByteArray xml;
        int cards; // -1: the file is refused
    };
    // A Key element placed at 1100 raises the count to 1235, other content placed there adds
    // nothing, and broken structure anywhere refuses the file.
    const Case cases[] = {
        {"plain", list(decl, "", "\n<!-- after -->\n"), 1234},
        {"no prolog, a value holding > and />", list("", "<Key Code=\"a>b/>\"/>", ""), 1235},
        {"an element with content", list(decl, "<Key Code=\"z\"><x/></Key>", ""), 1235},
        {"text among the cards", list(decl, "some text", ""), 1234},
        {"CDATA among the cards", list(decl, "<![CDATA[<Key/>]]>", ""), 1234},
        {"a document type", list("<!DOCTYPE KeyData>\n", "", ""), 1234},
        {"a NUL after the root", list(decl, "", QByteArray("\n\0junk<", 7)), 1234},
        {"a second root after the first", list(decl, "", "<More/>"), 1234},
        {"an unclosed quote", list(decl, "<Key Code=\"q/>", ""), -1},
        {"a value holding <", list(decl, "<Key Code=\"a<b\"/>", ""), 1235},
        {"an attribute without value", list(decl, "<Key Code/>", ""), -1},
        {"an unknown entity", list(decl, "<Key Code=\"&nope;\"/>", ""), 1235},
        {"a stray end tag", list(decl, "</Key>", ""), -1},
        {"the wrong end tag", list(decl, "", "").replace("</KeyData>", "</KeyDat>"), -1},
        {"no end tag", list(decl, "", "").replace("</KeyData>", ""), -1},
        {"a declaration after the root", list(decl, "", "<?xml version=\"1.0\"?>"), -1},
        {"an unclosed comment at the end", list(decl, "", "<!-- open"), -1},
    };
    for (const Case& c : cases) {
        const std::string path = Write("groups.xml", c.xml);
        CardRecord* whole = nullptr;
        const int wholeResult = CRfKeyXml::LoadRfxmlFile(path.c_str(), &whole);
        std::vector<QString> grouped;
        int groups = 0;
        // The callback flattens each group into grouped and counts the calls.
        const int groupedResult =
            CRfKeyXml::ReadRfxmlGroups(path.c_str(), [&](const CardRecord* group) {
                ++groups;
                for (QString& f : Fields(group))
                    grouped.push_back(std::move(f));
            });
        // The group reader must match the whole-file reader in its return value and in every field
        // of every card, order included.
        EXPECT_EQ(groupedResult, wholeResult) << c.name;
        EXPECT_EQ(grouped, Fields(whole)) << c.name;
        EXPECT_EQ(wholeResult < 0 ? -1 : int(grouped.size()), c.cards) << c.name;
        // Even when the fault sits near the end, a refused file must hand over no group at all.
        if (c.cards < 0)
            EXPECT_EQ(groups, 0) << c.name << ": a refused file hands over nothing";
        // The plain case must take more than one callback, so that grouping is really exercised.
        if (&c == &cases[0])
            EXPECT_GT(groups, 1) << "a card list is read in pieces";
        FreeCardList(whole);
    }
}
