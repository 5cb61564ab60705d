/*
 * Registers the "settings auth" subcommand, which shows or changes the credentials for the
 * devices' web interface. It works on either the shared section or a device's own section keyed by
 * its MAC. Parsing fills a shared AuthOptions, and the callback only hands Auth to the context as
 * its action. Auth picks the section and settings to read, then applies and saves any requested
 * change. It finally prints the section, mode, user and whether a password is set, but never the
 * password itself.
 */
#include "cli/SettingsCommands.h"

#include "cli/CliContext.h"
#include "usecase/Credentials.h"
#include "usecase/DeviceSelector.h"

#include <CLI/CLI.hpp>
#include <QCoreApplication>
#include <QJsonObject>
#include <iostream>
#include <memory>
#include <string>

namespace {

// The index in this array is the stored AuthMode: 0 none, 1 basic, 2 digest. ModeName and the
// --mode lookup in Auth both depend on this order.
const char* const kModes[3] = {"none", "basic", "digest"};

// Written by the parser and read by Auth; it is held by shared pointer so it outlives
// RegisterSettingsCommands.
struct AuthOptions {
    std::string device;
    std::string mode;
    std::string user;
    bool passwordStdin = false;
    bool useDefault = false;
    // Lets Auth test whether --user was given at all, since an empty user name is a valid value
    // that o.user alone cannot tell apart.
    CLI::Option* userOption = nullptr;
};

// Out-of-range modes, for example 5, print as the number "5" instead of indexing past kModes.
QString ModeName(int mode)
{
    return mode >= 0 && mode <= 2 ? QLatin1String(kModes[mode]) : QString::number(mode);
}

// Returns the exit status: kExitUsage for bad input, kExitFailed when saving fails, otherwise
// kExitOk.
int Auth(const CCliContext& context, const AuthOptions& o)
{
    DeviceRecord device;
    // Without --device the shared section and its settings are both shown and changed.
    QString section = QStringLiteral("HttpAuth");
    HttpAuthSettings settings = CCredentials::Read();
    if (!o.device.empty()) {
        QString error;
        if (!CDeviceSelector().Find(FromArg(o.device), device, error))
            return CCliContext::Fail(kExitUsage, error);
        // With a device, settings are read for its MAC. The shown section switches to the device's
        // own only when it already has one or a change is asked for, because a change is written
        // there.
        settings = CCredentials::Read(device.MAC);
        if (CCredentials::HasOwn(device.MAC) || !o.mode.empty() || *o.userOption || o.passwordStdin)
            section = CCredentials::Section(device.MAC);
        // An empty section means the MAC cannot name one, so the device cannot take its own
        // credentials.
        if (section.isEmpty())
            return CCliContext::Fail(kExitUsage,
                                     QCoreApplication::translate("kestrovane-cli",
                                                                 "%1 has no MAC of 12 hexadecimal "
                                                                 "digits")
                                         .arg(DescribeDevice(device)));
    }
    if (o.useDefault) {
        if (o.device.empty())
            return CCliContext::Fail(
                kExitUsage,
                QCoreApplication::translate("kestrovane-cli", "--use-default needs --device"));
        if (const Outcome dropped = CCredentials::UseDefault(device.MAC); !dropped.Ok())
            return CCliContext::Fail(kExitFailed,
                                     dropped.message + QLatin1Char(' ') + dropped.detail);
        section = CCredentials::Section();
        settings = CCredentials::Read();
    }
    // Any of --mode, --user or --password-stdin counts as a change; with none of them the current
    // values are only shown.
    const bool change = !o.mode.empty() || *o.userOption || o.passwordStdin;
    if (change) {
        if (!o.mode.empty())
            settings.AuthMode =
                int(std::find(std::begin(kModes), std::end(kModes), o.mode) - std::begin(kModes));
        if (*o.userOption)
            settings.User = FromArg(o.user);
        if (o.passwordStdin) {
            std::string line;
            // Only the first line of standard input is read, so a password cannot contain a
            // newline; a trailing carriage return is dropped.
            std::getline(std::cin, line);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            settings.Password = FromArg(line);
        }
        // The dialog's fields take no more than the settings keep.
        constexpr int kLongest = CCredentials::kLongest;
        // The check runs after merging, so an over-long value already stored also blocks the save.
        if (settings.User.size() > kLongest || settings.Password.size() > kLongest)
            return CCliContext::Fail(kExitUsage,
                                     QCoreApplication::translate("kestrovane-cli",
                                                                 "user and password take at most "
                                                                 "%1 characters")
                                         .arg(kLongest));
        // An empty MAC saves to the shared section, and a device's MAC saves to its own section.
        const Outcome saved =
            CCredentials::Save(o.device.empty() ? QString() : device.MAC, settings.AuthMode,
                               settings.User, settings.Password);
        if (!saved.Ok())
            return CCliContext::Fail(kExitFailed, saved.message + QLatin1Char(' ') + saved.detail);
        context.Report(saved.message);
    }
    // The password is given only as a boolean, so neither JSON nor text output reveals it.
    const QJsonObject shown{{"section", section},
                            {"mode", ModeName(settings.AuthMode)},
                            {"user", settings.User},
                            {"password", !settings.Password.isEmpty()}};
    if (context.json)
        context.PrintJson(shown);
    else
        CCliContext::Print(QCoreApplication::translate("kestrovane-cli",
                                                       "[%1] mode %2, user \"%3\", password %4\n")
                               .arg(section, ModeName(settings.AuthMode), settings.User,
                                    settings.Password.isEmpty()
                                        ? QCoreApplication::translate("kestrovane-cli", "not set")
                                        : QCoreApplication::translate("kestrovane-cli", "set")));
    return kExitOk;
}

} // namespace

void RegisterSettingsCommands(CLI::App& app, CCliContext& context)
{
    CLI::App* settings = app.add_subcommand("settings", "Show or change the program's settings");
    // Makes "settings" on its own a usage error.
    settings->require_subcommand(1);

    auto o = std::make_shared<AuthOptions>();
    CLI::App* auth = settings->add_subcommand(
        "auth", "Show or change the credentials of the devices' web interface; without a change "
                "it shows them (never the password)");
    auth->add_option("--device", o->device,
                     "A device (ID, name, MAC or IP): show the section it uses, or write its own "
                     "section [HttpAuth.<MAC>]");
    auth->add_option("--mode", o->mode, "none, basic or digest")
        ->check(CLI::IsMember({"none", "basic", "digest"}));
    // The option pointer is kept so Auth can ask whether --user appeared.
    o->userOption = auth->add_option("--user", o->user, "The user name");
    auth->add_flag("--password-stdin", o->passwordStdin,
                   "Read the password from the first line of standard input");
    // The callback runs no work itself; it sets Auth as the context's action with the shared
    // options.
    auth->callback(
        [&context, o] { context.SetAction([&context, o] { return Auth(context, *o); }); });
}
