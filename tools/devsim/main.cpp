// kestrovane-devsim: plays devices on the device link, each on its own
// 127.x.y.z address, until it is told to stop (SIGTERM, SIGINT). Its options:
// kestrovane-devsim --help.
//
// --http-delay and --http-rate play a real door phone's slow web server: every
// HTTP answer waits MS milliseconds first, and its body is sent at no more
// than KBPS kilobytes (1024 bytes) per second.
//
// Devices come from the file (one per line, key=value pairs) and/or N devices
// counted up from the first address and MAC with the other options. When every
// device listens it prints "ready N" on standard output; at the end the counts,
// among them the HTTP requests answered and the most that were in hand at once
// over all devices. With --report-requests it also prints a line as each HTTP
// request is taken, so a test can act while a transfer is under way.
#include "DeviceSimulator.h"
#include "base/CommandLine.h"
#include "tools/devsim/web/SimWebServer.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

int Usage(const char* why)
{
    std::fprintf(stderr, "kestrovane-devsim: %s\n(kestrovane-devsim --help lists the options)\n",
                 why);
    return 2;
}

// The options that set a field of every counted device, with the key it has
// in a --config file.
struct FieldOption {
    const char* option;
    const char* key;
    const char* value;
    const char* help;
};
const FieldOption kFieldOptions[] = {
    {"--first-ip", "ip", "ADDRESS", "Address of the first counted device (default 127.0.1.1)"},
    {"--first-mac", "mac", "MAC", "MAC of the first counted device (default 0C1105000001)"},
    {"--firmware", "firmware", "VERSION", "Firmware version reported (default 20.1.2)"},
    {"--type", "type", "TYPE", "Device type reported (default 3)"},
    {"--fault", "fault", "NAME",
     "Misbehaviour on the link: none silent garbage split wrong-root bad-firmware no-read"},
    {"--auth", "auth", "none|basic|digest", "HTTP authentication of the web side"},
    {"--user", "user", "USER", "User the web side accepts"},
    {"--password", "password", "PASSWORD", "Password the web side accepts"},
    {"--cards", "cards", "FILE", "Card-list file served, and where a list sent is stored"},
    {"--http-fault", "http-fault", "NAME",
     "Misbehaviour of the web side: none 400 401 403 404 500 noanswer slow empty malformed huge"},
    {"--http-delay", "http-delay", "MS", "Wait before every HTTP answer, in milliseconds"},
    {"--http-rate", "http-rate", "KBPS", "Cap on the HTTP sending rate, in KiB per second"},
    {"--https-key", "https-key", "PEM",
     "Serve HTTPS with the certificate and key of this file (one PEM file holding both)"},
};

} // namespace

