/*
 * Parses and formats card lists as CSV through libcsv's callback parser. Parse feeds the bytes a
 * line at a time. OnField decodes each field into ParseState, and OnRecordEnd turns the first
 * record into the header's column map and each later one into a CardRecord appended to the chain.
 * Only the first error is kept; once it is set the callbacks do nothing more, and Parse frees
 * every card already built. Format writes the fixed column order without ID, and Write hands those
 * bytes to a QSaveFile.
 */
#include "cardlist/CsvCardList.h"

#include "cardlist/RfcardFields.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <csv.h>
#include <vector>

namespace {

// This is the order Format writes and the index into kColumnNames. kMon to kSun must stay adjacent
// because day flags are stored at column - kMon, and kId stays last because Format's loops stop
// before it and so leave ID out.
enum Column {
    kName,
    kCode,
    kDoorNum,
    kMon,
    kTue,
    kWed,
    kThur,
    kFri,
    kSat,
    kSun,
    kTimeStart,
    kTimeEnd,
    kWebRelay,
    kTags,
    kFrequency,
    kId,
    kColumnCount
};

// The written name first; the second is also taken when reading.
const char* const kColumnNames[kColumnCount][2] = {{"Name", nullptr},
                                                   {"Code", nullptr},
                                                   {"DoorNum", "DoorNumber"},
                                                   {"Mon", nullptr},
                                                   {"Tue", nullptr},
                                                   {"Wed", nullptr},
                                                   {"Thur", nullptr},
                                                   {"Fri", nullptr},
                                                   {"Sat", nullptr},
                                                   {"Sun", nullptr},
                                                   {"TimeStart", nullptr},
                                                   {"TimeEnd", nullptr},
                                                   {"DoorWebRelay", "WebRelay"},
                                                   {"Tags", nullptr},
                                                   {"Frequency", nullptr},
                                                   {"ID", nullptr}};

int ColumnOf(const QString& header)
{
    // Surrounding blanks are dropped and case is ignored, so " doornumber " gives kDoorNum; a name
    // matching no entry gives -1.
    const QString name = header.trimmed();
    for (int c = 0; c < kColumnCount; ++c)
        for (const char* n : kColumnNames[c])
            if (n && name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
                return c;
    return -1;
}

bool ParseInt(const QString& text, int& value)
{
    bool ok = false;
    // Blanks around the number are allowed; empty text or "3x" fails.
    value = text.trimmed().toInt(&ok);
    return ok;
}

// Everything the parser's callbacks share.
struct ParseState {
    std::vector<QString> fields;
    std::vector<int> columnOf; // the header's columns, -1 for none
    bool haveHeader = false;
    int recordLine = 1; // where the record being parsed began
    QString error;
    CardRecord* head = nullptr;
    // Always points at the null next pointer at the chain's end, so each card is appended in file
    // order without walking the chain.
    CardRecord** tail = &head;

    void Fail(const QString& why)
    {
        // Only the first failure is kept, so the reason names the earliest bad line and later
        // checks cannot overwrite it.
        if (error.isEmpty())
            error =
                QCoreApplication::translate("CsvCardList", "line %1: %2").arg(recordLine).arg(why);
    }
    void TakeHeader();
    void TakeCard();
};

void ParseState::TakeHeader()
{
    // Two names of one column, such as DoorNum and DoorNumber, map to the same index and are
    // refused as a repeat.
    bool seen[kColumnCount] = {};
    for (const QString& f : fields) {
        const int c = ColumnOf(f);
        if (c < 0)
            return Fail(QCoreApplication::translate("CsvCardList", "unknown column \"%1\"").arg(f));
        if (seen[c])
            return Fail(
                QCoreApplication::translate("CsvCardList", "column \"%1\" appears twice").arg(f));
        seen[c] = true;
        columnOf.push_back(c);
    }
    for (int c : {kName, kCode})
        if (!seen[c])
            return Fail(QCoreApplication::translate("CsvCardList", "no column %1")
                            .arg(QLatin1String(kColumnNames[c][0])));
    // Set only when every header field passed; after a failed header no later row is read as a
    // card.
    haveHeader = true;
}

void ParseState::TakeCard()
{
    // A row must have exactly as many fields as the header; for example, four fields under a
    // three-column header fail with "4 fields where the header names 3".
    if (fields.size() != columnOf.size())
        return Fail(
            QCoreApplication::translate("CsvCardList", "%1 fields where the header names %2")
                .arg(fields.size())
                .arg(columnOf.size()));
    RfcardFields card;
    for (size_t i = 0; i < fields.size(); ++i) {
        const QString& v = fields[i];
        const int column = columnOf[i];
        const QLatin1String name(kColumnNames[column][0]);
        int number = 0;
        switch (column) {
        case kName:
            card.name = v;
            break;
        case kCode:
            card.code = v;
            break;
        case kFrequency:
            card.frequency = v;
            // A blank Frequency is accepted; the text is kept as written and is only checked to be
            // a number when it is not blank.
            if (!v.trimmed().isEmpty() && !ParseInt(v, number))
                return Fail(
                    QCoreApplication::translate("CsvCardList", "Frequency \"%1\" is not a number")
                        .arg(v));
            break;
        case kWebRelay:
            if (!ParseInt(v, number))
                return Fail(QCoreApplication::translate("CsvCardList", "%1 \"%2\" is not a number")
                                .arg(name, v));
            // Stored as the parsed number, so " 07" becomes "7".
            card.webRelay = QString::number(number);
            break;
        case kTags:
            // Accepted values run from -1 to 2.
            if (!ParseInt(v, number) || number < -1 || number > 2)
                return Fail(
                    QCoreApplication::translate("CsvCardList", "Tags must be 0, 1 or 2, not \"%1\"")
                        .arg(v));
            card.tags = number;
            break;
        case kDoorNum:
            // The cell lists the doors as digits: "13" opens doors 1 and 3, a repeated digit
            // changes nothing, and a blank cell leaves every door off.
            for (bool& d : card.door)
                d = false;
            for (QChar c : v.trimmed()) {
                if (c < u'1' || c > u'3')
                    return Fail(QCoreApplication::translate(
                                    "CsvCardList", "DoorNum \"%1\" holds other than the doors 1, 2 "
                                                   "and 3")
                                    .arg(v));
                card.door[c.unicode() - u'1'] = true;
            }
            break;
        case kTimeStart:
        case kTimeEnd:
            // The text must be shorter than kTimeCap, and the message reports kTimeCap - 1 as the
            // longest allowed.
            if (v.size() >= CardRecord::kTimeCap)
                return Fail(
                    QCoreApplication::translate("CsvCardList", "%1 is longer than %2 characters")
                        .arg(name)
                        .arg(CardRecord::kTimeCap - 1));
            (column == kTimeStart ? card.timeStart : card.timeEnd) = v;
            break;
        case kId:
            break; // a file's numbering; the store gives its own
        // Only the seven day columns reach here; each must read 0 or 1 after trimming.
        default: {
            const QString flag = v.trimmed();
            if (flag != u"0" && flag != u"1")
                return Fail(
                    QCoreApplication::translate("CsvCardList", "%1 must be 0 or 1, not \"%2\"")
                        .arg(name, v));
            card.day[column - kMon] = flag == u"1";
        }
        }
    }
    // Capacity limits are checked only once the field values pass, and the first problem found is
    // reported.
    QString problem = CheckRfcardFields(card);
    if (problem.isEmpty())
        problem = CheckRfcardCapacities(card);
    if (!problem.isEmpty())
        return Fail(problem.trimmed());
    // The record is allocated only after every check, so a failed row leaves nothing to free
    // beyond the chain.
    auto* record = new CardRecord;
    FillCardRecord(card, QString(), *record);
    *tail = record;
    tail = &record->next;
}

void OnField(void* data, size_t size, void* context)
{
    auto* s = static_cast<ParseState*>(context);
    if (!s->error.isEmpty())
        return;
    // The file's own byte-order mark is dropped before parsing; one at the start
    // of a field is a character of its value, kept so that the value reads back
    // the same once written (a plain decode would drop it only there).
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // A new stateless decoder is used for each field, so no decoding state carries from one field
    // into the next.
    QString text = utf8.decode(QByteArrayView(static_cast<const char*>(data), qsizetype(size)));
    // Invalid UTF-8 in any field refuses the whole file.
    if (utf8.hasError())
        return s->Fail(QCoreApplication::translate("CsvCardList", "not UTF-8 text"));
    s->fields.push_back(std::move(text));
}

void OnRecordEnd(int, void* context)
{
    auto* s = static_cast<ParseState*>(context);
    if (s->error.isEmpty()) {
        if (s->haveHeader)
            s->TakeCard();
        else
            s->TakeHeader();
    }
    // Cleared even after a failure, so fields never gather across records.
    s->fields.clear();
}

// RFC 4180 keeps spaces as part of a field.
int NoSpace(unsigned char)
{
    return 0;
}

void AppendField(QByteArray& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    if (!utf8.contains(',') && !utf8.contains('"') && !utf8.contains('\r') &&
        !utf8.contains('\n')) {
        out += utf8;
        return;
    }
    // Room for the worst case, every byte a quote doubled plus the two enclosing quotes. For
    // example, a"b becomes "a""b", using 6 of its 8 bytes. The result is cut to the length
    // csv_write reports.
    QByteArray quoted(utf8.size() * 2 + 2, Qt::Uninitialized);
    quoted.truncate(qsizetype(
        csv_write(quoted.data(), size_t(quoted.size()), utf8.constData(), size_t(utf8.size()))));
    out += quoted;
}

} // namespace

QString CCsvCardList::Parse(const char* data, size_t size, CardRecord** list)
{
    *list = nullptr;
    csv_parser parser;
    // CSV_STRICT makes a stray quote a parse error, and CSV_STRICT_FINI makes csv_fini fail on a
    // quoted field left open; both are reported below.
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0)
        return QCoreApplication::translate("CsvCardList", "out of memory");
    csv_set_space_func(&parser, NoSpace);
    ParseState state;
    size_t pos = 0;
    if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0)
        pos = 3; // the byte-order mark some spreadsheets write
    // Fed a line at a time, so an error knows its line and a record where it began.
    for (int line = 1; pos < size && state.error.isEmpty(); ++line) {
        const void* nl = std::memchr(data + pos, '\n', size - pos);
        const size_t end = nl ? size_t(static_cast<const char*>(nl) - data) + 1 : size;
        // A parser with no record begun means this line starts one, so an error in a quoted field
        // spanning lines names the line where its record began.
        if (parser.pstate == 0)
            state.recordLine = line;
        // csv_parse returns how many bytes it took; fewer than given means it stopped on an error,
        // which is pinned to the current line.
        if (csv_parse(&parser, data + pos, end - pos, OnField, OnRecordEnd, &state) != end - pos) {
            state.recordLine = line;
            state.Fail(
                csv_error(&parser) == CSV_EPARSE
                    ? QCoreApplication::translate("CsvCardList", "a quote where none may stand")
                    : QCoreApplication::translate("CsvCardList", "out of memory"));
        }
        pos = end;
    }
    // csv_fini delivers a last row that has no line end.
    if (state.error.isEmpty() && csv_fini(&parser, OnField, OnRecordEnd, &state) != 0)
        state.Fail(QCoreApplication::translate("CsvCardList", "a quoted field is not closed"));
    csv_free(&parser);
    // An empty file, or one holding only the byte-order mark, yields no header and is refused.
    if (state.error.isEmpty() && !state.haveHeader)
        state.Fail(QCoreApplication::translate("CsvCardList", "no header row"));
    if (!state.error.isEmpty()) {
        // Cards built before the failure are freed, so the caller gets a null list.
        FreeCardList(state.head);
        return state.error;
    }
    *list = state.head;
    return QString();
}

