#include "cardlist/RfKeyXml.h"

#include "base/Log.h"
#include "cardlist/RfKeyPrinter.h"
#include "store/CppSQLite3Query.h"

#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tinyxml2.h>
#include <vector>

namespace {

constexpr size_t kAttributeCap = 256;
const char* const kParseTag = "CRfKeyXml::ParseRfxmlFile";

// Like atoi, but a value beyond the range of int is clamped rather than undefined.
int AttributeInt(const tinyxml2::XMLElement* e, const char* name)
{
    const long long v = std::strtoll(GetXmlAttribute(e, name).c_str(), nullptr, 10);
    return int(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

void AttributeText(QString& field, int capacity, const tinyxml2::XMLElement* e, const char* name)
{
    CopyFitting(field, capacity, QString::fromUtf8(GetXmlAttribute(e, name)));
}

CardRecord* ReadKey(const tinyxml2::XMLElement* e)
{
    auto* r = new CardRecord;
    r->ID = AttributeInt(e, "ID");
    AttributeText(r->Name, CardRecord::kNameCap, e, "Name");
    AttributeText(r->Code, CardRecord::kCodeCap, e, "Code");
    AttributeText(r->DoorNumber, CardRecord::kDoorNumberCap, e, "DoorNum");
    r->Mon = AttributeInt(e, "Mon");
    r->Tue = AttributeInt(e, "Tue");
    r->Wed = AttributeInt(e, "Wed");
    r->Thur = AttributeInt(e, "Thur");
    r->Fri = AttributeInt(e, "Fri");
    r->Sat = AttributeInt(e, "Sat");
    r->Sun = AttributeInt(e, "Sun");
    AttributeText(r->TimeStart, CardRecord::kTimeCap, e, "TimeStart");
    AttributeText(r->TimeEnd, CardRecord::kTimeCap, e, "TimeEnd");
    r->WebRelay = AttributeInt(e, "DoorWebRelay");
    r->Tags = AttributeInt(e, "Tags");
    r->Frequency = AttributeInt(e, "Frequency");
    return r;
}

const char* Flag(int value)
{
    return value == 1 ? "1" : "0";
}

// The Key elements below the document's root, in order.
CardRecord* ReadKeys(const tinyxml2::XMLElement* root)
{
    CardRecord* list = nullptr;
    CardRecord** tail = &list;
    for (const tinyxml2::XMLElement* e = root->FirstChildElement(); e;
         e = e->NextSiblingElement()) {
        if (std::string_view(e->Name()) != "Key")
            continue;
        *tail = ReadKey(e);
        tail = &(*tail)->next;
    }
    return list;
}

bool ReadWholeFile(const char* path, std::string& bytes)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    ok = size > 0 && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(size_t(size));
        ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
    std::fclose(f);
    return ok;
}

// A card list cut into pieces that tinyxml2 parses one at a time with the
// same outcome as the whole file: each piece is a run of the root's children,
// framed by the root's own start tag and a matching end tag; the first piece
// keeps the real prolog and the last the real end tag and epilog, so
// tinyxml2 itself still judges those. Only the shape that card lists have is
// cut (declarations and comments before the root, then empty elements,
// comments and blanks inside it); any other shape is left whole.
class Pieces {
public:
    explicit Pieces(int group) : m_group(std::max(group, 1)) {}
    bool Cut(const std::string& s);
    size_t Count() const { return m_cuts.size() + 1; }
    std::string Piece(const std::string& s, size_t i) const;

private:
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool IsNameStart(char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
    }
    static size_t SkipSpace(const std::string& s, size_t p)
    {
        while (p < s.size() && IsSpace(s[p]))
            ++p;
        return p;
    }
    static bool At(const std::string& s, size_t p, const char* text)
    {
        return s.compare(p, std::strlen(text), text) == 0;
    }
    // The '>' that ends the tag starting at p, quoted values skipped; npos
    // where there is none or a '<' comes first.
    static size_t TagEnd(const std::string& s, size_t p);

    int m_group;
    size_t m_rootBegin = 0;
    size_t m_bodyBegin = 0;
    std::string m_name;
    std::vector<size_t> m_cuts;
};

size_t Pieces::TagEnd(const std::string& s, size_t p)
{
    for (++p; p < s.size(); ++p) {
        const char c = s[p];
        if (c == '"' || c == '\'') {
            p = s.find(c, p + 1);
            if (p == std::string::npos)
                return p;
        } else if (c == '>') {
            return p;
        } else if (c == '<') {
            return std::string::npos;
        }
    }
    return std::string::npos;
}

bool Pieces::Cut(const std::string& s)
{
    // A NUL ends tinyxml2's reading early; such a file is read whole.
    if (std::memchr(s.data(), 0, s.size()))
        return false;
    size_t p = At(s, 0, "\xEF\xBB\xBF") ? 3 : 0;
    for (;;) {
        p = SkipSpace(s, p);
        const char* end = At(s, p, "<?") ? "?>" : At(s, p, "<!--") ? "-->" : nullptr;
        if (!end)
            break;
        p = s.find(end, p + 2);
        if (p == std::string::npos)
            return false;
        p += std::strlen(end);
    }
    if (p + 1 >= s.size() || s[p] != '<' || !IsNameStart(s[p + 1]))
        return false;
    m_rootBegin = p;
    size_t q = p + 1;
    while (q < s.size() && !IsSpace(s[q]) && s[q] != '>' && s[q] != '/')
        ++q;
    m_name = s.substr(p + 1, q - p - 1);
    q = TagEnd(s, p);
    if (q == std::string::npos || s[q - 1] == '/')
        return false;
    m_bodyBegin = q + 1;
    int elements = 0;
    for (p = m_bodyBegin;;) {
        p = SkipSpace(s, p);
        if (At(s, p, "</"))
            return true;
        if (At(s, p, "<!--")) {
            p = s.find("-->", p + 4);
            if (p == std::string::npos)
                return false;
            p += 3;
            continue;
        }
        if (p + 1 >= s.size() || s[p] != '<' || !IsNameStart(s[p + 1]))
            return false;
        q = TagEnd(s, p);
        if (q == std::string::npos || s[q - 1] != '/')
            return false;
        p = q + 1;
        if (++elements % m_group == 0)
            m_cuts.push_back(p);
    }
}

std::string Pieces::Piece(const std::string& s, size_t i) const
{
    const size_t from = i == 0 ? 0 : m_cuts[i - 1];
    const size_t to = i < m_cuts.size() ? m_cuts[i] : s.size();
    std::string piece;
    if (i > 0)
        piece.append(s, m_rootBegin, m_bodyBegin - m_rootBegin);
    piece.append(s, from, to - from);
    if (i < m_cuts.size())
        piece.append("</").append(m_name).append(">");
    return piece;
}

} // namespace

std::string GetXmlAttribute(const tinyxml2::XMLElement* element, const char* name)
{
    if (!element || !name)
        return {};
    // The first attribute of that name counts, compared exactly.
    for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
        if (std::string_view(a->Name()) != name)
            continue;
        std::string value = a->Value();
        return value.size() < kAttributeCap ? value : std::string();
    }
    return {};
}

