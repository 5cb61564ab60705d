/*
 * Builds the simulator's device list, either from a text file of one device per line in key=value
 * pairs or by counting up from a first device. SetSimField applies and checks each key, and fault
 * and auth names go through small name tables matched exactly. LoadSimDevices stops at the first
 * bad line with a message naming the file and line, leaving devices read so far in the output
 * vector. IsSimAddress confines addresses to loopback and documentation ranges. MakeSimDevices
 * steps both IP and MAC by one per device.
 */
#include "SimDeviceConfig.h"

#include <QFile>
#include <QRegularExpression>
#include <arpa/inet.h>

namespace {

// Converts dotted text to a host-order number so callers can compare and step it arithmetically;
// inet_pton returns 1 only for a valid address.
bool ToIPv4(const QString& text, uint32_t* value)
{
    in_addr a{};
    if (inet_pton(AF_INET, text.toLatin1().constData(), &a) != 1)
        return false;
    *value = ntohl(a.s_addr);
    return true;
}

// Pairs a name with an enum value stored as int, so one Lookup serves both tables.
struct Named {
    const char* name;
    int value;
};

const Named kFaults[] = {
    {"none", int(SimFault::None)},
    {"silent", int(SimFault::Silent)},
    {"garbage", int(SimFault::Garbage)},
    {"split", int(SimFault::Split)},
    {"wrong-root", int(SimFault::WrongRoot)},
    {"bad-firmware", int(SimFault::BadFirmware)},
    {"no-read", int(SimFault::NoRead)},
};

const Named kAuthModes[] = {
    {"none", int(SimAuthMode::None)},
    {"basic", int(SimAuthMode::Basic)},
    {"digest", int(SimAuthMode::Digest)},
};

// Linear, case-sensitive exact match. An unknown name leaves *value untouched and returns false.
template <size_t N> bool Lookup(const Named (&table)[N], const QString& name, int* value)
{
    for (const Named& n : table) {
        if (name == QLatin1String(n.name)) {
            *value = n.value;
            return true;
        }
    }
    return false;
}

} // namespace

bool ParseSimFault(const QString& name, SimFault* fault)
{
    int v = 0;
    if (!Lookup(kFaults, name, &v))
        return false;
    *fault = SimFault(v);
    return true;
}

bool ParseSimAuthMode(const QString& name, SimAuthMode* mode)
{
    int v = 0;
    if (!Lookup(kAuthModes, name, &v))
        return false;
    *mode = SimAuthMode(v);
    return true;
}

// Applies one key, returning empty on success and a message otherwise. mac, firmware, type, user,
// password, cards and http-fault are stored as given, and a repeated key keeps its last value.
QString SetSimField(SimDeviceConfig* d, const QString& key, const QString& value)
{
    if (key == u"mac")
        d->mac = value;
    else if (key == u"firmware")
        d->firmware = value;
    else if (key == u"type")
        d->type = value;
    else if (key == u"ip") {
        if (!IsSimAddress(value))
            return QStringLiteral("ip must be a 127.x.y.z address or one of the documentation "
                                  "ranges 192.0.2.0/24, 198.51.100.0/24, 203.0.113.0/24: ") +
                   value;
        d->ip = value;
    } else if (key == u"fault") {
        if (!ParseSimFault(value, &d->fault))
            return QStringLiteral("unknown fault: ") + value;
    } else if (key == u"auth") {
        if (!ParseSimAuthMode(value, &d->authMode))
            return QStringLiteral("unknown auth mode: ") + value;
    } else if (key == u"user")
        d->user = value;
    else if (key == u"password")
        d->password = value;
    else if (key == u"cards")
        d->cardListFile = value;
    else if (key == u"http-fault")
        d->httpFault = value;
    else if (key == u"http-port") {
        bool ok = false;
        d->httpPort = value.toInt(&ok);
        if (!ok || d->httpPort <= 0 || d->httpPort > 65535)
            return QStringLiteral("bad http-port: ") + value;
    } else if (key == u"https") {
        if (value != u"on" && value != u"off")
            return QStringLiteral("https is on or off: ") + value;
        // https-key turns https on, and keys apply left to right, so a later https=off on the same
        // line turns it back off.
        d->https = value == u"on";
    } else if (key == u"https-key") {
        d->https = true;
        d->httpsKeyFile = value;
    } else if (key == u"http-delay" || key == u"http-rate") {
        bool ok = false;
        const int number = value.toInt(&ok);
        if (!ok || number < 0)
            return QStringLiteral("bad %1: %2").arg(key, value);
        (key == u"http-delay" ? d->httpDelayMs : d->httpRateKbps) = number;
    } else
        return QStringLiteral("unknown key: ") + key;
    return QString();
}

