/*
 * Lists this PC's IPv4 addresses and picks which of them the multicast invitations go out on.
 * ListNetInterfaces turns getifaddrs into one NetInterface per address. ChooseInvitationInterfaces
 * filters that list either by flags alone or by limit entries, which Names matches against each
 * address, keeping one entry per interface index. InterfaceTowards asks the kernel's routing for
 * the source address toward a host and maps it back onto the same list.
 */
#include "Logic/NetInterfaces.h"

#include <QRegularExpression>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Addresses are kept in host order, so they are turned into network order for inet_ntop here and
// back with ntohl in ParseAddress.
QString DottedQuad(uint32_t address)
{
    in_addr a{};
    a.s_addr = htonl(address);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return QString::fromLatin1(text);
}

bool ParseAddress(const QString& text, uint32_t* address)
{
    in_addr a{};
    if (text.isEmpty() || inet_pton(AF_INET, text.toLatin1().constData(), &a) != 1)
        return false;
    *address = ntohl(a.s_addr);
    return true;
}

// "a.b.c.d/n" as a network and its mask.
bool ParseSubnet(const QString& text, uint32_t* network, uint32_t* mask)
{
    const qsizetype slash = text.indexOf(u'/');
    if (slash < 0)
        return false;
    bool ok = false;
    const int bits = text.mid(slash + 1).toInt(&ok);
    uint32_t address = 0;
    if (!ok || bits < 0 || bits > 32 || text.mid(slash + 1).startsWith(u'+') ||
        !ParseAddress(text.left(slash), &address))
        return false;
    *mask = bits == 0 ? 0 : ~uint32_t(0) << (32 - bits);
    *network = address & *mask;
    return true;
}

// Whether the limit entry names this address of an interface.
bool Names(const QString& entry, const NetInterface& i)
{
    if (entry == i.name)
        return true;
    uint32_t address = 0, network = 0, mask = 0;
    // A text that parses as an address is only compared for equality and is never tried as a
    // subnet.
    if (ParseAddress(entry, &address))
        return address == i.address;
    return ParseSubnet(entry, &network, &mask) && (i.address & mask) == network;
}

// Duplicates are judged by interface index, so the first address listed for an interface is the
// one kept.
void AddOncePerInterface(std::vector<NetInterface>* chosen, const NetInterface& i)
{
    for (const NetInterface& c : *chosen)
        if (c.index == i.index)
            return;
    chosen->push_back(i);
}

} // namespace

QString NetInterface::AddressText() const
{
    return DottedQuad(address);
}

QString NetInterface::Text() const
{
    return name + u' ' + DottedQuad(address);
}

std::vector<NetInterface> ListNetInterfaces()
{
    std::vector<NetInterface> all;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return all;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_name)
            continue;
        NetInterface i;
        i.name = QString::fromLocal8Bit(a->ifa_name);
        i.index = if_nametoindex(a->ifa_name);
        i.address = ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
        if (a->ifa_netmask && a->ifa_netmask->sa_family == AF_INET)
            i.netmask =
                ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr);
        // Up means administratively up and also running, so a link without carrier is not chosen.
        i.up = (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING);
        i.loopback = a->ifa_flags & IFF_LOOPBACK;
        i.multicast = a->ifa_flags & IFF_MULTICAST;
        // A name with no kernel index gives 0 and is left out, because duplicates and the sending
        // interface are keyed on the index.
        if (i.index != 0)
            all.push_back(i);
    }
    freeifaddrs(list);
    return all;
}

QStringList SplitInterfaceLimits(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    return text.split(separators, Qt::SkipEmptyParts);
}

InvitationChoice ChooseInvitationInterfaces(const std::vector<NetInterface>& all,
                                            const QStringList& limits)
{
    InvitationChoice result;
    if (limits.isEmpty()) {
        for (const NetInterface& i : all)
            if (i.up && i.multicast && !i.loopback)
                AddOncePerInterface(&result.chosen, i);
        if (result.chosen.empty())
            for (const NetInterface& i : all)
                if (i.up && i.loopback)
                    AddOncePerInterface(&result.chosen, i);
        return result;
    }
    // An entry that matches an interface which is down, or neither multicast nor loopback, still
    // counts as named, so it is neither chosen nor reported as unknown.
    for (const QString& entry : limits) {
        bool named = false;
        for (const NetInterface& i : all) {
            if (!Names(entry, i))
                continue;
            named = true;
            if (i.up && (i.multicast || i.loopback))
                AddOncePerInterface(&result.chosen, i);
        }
        if (!named)
            result.unknown << entry;
    }
    return result;
}

QString InterfaceTowards(const QString& address, const std::vector<NetInterface>& all)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9); // a datagram socket's connect only picks the route; nothing is sent
    uint32_t target = 0;
    if (!ParseAddress(address, &target))
        return QString();
    to.sin_addr.s_addr = htonl(target);
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return QString();
    sockaddr_in local{};
    socklen_t len = sizeof local;
    // After the connect, getsockname gives the local address the route chose; an unreachable
    // target fails the connect and yields an empty result.
    const bool routed = connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
                        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0;
    ::close(fd);
    if (!routed)
        return QString();
    const uint32_t source = ntohl(local.sin_addr.s_addr);
    for (const NetInterface& i : all)
        if (i.address == source)
            return i.name;
    // A local address that no interface lists itself (127.0.1.5 on loopback).
    for (const NetInterface& i : all)
        if (i.netmask != 0 && (i.address & i.netmask) == (source & i.netmask))
            return i.name;
    return QString();
}
