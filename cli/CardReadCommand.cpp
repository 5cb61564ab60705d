/*
 * Adds the `read` subcommand under the cards command. It reads one card code from the singleton
 * card reader and prints it as plain text or as JSON.
 */
#include "cli/CardReadCommand.h"

#include "cli/CliContext.h"
#include "reader/CardReader.h"

#include <CLI/CLI.hpp>
#include <QCoreApplication>
#include <QJsonObject>

namespace {

int Read(const CCliContext& context)
{
    CCardReader* reader = CCardReader::GetInstance();
    QString code;
    // Any nonzero result from ReadCardCode counts as failure. The message takes its reason from
    // the reader, and the exit status is kExitFailed.
    if (reader->ReadCardCode(code) != 0)
        return CCliContext::Fail(kExitFailed,
                                 QCoreApplication::translate("kestrovane-cli", "no card read: %1")
                                     .arg(reader->FailureReason()));
    if (context.json)
        context.PrintJson(QJsonObject{{"code", code}});
    else
        CCliContext::Print(code + QLatin1Char('\n'));
    return kExitOk;
}

} // namespace

void RegisterCardReadCommand(CLI::App& cards, CCliContext& context)
{
    CLI::App* read = cards.add_subcommand(
        "read", "Print the code of the card on the reader, as the card dialog's Read fills it in");
    // As with the other commands, the callback only records the action; Read runs when the context
    // executes it.
    read->callback([&context] { context.SetAction([&context] { return Read(context); }, false); });
}