QString LoadSimDevices(const QString& path, std::vector<SimDeviceConfig>* devices)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringLiteral("cannot read ") + path;
    // Counts every physical line, blank and comment ones included, so messages point at the file's
    // own line numbers.
    int number = 0;
    while (!file.atEnd()) {
        ++number;
        QString line = QString::fromUtf8(file.readLine());
        // Everything from the first # is a comment. Without one, indexOf gives -1 and left(-1)
        // keeps the whole line.
        line = line.left(line.indexOf(u'#')).trimmed();
        if (line.isEmpty())
            continue;
        SimDeviceConfig device;
        // Pairs are split on any run of whitespace; the line was trimmed, so no empty piece
        // appears at either end.
        for (const QString& pair : line.split(QRegularExpression(QStringLiteral("\\s+")))) {
            const int eq = pair.indexOf(u'=');
            // eq <= 0 rejects both a pair without '=' and one starting with it (an empty key). The
            // value may be empty and keeps any further '='.
            const QString error = eq <= 0 ? QStringLiteral("expected key=value: ") + pair
                                          : SetSimField(&device, pair.left(eq), pair.mid(eq + 1));
            if (!error.isEmpty())
                return QStringLiteral("%1:%2: %3").arg(path).arg(number).arg(error);
        }
        // Checked after all pairs, so the order of keys on a line doesn't matter.
        if (device.ip.isEmpty() || device.mac.isEmpty())
            return QStringLiteral("%1:%2: a device needs ip and mac").arg(path).arg(number);
        devices->push_back(device);
    }
    return QString();
}

bool IsSimAddress(const QString& ip)
{
    uint32_t a = 0;
    if (!ToIPv4(ip, &a))
        return false;
    // 127.0.0.0/8, or a documentation network (RFC 5737): never a real host.
    return (a >> 24) == 127 || (a >> 8) == 0xC00002 || (a >> 8) == 0xC63364 || (a >> 8) == 0xCB0071;
}

QString NextIPv4(const QString& ip)
{
    uint32_t a = 0;
    ToIPv4(ip, &a);
    do
        ++a;
    while ((a & 0xFF) == 0 || (a & 0xFF) == 0xFF);
    return QStringLiteral("%1.%2.%3.%4")
        .arg(a >> 24)
        .arg((a >> 16) & 0xFF)
        .arg((a >> 8) & 0xFF)
        .arg(a & 0xFF);
}

QString NextMac(const QString& mac)
{
    bool ok = false;
    // Colons are removed before parsing as hex, so separated and bare forms step alike. The result
    // is masked to 48 bits, so FFFFFFFFFFFF wraps to 000000000000, and is printed as twelve
    // upper-case digits without separators.
    const qulonglong value = QString(mac).remove(u':').toULongLong(&ok, 16);
    return QStringLiteral("%1").arg((value + 1) & 0xFFFFFFFFFFFFull, 12, 16, QChar(u'0')).toUpper();
}

std::vector<SimDeviceConfig> MakeSimDevices(int count, const SimDeviceConfig& first)
{
    std::vector<SimDeviceConfig> devices;
    SimDeviceConfig d = first;
    for (int i = 0; i < count; ++i) {
        devices.push_back(d);
        d.ip = NextIPv4(d.ip);
        d.mac = NextMac(d.mac);
    }
    return devices;
}