int CRfKeyXml::LoadRfxmlFile(const char* path, CardRecord** list)
{
    if (list)
        *list = nullptr;
    const QString wide = path ? QString::fromUtf8(path) : QString();
    const QFileInfo info(wide);
    // Only a regular file: a directory, a pipe or a device is no card list.
    if (!list || wide.isEmpty() || !info.isFile()) {
        LogError(QStringLiteral("%s: %s file no exit."), kParseTag, wide);
        return -1;
    }
    tinyxml2::XMLDocument doc;
    if (doc.LoadFile(path) != tinyxml2::XML_SUCCESS) {
        LogError(QStringLiteral("%s:XML LoadFile failed."), kParseTag);
        return -1;
    }
    const tinyxml2::XMLElement* root = doc.FirstChildElement();
    if (!root) {
        LogError(QStringLiteral("%s: ROOT Node is NULL"), kParseTag);
        return -1;
    }
    *list = ReadKeys(root);
    return 0;
}

int CRfKeyXml::ReadRfxmlGroups(const char* path,
                               const std::function<void(const CardRecord* group)>& take, int group)
{
    std::string bytes;
    Pieces pieces(group);
    if (path && QFileInfo(QString::fromUtf8(path)).isFile() && ReadWholeFile(path, bytes) &&
        pieces.Cut(bytes) && pieces.Count() > 1) {
        // Each piece is parsed once and only its cards are kept, so no card is
        // handed over before the whole file is known to be well-formed, and
        // the file's bytes are let go before the first card is stored.
        std::vector<CardRecord*> groups;
        bool wellFormed = true;
        for (size_t i = 0; wellFormed && i < pieces.Count(); ++i) {
            tinyxml2::XMLDocument doc;
            const std::string piece = pieces.Piece(bytes, i);
            wellFormed = doc.Parse(piece.data(), piece.size()) == tinyxml2::XML_SUCCESS;
            if (wellFormed)
                groups.push_back(ReadKeys(doc.FirstChildElement()));
        }
        if (wellFormed) {
            bytes = std::string();
            for (CardRecord*& g : groups) {
                if (g)
                    take(g);
                FreeCardList(g);
                g = nullptr;
            }
            return 0;
        }
        for (CardRecord* g : groups)
            FreeCardList(g);
    }
    bytes = std::string();
    // Any other file is read whole, as LoadRfxmlFile reads it, with its messages.
    CardRecord* list = nullptr;
    const int result = LoadRfxmlFile(path, &list);
    if (list)
        take(list);
    FreeCardList(list);
    return result;
}

