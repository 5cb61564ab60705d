/*
 * Runs the one chosen action inside the program-directory and store setup, and gives every command
 * its ways to print. Run installs PrintMessage as the core's message handler, so core dialogs
 * become stderr lines. It then points the workplace at --dir, opens the diagnostics channel if
 * needed, opens the store when the action needs it, runs the action, flushes stdout and closes the
 * store. All text is written as UTF-8 with fwrite to stdout or stderr. Table headings that appear
 * in kHeadings are translated; any other heading is shown as given.
 */
#include "cli/CliContext.h"

#include "base/CommControl.h"
#include "base/MessageBox.h"
#include "base/PrivateFiles.h"
#include "base/ProgramDir.h"
#include "usecase/Workplace.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <cstdio>

namespace {

// Encodes to UTF-8 and writes the bytes with no newline added and no flush.
void Write(FILE* stream, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stream);
}

// Questions from the core are answered "no": nothing happens that was not asked for.
int PrintMessage(const QString& text, const QString&, int style)
{
    // Every core message, whatever its style, goes to stderr with the program prefix; any style
    // other than yes/no gets 1.
    Write(stderr, QStringLiteral("kestrovane-cli: %1\n").arg(text));
    return style == kMsgStyleYesNo ? 0 : 1;
}

// The column headings of the tables, shown in the desktop's language; CSV and
// --json keep them as they are.
const char* const kHeadings[] = {
    QT_TRANSLATE_NOOP("CliTable", "ID"),        QT_TRANSLATE_NOOP("CliTable", "Name"),
    QT_TRANSLATE_NOOP("CliTable", "Code"),      QT_TRANSLATE_NOOP("CliTable", "Doors"),
    QT_TRANSLATE_NOOP("CliTable", "Days"),      QT_TRANSLATE_NOOP("CliTable", "Start"),
    QT_TRANSLATE_NOOP("CliTable", "End"),       QT_TRANSLATE_NOOP("CliTable", "Relay"),
    QT_TRANSLATE_NOOP("CliTable", "Tags"),      QT_TRANSLATE_NOOP("CliTable", "Frequency"),
    QT_TRANSLATE_NOOP("CliTable", "IP"),        QT_TRANSLATE_NOOP("CliTable", "MAC"),
    QT_TRANSLATE_NOOP("CliTable", "Model"),     QT_TRANSLATE_NOOP("CliTable", "Firmware"),
    QT_TRANSLATE_NOOP("CliTable", "State"),     QT_TRANSLATE_NOOP("CliTable", "Pending"),
    QT_TRANSLATE_NOOP("CliTable", "Kind"),      QT_TRANSLATE_NOOP("CliTable", "Interface"),
    QT_TRANSLATE_NOOP("CliTable", "Entry"),     QT_TRANSLATE_NOOP("CliTable", "Time"),
    QT_TRANSLATE_NOOP("CliTable", "User"),      QT_TRANSLATE_NOOP("CliTable", "Host"),
    QT_TRANSLATE_NOOP("CliTable", "Program"),   QT_TRANSLATE_NOOP("CliTable", "Operation"),
    QT_TRANSLATE_NOOP("CliTable", "Device"),    QT_TRANSLATE_NOOP("CliTable", "Change"),
    QT_TRANSLATE_NOOP("CliTable", "Device ID"), QT_TRANSLATE_NOOP("CliTable", "Until"),
    QT_TRANSLATE_NOOP("CliTable", "Result"),    QT_TRANSLATE_NOOP("CliTable", "HTTP"),
    QT_TRANSLATE_NOOP("CliTable", "Cards"),     QT_TRANSLATE_NOOP("CliTable", "Codes"),
    QT_TRANSLATE_NOOP("CliTable", "Groups"),    QT_TRANSLATE_NOOP("CliTable", "Note"),
    QT_TRANSLATE_NOOP("CliTable", "Devices"),   QT_TRANSLATE_NOOP("CliTable", "Members"),
    QT_TRANSLATE_NOOP("CliTable", "Agent"),     QT_TRANSLATE_NOOP("CliTable", "Heard"),
    QT_TRANSLATE_NOOP("CliTable", "Version"),   QT_TRANSLATE_NOOP("CliTable", "Interfaces"),
    QT_TRANSLATE_NOOP("CliTable", "Subnets"),   QT_TRANSLATE_NOOP("CliTable", "Started"),
    QT_TRANSLATE_NOOP("CliTable", "Heartbeat"), QT_TRANSLATE_NOOP("CliTable", "Requested by"),
};

// Compares the heading's UTF-8 bytes with each entry of kHeadings, and translates it in the
// "CliTable" context only on a match. For example, "Agent" is translated, while a heading not in
// the table is printed unchanged.
QString Heading(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    for (const char* known : kHeadings)
        if (utf8 == known)
            return QCoreApplication::translate("CliTable", known);
    return text;
}

} // namespace