QString CCsvCardList::Read(const QString& path, CardRecord** list)
{
    *list = nullptr;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    // Checked before reading anything; with the 256 MiB limit the reason reads "larger than 256
    // MiB".
    if (file.size() > kMaxFileSize)
        return QCoreApplication::translate("CsvCardList", "larger than %1 MiB")
            .arg(kMaxFileSize / (1024 * 1024));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    return Parse(bytes.constData(), size_t(bytes.size()), list);
}

QByteArray CCsvCardList::Format(const CardRecord* list)
{
    QByteArray out;
    // The header stops before ID, so written files carry no numbering; Parse would ignore it
    // anyway.
    for (int c = 0; c < kId; ++c) {
        if (c > 0)
            out += ',';
        out += kColumnNames[c][0];
    }
    out += "\r\n";
    // Any value other than 1, such as 2, is written as "0".
    const auto flag = [](int v) { return QString::fromLatin1(v == 1 ? "1" : "0"); };
    for (const CardRecord* r = list; r; r = r->next) {
        const QString values[kId] = {r->Name,
                                     r->Code,
                                     r->DoorNumber,
                                     flag(r->Mon),
                                     flag(r->Tue),
                                     flag(r->Wed),
                                     flag(r->Thur),
                                     flag(r->Fri),
                                     flag(r->Sat),
                                     flag(r->Sun),
                                     r->TimeStart,
                                     r->TimeEnd,
                                     QString::number(r->WebRelay),
                                     QString::number(r->Tags),
                                     QString::number(r->Frequency)};
        for (int c = 0; c < kId; ++c) {
            if (c > 0)
                out += ',';
            AppendField(out, values[c]);
        }
        out += "\r\n";
    }
    return out;
}

QString CCsvCardList::Write(const CardRecord* list, const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const QByteArray bytes = Format(list);
    // A short write and a failed commit both report the file's error; until commit the target file
    // is left as it was.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString();
    return QString();
}
