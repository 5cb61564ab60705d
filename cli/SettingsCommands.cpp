#include "cli/SettingsCommands.h"

#include "cli/CliContext.h"
#include "transfer/HttpAuthSettings.h"

#include <CLI/CLI.hpp>
#include <QJsonObject>
#include <iostream>
#include <memory>
#include <string>

namespace {

const char* const kModes[3] = {"none", "basic", "digest"};

struct AuthOptions {
    std::string device;
    std::string mode;
    std::string user;
    bool passwordStdin = false;
    CLI::Option* userOption = nullptr;
};

QString ModeName(int mode)
{
    return mode >= 0 && mode <= 2 ? QLatin1String(kModes[mode]) : QString::number(mode);
}

int Auth(const CCliContext& context, const AuthOptions& o)
{
    if (!o.device.empty())
        return CCliContext::Fail(kExitUsage, QStringLiteral("--device: per-device credentials are "
                                                            "not available yet"));
    HttpAuthSettings settings = ReadHttpAuthSettings();
    const bool change = !o.mode.empty() || *o.userOption || o.passwordStdin;
    if (change) {
        if (!o.mode.empty())
            settings.AuthMode =
                int(std::find(std::begin(kModes), std::end(kModes), o.mode) - std::begin(kModes));
        if (*o.userOption)
            settings.User = FromArg(o.user);
        if (o.passwordStdin) {
            std::string line;
            std::getline(std::cin, line);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            settings.Password = FromArg(line);
        }
        // The dialog's fields take no more than the settings keep.
        constexpr int kLongest = HttpAuthSettings::kTextCap - 1;
        if (settings.User.size() > kLongest || settings.Password.size() > kLongest)
            return CCliContext::Fail(kExitUsage, QStringLiteral("user and password take at most "
                                                                "%1 characters")
                                                     .arg(kLongest));
        if (SaveHttpAuthSettings(settings.AuthMode, settings.User, settings.Password) != 0)
            return CCliContext::Fail(
                kExitFailed, QStringLiteral("Saving failed. %1").arg(HttpAuthSettingsPath()));
        context.Report(QStringLiteral("Saving succeed"));
    }
    const QJsonObject shown{{"section", QStringLiteral("HttpAuth")},
                            {"mode", ModeName(settings.AuthMode)},
                            {"user", settings.User},
                            {"password", !settings.Password.isEmpty()}};
    if (context.json)
        context.PrintJson(shown);
    else
        CCliContext::Print(QStringLiteral("[HttpAuth] mode %1, user \"%2\", password %3\n")
                               .arg(ModeName(settings.AuthMode), settings.User,
                                    settings.Password.isEmpty() ? QStringLiteral("not set")
                                                                : QStringLiteral("set")));
    return kExitOk;
}

} // namespace

void RegisterSettingsCommands(CLI::App& app, CCliContext& context)
{
    CLI::App* settings = app.add_subcommand("settings", "Show or change the program's settings");
    settings->require_subcommand(1);

    auto o = std::make_shared<AuthOptions>();
    CLI::App* auth = settings->add_subcommand(
        "auth", "Show or change the credentials of the devices' web interface; without a change "
                "it shows them (never the password)");
    auth->add_option("--device", o->device,
                     "A device whose own section to show or change (ID, name, MAC or IP)");
    auth->add_option("--mode", o->mode, "none, basic or digest")
        ->check(CLI::IsMember({"none", "basic", "digest"}));
    o->userOption = auth->add_option("--user", o->user, "The user name");
    auth->add_flag("--password-stdin", o->passwordStdin,
                   "Read the password from the first line of standard input");
    auth->callback(
        [&context, o] { context.SetAction([&context, o] { return Auth(context, *o); }, false); });
}