int main(int argc, char** argv)
{
    CLI::App options{"Plays door phones on the device link, each on its own 127.x.y.z address or "
                     "one of the documentation ranges (192.0.2.0/24, 198.51.100.0/24, "
                     "203.0.113.0/24), until SIGTERM or SIGINT. Each device hears the invitation "
                     "only on the interface that holds its address and connects back to the "
                     "address the invitation names. Run it only inside a private network "
                     "namespace.",
                     "kestrovane-devsim"};
    std::vector<SimDeviceConfig> devices;
    SimDeviceConfig first;
    first.ip = QStringLiteral("127.0.1.1");
    first.mac = QStringLiteral("0C1105000001");
    first.firmware = QStringLiteral("20.1.2");
    int count = 0;
    std::string http = "on"; // off: the link alone, for thousands of devices
    bool reportRequests = false;

    options
        .add_option_function<std::string>(
            "--config",
            [&](const std::string& path) {
                const QString error = LoadSimDevices(QString::fromStdString(path), &devices);
                if (!error.isEmpty())
                    throw CLI::ValidationError("--config", error.toStdString());
            },
            "Devices from FILE: one a line, key=value pairs (mac firmware type ip fault auth user "
            "password cards http-fault http-port http-delay http-rate https https-key), # starts a "
            "comment")
        ->option_text("FILE");
    options
        .add_option("--count", count, "Play N devices counted up from the first address and MAC")
        ->option_text("N")
        ->check(CLI::Range(0, 1000000));
    options.add_option("--http", http, "Serve HTTP (default on)")
        ->option_text("on|off")
        ->check(CLI::IsMember({"on", "off"}));
    options.add_flag("--report-requests", reportRequests,
                     "Print \"request ADDRESS PATH N\" as each HTTP request is taken (N: requests "
                     "in hand at that moment over all devices)");
    for (const FieldOption& field : kFieldOptions) {
        options
            .add_option_function<std::string>(
                field.option,
                [&first, field](const std::string& value) {
                    const QString error = SetSimField(&first, QString::fromLatin1(field.key),
                                                      QString::fromStdString(value));
                    if (!error.isEmpty())
                        throw CLI::ValidationError(field.option, error.toStdString());
                },
                field.help)
            ->option_text(field.value);
    }
    options.add_flag_callback(
        "--https", [&first] { SetSimField(&first, QStringLiteral("https"), QStringLiteral("on")); },
        "Serve HTTPS instead of HTTP, on port 443 unless a --config line sets http-port, with a "
        "self-signed key of its own made at start (--https-key: with a given one)");
    if (const auto status = ParseCommandLine(options, argc, argv))
        return *status;
    QCoreApplication app(argc, argv); // application path, QString conversions

    for (const SimDeviceConfig& d : MakeSimDevices(count, first)) {
        if (!IsSimAddress(d.ip))
            return Usage(
                ("--count runs past the allowed addresses at " + d.ip).toLocal8Bit().constData());
        devices.push_back(d);
    }
    if (devices.empty())
        return Usage("no devices: give --count or --config");

    // Signals are taken by sigwait below, so they are blocked before any thread starts.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    CDeviceSimulator simulator(devices);
    const QString error = simulator.Start();
    if (!error.isEmpty())
        return Usage(error.toLocal8Bit().constData());

    // The web side of each device (card lists over HTTP) is started here.
    std::vector<std::unique_ptr<SimWebServer>> web;
    auto inFlight = std::make_shared<SimInFlight>();
    if (reportRequests)
        inFlight->OnStarted([](const std::string& address, const std::string& path, int now) {
            std::printf("request %s %s %d\n", address.c_str(), path.c_str(), now);
            std::fflush(stdout);
        });
    for (const SimDeviceConfig& d : http == "on" ? devices : std::vector<SimDeviceConfig>()) {
        auto server = std::make_unique<SimWebServer>();
        static const SimWebServer::Auth auths[] = {
            SimWebServer::Auth::None, SimWebServer::Auth::Basic, SimWebServer::Auth::Digest};
        server->SetAuth(auths[int(d.authMode)], d.user.toStdString(), d.password.toStdString());
        SimWebServer::Fault fault = SimWebServer::Fault::None;
        if (!d.httpFault.isEmpty() && !SimWebServer::ParseFault(d.httpFault.toStdString(), &fault))
            return Usage("unknown http-fault (none 400 401 403 404 500 noanswer slow empty "
                         "malformed huge half stall notxml)");
        server->SetFault(fault);
        server->SetHttpDelayMs(d.httpDelayMs);
        server->SetHttpRateKbps(d.httpRateKbps);
        server->AddInFlight(inFlight);
        if (!d.cardListFile.isEmpty()) {
            server->SeedFromFile(d.cardListFile.toStdString());
            server->SetStoreFile(d.cardListFile.toStdString());
        }
        int port = d.httpPort;
        if (d.https) {
            if (!server->UseTls(d.httpsKeyFile.toStdString()))
                return Usage(
                    ("no certificate and key in " + d.httpsKeyFile).toLocal8Bit().constData());
            if (port == 80)
                port = 443;
        }
        if (!server->Start(d.ip.toStdString(), port))
            return Usage(("cannot serve HTTP on " + d.ip + ":" + QString::number(port))
                             .toLocal8Bit()
                             .constData());
        web.push_back(std::move(server));
    }

    std::printf("ready %zu\n", devices.size());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stop, &signal);
    web.clear();
    simulator.Stop();
    std::printf("invitations %llu connections %llu requests %llu reports %llu failures %llu\n",
                static_cast<unsigned long long>(simulator.Invitations()),
                static_cast<unsigned long long>(simulator.Connections()),
                static_cast<unsigned long long>(simulator.Requests()),
                static_cast<unsigned long long>(simulator.Reports()),
                static_cast<unsigned long long>(simulator.ConnectFailures()));
    std::printf("http-requests %d most-at-once %d\n", inFlight->Total(), inFlight->Most());
    return 0;
}
