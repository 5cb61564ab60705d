#pragma once
#include "base/Outcome.h"
#include "cli/ExitStatus.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

// What every command shares: the global options, the one action the parsed
// command line chose, and the ways to print.
class CCliContext {
public:
    // Global options, bound to the parser.
    std::string dir;
    std::string store; // --store: overrides [Store] URL of the settings file
    bool json = false;
    int jobs = 8;
    bool quiet = false;

    // The chosen command's work, run once parsing is done. `needsStore` opens the
    // program directory's database first.
    void SetAction(std::function<int()> action, bool needsStore = true);
    // Points the core at the program directory, installs the message printer,
    // opens the store when asked and runs the action. Returns the exit status.
    int Run();

    // Standard output, UTF-8.
    static void Print(const QString& text);
    void PrintJson(const QJsonValue& value) const;
    // Columns padded to their widest cell; line breaks in cells shown as "\n".
    static void PrintTable(const QStringList& header, const std::vector<QStringList>& rows);
    // A CSV field: quoted when it holds a separator, a quote or a line break.
    static QString CsvField(const QString& text);
    // A line on standard error unless --quiet.
    void Note(const QString& text) const;
    // A result line on standard output unless --quiet.
    void Report(const QString& text) const;
    // "kestrovane-cli: <text>" on standard error; returns `status`.
    static int Fail(int status, const QString& text);
    // A use case's failure: its message, then its detail; refused input is a
    // usage status, anything else a failure.
    static int Fail(const Outcome& outcome);

private:
    std::function<int()> m_action;
    bool m_needsStore = true;
};

QString FromArg(const std::string& arg);
