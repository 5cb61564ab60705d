/*
 * Registers the "cards" subcommands and the worker function that carries out each one. Each
 * subcommand binds its arguments into a holder owned by a shared_ptr, and its parser callback
 * gives CCliContext::SetAction a closure over that holder, so the work runs only once the whole
 * command line is parsed. Every worker first resolves its device through FindDevice, which turns a
 * selector error into a usage exit status. It then calls CCardService and prints either JSON (with
 * --json) or a table or report line. Failures go through CCliContext::Fail, whose return value
 * becomes the exit status.
 */
#include "cli/CardsCommands.h"

#include "cli/CardJson.h"
#include "cli/CardOptions.h"
#include "cli/CliContext.h"
#include "usecase/CardService.h"
#include "usecase/DeviceSelector.h"
#include "usecase/SiteCards.h"

#include <CLI/CLI.hpp>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <memory>

namespace {

// A device's cards.
struct CardList {
    // Loaded once, at construction, from CCardService::List for the owner key; every later lookup
    // scans this copy, not the store.
    std::vector<CardRecord> cards;
    explicit CardList(const QString& owner) : cards(CCardService::List(owner)) {}
    // Linear scan in which the argument is trimmed and compared without regard to case, so " ab12
    // " finds a card stored as "AB12". The first match wins; the pointer is into `cards` and is
    // valid only while this CardList lives.
    const CardRecord* FindCode(const QString& code) const
    {
        for (const CardRecord& c : cards)
            if (c.Code.compare(code.trimmed(), Qt::CaseInsensitive) == 0)
                return &c;
        return nullptr;
    }
};

// On success fills `device` and leaves `status` untouched; on failure prints the selector's error
// and sets `status` to kExitUsage, which every caller returns as it is.
bool FindDevice(const std::string& name, DeviceRecord& device, int& status)
{
    QString error;
    if (CDeviceSelector().Find(FromArg(name), device, error))
        return true;
    status = CCliContext::Fail(kExitUsage, error);
    return false;
}

// `format` is taken by value so an empty one can be replaced: json with --json, else table. The
// parser admits only table, csv, json and xml, so the final else serves "table" and the empty
// default.
int ListCards(const CCliContext& context, const std::string& name, QString format)
{
    DeviceRecord device;
    int status = kExitOk;
    if (!FindDevice(name, device, status))
        return status;
    const CardList cards(OwnerKey(device.ID));
    if (format.isEmpty())
        format = context.json ? QStringLiteral("json") : QStringLiteral("table");
    if (format == u"json") {
        QJsonArray array;
        for (const CardRecord& c : cards.cards)
            array.append(CardJson(c));
        context.PrintJson(array);
    } else if (format == u"csv" || format == u"xml") {
        // The CSV or XML bytes come from the service for the same owner key and are written to
        // stdout unchanged; unlike Report, this output ignores --quiet.
        const Result<QByteArray> text = CCardService::ListText(OwnerKey(device.ID), format);
        if (!text.Ok())
            return CCliContext::Fail(kExitFailed, text.message);
        std::fwrite(text.value.constData(), 1, size_t(text.value.size()), stdout);
    } else {
        std::vector<QStringList> rows;
        for (const CardRecord& c : cards.cards)
            rows.push_back(CardRow(c));
        CCliContext::PrintTable(CardHeader(), rows);
    }
    return kExitOk;
}

// Name and code come from the positionals, then the options are applied through o.Apply, whose
// non-empty return is the problem text. The end date is parsed only if Apply passed, so the first
// problem found is the one reported. Either problem exits with kExitUsage before CCardService::Add
// is called. The card record filled by Add is what --json prints.
int AddCard(const CCliContext& context, const CardOptions& o)
{
    DeviceRecord device;
    int status = kExitOk;
    if (!FindDevice(o.device, device, status))
        return status;
    RfcardFields fields;
    fields.name = FromArg(o.name);
    fields.code = FromArg(o.code);
    QString problem = o.Apply(fields);
    QString ends;
    if (problem.isEmpty())
        problem = CSiteCards::ParseEnd(o.Until(), &ends);
    if (!problem.isEmpty())
        return CCliContext::Fail(kExitUsage, problem);
    CardRecord card;
    const Outcome added = CCardService::Add(fields, OwnerKey(device.ID), card, ends);
    if (!added.Ok())
        return CCliContext::Fail(added);
    if (context.json)
        context.PrintJson(CardJson(card));
    else
        context.Report(added.message);
    return kExitOk;
}

// The card is found by code in a snapshot of the device's list, a missing code is a usage error,
// and the options are tried once on the snapshot's fields before the service runs the real change.
int ModifyCard(const CCliContext& context, const CardOptions& o)
{
    DeviceRecord device;
    int status = kExitOk;
    if (!FindDevice(o.device, device, status))
        return status;
    const QString owner = OwnerKey(device.ID);
    const CardList cards(owner);
    const CardRecord* found = cards.FindCode(FromArg(o.code));
    if (!found)
        return CCliContext::Fail(
            kExitUsage, QCoreApplication::translate("kestrovane-cli", "%1 holds no card %2")
                            .arg(DescribeDevice(device), FromArg(o.code)));
    // The copy carries the snapshot's `next` pointer; clearing it leaves the copy standing alone,
    // with no link into the CardList's records.
    CardRecord card = *found;
    card.next = nullptr;
    // A wrong option is a usage error before anything is changed.
    RfcardFields fields = FieldsOfCard(card);
    // Only the problem text of this trial is kept; the fields it changed are dropped, and the
    // service applies the options again through the lambda below.
    const QString problem = o.Apply(fields);
    if (!problem.isEmpty())
        return CCliContext::Fail(kExitUsage, problem);
    // The options are set on the card as it is when the change runs.
    const Outcome modified = CCardService::Modify([&o](RfcardFields& f) { return o.Apply(f); },
                                                  owner, card, ChangeBasis::AsItIs);
    if (!modified.Ok())
        return CCliContext::Fail(modified);
    if (context.json)
        context.PrintJson(CardJson(card));
    else
        context.Report(modified.message);
    return kExitOk;
}

// All codes are resolved against one snapshot, then removed in a single CCardService::Remove call.
// A failure for some cards does not stop the report for the others.
int RemoveCards(const CCliContext& context, const std::string& name,
                const std::vector<std::string>& codes)
{
    DeviceRecord device;
    int status = kExitOk;
    if (!FindDevice(name, device, status))
        return status;
    const CardList cards(OwnerKey(device.ID));
    // Every code is looked up before any card goes, so a typo removes nothing.
    std::vector<const CardRecord*> chosen;
    for (const std::string& code : codes) {
        const CardRecord* c = cards.FindCode(FromArg(code));
        if (!c)
            return CCliContext::Fail(
                kExitUsage, QCoreApplication::translate("kestrovane-cli", "%1 holds no card %2")
                                .arg(DescribeDevice(device), FromArg(code)));
        // Pointer comparison removes repeats, so "AB12 ab12" names one record once, and
        // chosen.size() counts distinct cards.
        if (std::find(chosen.begin(), chosen.end(), c) == chosen.end())
            chosen.push_back(c);
    }
    std::vector<int> ids;
    for (const CardRecord* c : chosen)
        ids.push_back(c->ID);
    // The result of Remove is read only through removal.value.failed, the IDs that could not be
    // deleted.
    const Result<CCardService::Removal> removal = CCardService::Remove(ids);
    QJsonArray removed;
    // Each failed card prints its own error and sets status to kExitFailed; the rest go into
    // `removed`. For example, with three codes and one failure, the output is "Removed 2 of 3
    // cards." and the exit status is kExitFailed.
    for (const CardRecord* c : chosen) {
        const auto& failed = removal.value.failed;
        if (std::find(failed.begin(), failed.end(), c->ID) != failed.end())
            status = CCliContext::Fail(
                kExitFailed,
                QCoreApplication::translate("kestrovane-cli", "Deleting card %1 failed.")
                    .arg(c->Code));
        else
            removed.append(c->Code);
    }
    if (context.json)
        context.PrintJson(QJsonObject{{"removed", removed}});
    else
        context.Report(QCoreApplication::translate("kestrovane-cli", "Removed %1 of %2 cards.")
                           .arg(removed.size())
                           .arg(chosen.size()));
    return status;
}

// A Refused outcome is a usage error, with the service's detail and "nothing imported". Any other
// failure is kExitFailed, with message and detail. The count is shown only on success.
int ImportCards(const CCliContext& context, const std::string& name, const std::string& file)
{
    DeviceRecord device;
    int status = kExitOk;
    if (!FindDevice(name, device, status))
        return status;
    const QString path = FromArg(file);
    const Result<int> imported = CCardService::Import(path, OwnerKey(device.ID));
    const int count = imported.value;
    if (imported.kind == Outcome::Kind::Refused)
        return CCliContext::Fail(
            kExitUsage, QCoreApplication::translate("kestrovane-cli", "%1: %2; nothing imported")
                            .arg(path, imported.detail));
    if (!imported.Ok())
        return CCliContext::Fail(kExitFailed,
                                 QStringLiteral("%1 %2.").arg(imported.message, imported.detail));
    if (context.json)
        context.PrintJson(QJsonObject{{"device", device.ID}, {"cards", count}});
    else
        context.Report(QCoreApplication::translate("kestrovane-cli",
                                                   "Importing succeeded. %1 cards from %2 for %3.")
                           .arg(count)
                           .arg(path, DescribeDevice(device)));
    return kExitOk;
}

// Any failure exits with kExitFailed, showing the message, the path and the detail. On success,
// the service's message starts the report line, followed by the count.
int ExportCards(const CCliContext& context, const std::string& name, const std::string& file)
{
    DeviceRecord device;
    int status = kExitOk;
    if (!FindDevice(name, device, status))
        return status;
    const QString path = FromArg(file);
    const Result<int> exported = CCardService::Export(OwnerKey(device.ID), path);
    const int count = exported.value;
    if (!exported.Ok())
        return CCliContext::Fail(
            kExitFailed, QStringLiteral("%1 %2: %3").arg(exported.message, path, exported.detail));
    if (context.json)
        context.PrintJson(QJsonObject{{"device", device.ID}, {"cards", count}});
    else
        context.Report(QCoreApplication::translate("kestrovane-cli", "%1 %2 cards of %3 to %4.")
                           .arg(exported.message)
                           .arg(count)
                           .arg(DescribeDevice(device), path));
    return kExitOk;
}

// Both devices are resolved first. The || stops at a bad FROM, so only one selector error is
// printed, and TO is not looked up.
int CopyCards(const CCliContext& context, const std::string& fromName, const std::string& toName)
{
    DeviceRecord from, to;
    int status = kExitOk;
    if (!FindDevice(fromName, from, status) || !FindDevice(toName, to, status))
        return status;
    // Copy takes the two device IDs directly, not owner keys as the other calls do.
    const Result<int> copied = CCardService::Copy(from.ID, to.ID);
    const int count = copied.value;
    if (!copied.Ok())
        return CCliContext::Fail(copied);
    if (context.json)
        context.PrintJson(QJsonObject{{"from", from.ID}, {"to", to.ID}, {"cards", count}});
    else
        context.Report(QCoreApplication::translate("kestrovane-cli", "%1 %2 cards from %3 to %4.")
                           .arg(copied.message)
                           .arg(count)
                           .arg(DescribeDevice(from), DescribeDevice(to)));
    return kExitOk;
}

} // namespace

