/*
 * Adds the store copy command, which copies devices and cards between the store in use and another
 * store, then prints row counts and SHA-256 digests of both sides for each table. Registration
 * only records the options. Once parsing succeeds, it hands the copy to the context as its action.
 * Copy runs later: it calls CWorkplace::CopyStore and turns the report into JSON or text lines
 * plus an exit status.
 */
#include "cli/StoreCommands.h"

#include "cli/CliContext.h"
#include "usecase/Workplace.h"

#include <CLI/CLI.hpp>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <memory>
#include <string>

namespace {

// Options shared between the parser and the deferred action; --to and --from exclude each other,
// and whichever is non-empty names the other store.
struct CopyOptions {
    std::string to;
    std::string from;
    bool replace = false;
};

int Copy(const CCliContext& context, const CopyOptions& o)
{
    // --to copies from the store in use into the named one; otherwise --from names the source and
    // the store in use is the target, e.g. --from sqlite reads the program directory's database
    // file.
    const bool toOther = !o.to.empty();
    const Result<StoreCopyReport> copied =
        CWorkplace::CopyStore(FromArg(toOther ? o.to : o.from), toOther, o.replace);
    const StoreCopyReport& report = copied.value;
    // The five tables are reported in this fixed order in both output forms.
    const StoreCopyReport::Table* tables[] = {&report.devices, &report.cards, &report.https,
                                              &report.ends, &report.changes};
    if (context.json) {
        QJsonArray shown;
        for (const StoreCopyReport::Table* t : tables)
            shown.append(QJsonObject{{"table", t->name},
                                     {"sourceRows", t->sourceRows},
                                     {"targetRows", t->targetRows},
                                     {"sourceDigest", t->sourceDigest},
                                     {"targetDigest", t->targetDigest},
                                     {"same", t->Same()}});
        context.PrintJson(shown);
    } else {
        // An empty digest is shown as "-" so each line keeps all its fields.
        for (const StoreCopyReport::Table* t : tables)
            CCliContext::Print(
                QCoreApplication::translate(
                    "kestrovane-cli",
                    "%1: source %2 rows sha256 %3, target %4 rows sha256 %5: %6\n")
                    .arg(t->name)
                    .arg(t->sourceRows)
                    .arg(t->sourceDigest.isEmpty() ? QStringLiteral("-") : t->sourceDigest)
                    .arg(t->targetRows)
                    .arg(t->targetDigest.isEmpty() ? QStringLiteral("-") : t->targetDigest,
                         t->Same() ? QCoreApplication::translate("kestrovane-cli", "same")
                                   : QCoreApplication::translate("kestrovane-cli", "DIFFERENT")));
    }
    // The table lines are printed before the outcome is checked, so a failed copy still shows what
    // both sides held.
    if (!copied.Ok())
        return CCliContext::Fail(kExitFailed, copied.message);
    context.Report(copied.message);
    return kExitOk;
}

} // namespace

void RegisterStoreCommands(CLI::App& app, CCliContext& context)
{
    CLI::App* store =
        app.add_subcommand("store", "The store itself: the database file or a shared server");
    // A bare store is a usage error: exactly one of its subcommands must follow.
    store->require_subcommand(1);

    // Held by shared_ptr because the callback and the action run after this function returns and
    // must still reach the parsed values.
    auto o = std::make_shared<CopyOptions>();
    CLI::App* copy = store->add_subcommand(
        "copy", "Copy every device and card, IDs kept, between the store in use (--store, "
                "[Store] URL, else the database file) and another; then count and digest both");
    CLI::Option* to =
        copy->add_option("--to", o->to,
                         "Copy into this store: a postgresql:// URL, or \"sqlite\" for the "
                         "program directory's database file")
            ->option_text("URL");
    CLI::Option* from =
        copy->add_option("--from", o->from, "Copy from this store into the one in use")
            ->option_text("URL");
    // The parser refuses --to and --from given together.
    to->excludes(from);
    copy->add_flag("--replace", o->replace,
                   "Empty a target that holds devices or cards first; without it such a target "
                   "is refused");
    copy->callback([&context, o, copy] {
        // Neither option is required on its own, so the need for one of them is checked here and
        // raised as a required-option error.
        if (o->to.empty() && o->from.empty())
            throw CLI::RequiredError("--to or --from");
        // Copy is only queued; the context runs it after the whole command line is parsed.
        context.SetAction([&context, o] { return Copy(context, *o); });
    });
}
