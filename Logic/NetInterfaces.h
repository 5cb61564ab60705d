#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// One IPv4 address of a network interface, as the kernel lists them.
struct NetInterface {
    QString name;
    unsigned index = 0;
    uint32_t address = 0; // host byte order
    uint32_t netmask = 0; // host byte order
    bool up = false;
    bool loopback = false;
    bool multicast = false;

    // "198.51.100.1"
    QString AddressText() const;
    // "lan0 198.51.100.1"
    QString Text() const;
};

// The interfaces an invitation goes out on, and the entries of a limit that
// named nothing this PC has.
struct InvitationChoice {
    std::vector<NetInterface> chosen;
    QStringList unknown;
};

// Every IPv4 address of every interface, in the kernel's order. Empty when
// they cannot be listed.
std::vector<NetInterface> ListNetInterfaces();

// The limit's entries: names, addresses or subnets (a.b.c.d/n) split at commas
// and blanks.
QStringList SplitInterfaceLimits(const QString& text);

// Where the invitation goes: without limits, every interface that is up,
// multicast-capable and not loopback, once each with its first address, and
// loopback only when there is no such interface. With limits, the interfaces
// that are up and that an entry names (loopback too, when named), by name, by
// one of their addresses or by a subnet that holds one of their addresses (the
// copy then names that address). An entry that names nothing goes to `unknown`.
InvitationChoice ChooseInvitationInterfaces(const std::vector<NetInterface>& all,
                                            const QStringList& limits);

// The interface the kernel would use to reach `address` (dotted quad), from
// the route it takes; empty when none would.
QString InterfaceTowards(const QString& address, const std::vector<NetInterface>& all);