QString FromArg(const std::string& arg)
{
    // fromUtf8 would drop a leading byte-order mark, and with it what makes
    // the card rules refuse such a value, as the dialogs and files do.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    // The length comes from arg.size(), so the whole std::string is decoded, embedded zero bytes
    // included.
    return utf8(QByteArrayView(arg.data(), qsizetype(arg.size())));
}

// Overwrites any earlier action and store flag; the last call before Run wins.
void CCliContext::SetAction(std::function<int()> action, bool needsStore)
{
    m_action = std::move(action);
    m_needsStore = needsStore;
}

int CCliContext::Run()
{
    // Installed before any setup, so messages raised while opening the directory or the store are
    // already printed rather than shown as dialogs.
    SetMessageBoxHandler(PrintMessage);
    const QString unusable = CWorkplace::UseProgramDir(FromArg(dir));
    if (!unusable.isEmpty())
        return Fail(kExitSetup, unusable);
    // Diagnostics go to the log viewer as the window's do (a wait for another
    // writer of the store among them); where no port can be had they are dropped.
    if (CCommControl::GetInstance()->Channel().LocalPort() < 0)
        CCommControl::GetInstance()->Channel().Open();
    // Setup failures return kExitSetup before the action runs; in that case the store was never
    // opened, so there is nothing to close.
    if (m_needsStore) {
        const QString unusable = CWorkplace::OpenStore(FromArg(store));
        if (!unusable.isEmpty())
            return Fail(kExitSetup, unusable);
        // File-mode warnings are notes only: the run goes on, and --quiet hides them.
        for (const QString& path : ReportWideFileModes(GetProgramDir()))
            Note(QCoreApplication::translate(
                     "kestrovane-cli", "%1 may be read by others; left as it is (chmod 600 or 700 "
                                       "makes it private)")
                     .arg(path));
    }
    // With no action set, the run ends with kExitUsage.
    const int status = m_action ? m_action() : kExitUsage;
    // Everything on stdout is pushed out before the store is closed.
    std::fflush(stdout);
    if (m_needsStore)
        CWorkplace::CloseStore();
    return status;
}

void CCliContext::Print(const QString& text)
{
    Write(stdout, text);
}

// An array is written as an array; any other value goes through toObject, which gives an empty
// object for anything that is not an object.
void CCliContext::PrintJson(const QJsonValue& value) const
{
    const QJsonDocument doc =
        value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    std::fwrite(doc.toJson().constData(), 1, size_t(doc.toJson().size()), stdout);
}

// Each cell's line feeds become the two characters "\n" and carriage returns are dropped. Each
// column is as wide as its widest cell, header included, and every column but the last is padded
// by two spaces. For example, with header {"ID","Name"} and row {"7","Front door"}, column 0 has
// width 2, so the lines are "ID  Name" and "7   Front door".
void CCliContext::PrintTable(const QStringList& header, const std::vector<QStringList>& rows)
{
    QStringList headings;
    for (const QString& text : header)
        headings << Heading(text);
    std::vector<QStringList> shown{headings};
    for (QStringList row : rows) {
        for (QString& cell : row)
            cell.replace(QLatin1Char('\n'), QLatin1String("\\n")).remove(QLatin1Char('\r'));
        shown.push_back(row);
    }
    // Sized by the header, so cells beyond the header's count are neither measured nor printed.
    std::vector<qsizetype> width(size_t(header.size()), 0);
    for (const QStringList& row : shown)
        for (qsizetype c = 0; c < row.size() && c < header.size(); ++c)
            width[size_t(c)] = std::max(width[size_t(c)], row[c].size());
    QString out;
    for (const QStringList& row : shown) {
        QString line;
        for (qsizetype c = 0; c < row.size() && c < header.size(); ++c)
            line += c + 1 < header.size() ? row[c].leftJustified(width[size_t(c)] + 2) : row[c];
        // trimmed drops the padding left by short trailing cells; it also strips leading spaces
        // from the first cell.
        out += line.trimmed() + QLatin1Char('\n');
    }
    Print(out);
}

// Notes go to stderr, so they never mix with JSON or table output on stdout.
void CCliContext::Note(const QString& text) const
{
    if (!quiet)
        Write(stderr, text + QLatin1Char('\n'));
}

void CCliContext::Report(const QString& text) const
{
    if (!quiet)
        Print(text + QLatin1Char('\n'));
}

// The message is trimmed and the detail appended after one space. Refused becomes kExitUsage; any
// other kind becomes kExitFailed.
int CCliContext::Fail(const Outcome& outcome)
{
    QString text = outcome.message.trimmed();
    if (!outcome.detail.isEmpty())
        text += QLatin1Char(' ') + outcome.detail;
    return Fail(outcome.kind == Outcome::Kind::Refused ? kExitUsage : kExitFailed, text);
}

int CCliContext::Fail(int status, const QString& text)
{
    Write(stderr, QStringLiteral("kestrovane-cli: %1\n").arg(text));
    return status;
}

// Text is quoted only if it holds a comma, a quote, a line feed or a carriage return, and inner
// quotes are doubled: a"b becomes "a""b", while plain text is returned as it is.
QString CCliContext::CsvField(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}