CardRecord* CRfKeyXml::ParseRfxmlFile(const char* path)
{
    CardRecord* list = nullptr;
    LoadRfxmlFile(path, &list);
    return list;
}

int WriteRfxmlFile(const CardRecord* list, const char* path)
{
    if (!path || !*path)
        return -1;
    tinyxml2::XMLDocument doc;
    doc.InsertEndChild(doc.NewDeclaration("xml version=\"1.0\" encoding=\"UTF-8\""));
    tinyxml2::XMLElement* root = doc.NewElement("KeyData");
    if (!doc.InsertEndChild(root))
        return -1;
    int number = 1;
    for (const CardRecord* c = list; c; c = c->next) {
        tinyxml2::XMLElement* key = doc.NewElement("Key");
        key->SetAttribute("ID", number++);
        key->SetAttribute("Name", c->Name.toUtf8().constData());
        key->SetAttribute("Code", c->Code.toUtf8().constData());
        key->SetAttribute("DoorNum", c->DoorNumber.toUtf8().constData());
        key->SetAttribute("Mon", Flag(c->Mon));
        key->SetAttribute("Tue", Flag(c->Tue));
        key->SetAttribute("Wed", Flag(c->Wed));
        key->SetAttribute("Thur", Flag(c->Thur));
        key->SetAttribute("Fri", Flag(c->Fri));
        key->SetAttribute("Sat", Flag(c->Sat));
        key->SetAttribute("Sun", Flag(c->Sun));
        key->SetAttribute("TimeStart", c->TimeStart.toUtf8().constData());
        key->SetAttribute("TimeEnd", c->TimeEnd.toUtf8().constData());
        if (!root->InsertEndChild(key))
            return -1;
    }
    // The devices take this single blank-named element as "no cards".
    if (!list && !root->InsertEndChild(doc.NewElement(" ")))
        return -1;

    RfKeyPrinter printer;
    doc.Print(&printer);
    // Written beside the file and renamed over it, so a failed write (a full disk)
    // leaves the previous file whole; checked to the last byte.
    QSaveFile f(QString::fromUtf8(path));
    if (!f.open(QIODevice::WriteOnly))
        return -1;
    const qint64 size = printer.CStrSize() - 1;
    if (f.write(printer.CStr(), size) != size) {
        f.cancelWriting();
        return -1;
    }
    return f.commit() ? 0 : -1;
}