// require_subcommand(1) makes a bare "cards" a parse error. Each holder is captured by value in
// both lambdas, so it outlives this function. `context` is captured by reference and must live
// until Run has finished.
CLI::App* RegisterCardsCommands(CLI::App& app, CCliContext& context)
{
    CLI::App* cards = app.add_subcommand("cards", "List, add, change, remove, import, export and "
                                                  "copy a device's stored cards");
    cards->require_subcommand(1);

    // first is DEVICE, second is --format. IsMember refuses any other format at parse time.
    auto listed = std::make_shared<std::pair<std::string, std::string>>();
    CLI::App* list = cards->add_subcommand("list", "Print a device's stored cards");
    list->add_option("DEVICE", listed->first, "ID, name, MAC or IP")->required();
    list->add_option("--format", listed->second,
                     "table, csv, json or xml (default table; json "
                     "with --json)")
        ->check(CLI::IsMember({"table", "csv", "json", "xml"}));
    // The parser callback only stores the action; it runs later in CCliContext::Run. A later
    // SetAction would replace this one.
    list->callback([&context, listed] {
        context.SetAction([&context, listed] {
            return ListCards(context, listed->first, FromArg(listed->second));
        });
    });

    auto added = std::make_shared<CardOptions>();
    CLI::App* add = cards->add_subcommand(
        "add", "Store a card for a device (one of the same code is replaced)");
    add->add_option("DEVICE", added->device, "ID, name, MAC or IP")->required();
    add->add_option("NAME", added->name, "The card holder's name")->required();
    add->add_option("CODE", added->code, "The card code")->required();
    added->AddTo(add, false);
    add->callback([&context, added] {
        context.SetAction([&context, added] { return AddCard(context, *added); });
    });

    auto modified = std::make_shared<CardOptions>();
    CLI::App* modify = cards->add_subcommand("modify", "Change a stored card");
    modify->add_option("DEVICE", modified->device, "ID, name, MAC or IP")->required();
    modify->add_option("CODE", modified->code, "The code of the card to change")->required();
    modified->AddTo(modify, true);
    modify->callback([&context, modified] {
        context.SetAction([&context, modified] { return ModifyCard(context, *modified); });
    });

    // The CODE option takes a vector, so every positional after DEVICE is one code.
    auto removed = std::make_shared<std::pair<std::string, std::vector<std::string>>>();
    CLI::App* remove = cards->add_subcommand("remove", "Remove stored cards by code");
    remove->add_option("DEVICE", removed->first, "ID, name, MAC or IP")->required();
    remove->add_option("CODE", removed->second, "Codes of the cards")->required();
    remove->callback([&context, removed] {
        context.SetAction(
            [&context, removed] { return RemoveCards(context, removed->first, removed->second); });
    });

    auto imported = std::make_shared<std::pair<std::string, std::string>>();
    CLI::App* import = cards->add_subcommand(
        "import", "Store the cards of a file (.csv is CSV, else XML) for a device");
    import->add_option("DEVICE", imported->first, "ID, name, MAC or IP")->required();
    import->add_option("FILE", imported->second, "The card-list file")->required();
    import->callback([&context, imported] {
        // The file path is passed on as given; choosing CSV or XML by extension is left to
        // CCardService::Import.
        context.SetAction(
            [&context, imported] { return ImportCards(context, imported->first, imported->second);
});
});

auto exported = std::make_shared<std::pair<std::string, std::string>>();
CLI::App* exportCommand = cards->add_subcommand(
    "export", "Write a device's stored cards to a file (.csv is CSV, else XML)");
exportCommand->add_option("DEVICE", exported->first, "ID, name, MAC or IP")->required();
// The help text says the file is replaced; writing it is left to CCardService::Export.
exportCommand->add_option("FILE", exported->second, "The card-list file; it is replaced")
    ->required();
exportCommand->callback([&context, exported] {
    context.SetAction(
        [&context, exported] { return ExportCards(context, exported->first, exported->second); });
});

auto copied = std::make_shared<std::pair<std::string, std::string>>();
CLI::App* copy = cards->add_subcommand(
    "copy", "Store one device's cards for another (cards of the same code are replaced)");
// FROM and TO use the same selector forms as DEVICE elsewhere.
copy->add_option("FROM", copied->first, "ID, name, MAC or IP")->required();
copy->add_option("TO", copied->second, "ID, name, MAC or IP")->required();
copy->callback([&context, copied] {
    context.SetAction(
        [&context, copied] { return CopyCards(context, copied->first, copied->second); });
});
return cards;
}
