// Which interfaces an invitation goes out on, from the interfaces a PC has and
// the [Network] Interfaces setting.
#include "Logic/NetInterfaces.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace {

// Builds a NetInterface from a dotted address and a prefix length. The address is stored in host
// byte order through ntohl, so it compares numerically with the netmask. By default the interface
// is up, not loopback, and multicast-capable.
NetInterface If(const char* name, unsigned index, const char* address, int prefix, bool up = true,
                bool loopback = false, bool multicast = true)
{
    NetInterface i;
    i.name = QString::fromLatin1(name);
    i.index = index;
    in_addr a{};
    inet_pton(AF_INET, address, &a);
    i.address = ntohl(a.s_addr);
    // Prefix 0 gets its own branch because shifting a 32-bit value by 32 is undefined in C++. For
    // example, prefix 24 gives ~0 << 8 = 0xFFFFFF00, and prefix 32 gives ~0 << 0 = 0xFFFFFFFF.
    i.netmask = prefix == 0 ? 0 : ~uint32_t(0) << (32 - prefix);
    i.up = up;
    i.loopback = loopback;
    i.multicast = multicast;
    return i;
}

const NetInterface kLo = If("lo", 1, "127.0.0.1", 8, true, true, false);
const NetInterface kLan = If("lan0", 2, "198.51.100.1", 24);
// Same name and index 2 as kLan, so the chooser sees two addresses on one interface, listed after
// kLan's.
const NetInterface kLanSecond = If("lan0", 2, "192.0.2.77", 24); // a second address on the wire
const NetInterface kWifi = If("wlan0", 3, "203.0.113.10", 24);
// The fifth argument is false, so this interface is down.
const NetInterface kDown = If("eth1", 4, "192.0.2.1", 24, false);
// Up but not multicast-capable; the /32 prefix makes its subnet hold only its own address.
const NetInterface kNoMulticast = If("tun0", 5, "192.0.2.200", 32, true, false, false);

// Joins each interface's Text() with ", ", so a case compares the whole chosen list, order
// included, as one string. An empty list gives an empty string.
QString Texts(const std::vector<NetInterface>& list)
{
    QStringList texts;
    for (const NetInterface& i : list)
        texts << i.Text();
    return texts.join(u", ");
}

} // namespace

TEST(InvitationInterfaces, ChosenFromWhatThePcHasAndTheSetting)
{
    // all is what the PC reports. limits is the raw setting text. chosen is the expected Text()
    // list. unknown holds the setting entries that matched nothing, joined with single spaces.
    struct Case {
        const char* what;
        std::vector<NetInterface> all;
        const char* limits;
        const char* chosen;
        const char* unknown;
    };
    const Case cases[] = {
        {"loopback only: the test namespaces", {kLo}, "", "lo 127.0.0.1", ""},
        {"one wired", {kLo, kLan}, "", "lan0 198.51.100.1", ""},
        {"wired and Wi-Fi, each once",
         {kLo, kLan, kWifi},
         "",
         "lan0 198.51.100.1, wlan0 203.0.113.10",
         ""},
        {"a second address on a wire: one copy, the first address",
         {kLo, kLan, kLanSecond},
         "",
         "lan0 198.51.100.1",
         ""},
        {"down", {kLo, kLan, kDown}, "", "lan0 198.51.100.1", ""},
        {"not multicast-capable", {kLo, kLan, kNoMulticast}, "", "lan0 198.51.100.1", ""},
        {"nothing but interfaces that are down: loopback", {kLo, kDown}, "", "lo 127.0.0.1", ""},
        {"nothing at all", {}, "", "", ""},
        {"setting names an interface", {kLo, kLan, kWifi}, "wlan0", "wlan0 203.0.113.10", ""},
        {"setting names a subnet", {kLo, kLan, kWifi}, "198.51.100.0/24", "lan0 198.51.100.1", ""},
        {"a subnet picks that address of the wire",
         {kLo, kLan, kLanSecond},
         "192.0.2.0/24",
         "lan0 192.0.2.77",
         ""},
        {"setting names an address", {kLo, kLan, kWifi}, "203.0.113.10", "wlan0 203.0.113.10", ""},
        {"unknown name ignored, the rest kept",
         {kLo, kLan, kWifi},
         "eth7, lan0",
         "lan0 198.51.100.1",
         "eth7"},
        {"only unknown entries: nothing, not everything",
         {kLo, kLan},
         "eth7,10.1.0.0/16",
         "",
         "eth7 10.1.0.0/16"},
        {"not a subnet",
         {kLo, kLan},
         "198.51.100.0/33 198.51.100.0/+8",
         "",
         "198.51.100.0/33 198.51.100.0/+8"},
        {"named but down: known, not chosen", {kLo, kLan, kDown}, "eth1", "", ""},
        {"loopback when named", {kLo, kLan}, "lo", "lo 127.0.0.1", ""},
        {"named twice: once", {kLo, kLan}, "lan0 198.51.100.0/24", "lan0 198.51.100.1", ""},
    };
    for (const Case& c : cases) {
        const InvitationChoice r =
            ChooseInvitationInterfaces(c.all, SplitInterfaceLimits(QString::fromLatin1(c.limits)));
        EXPECT_EQ(Texts(r.chosen), QString::fromLatin1(c.chosen)) << c.what;
        EXPECT_EQ(r.unknown.join(u' '), QString::fromLatin1(c.unknown)) << c.what;
    }
}

TEST(InvitationInterfaces, ThisNamespaceHasLoopbackOnly)
{
    // Every test runs in a namespace that holds loopback alone: the invitation
    // goes there, naming its address, and the route to a 127.x device is lo.
    const std::vector<NetInterface> all = ListNetInterfaces();
    // An empty limits list means no setting, so the automatic choice applies to whatever this
    // namespace really has.
    const InvitationChoice r = ChooseInvitationInterfaces(all, {});
    ASSERT_EQ(r.chosen.size(), 1u);
    EXPECT_TRUE(r.chosen[0].loopback);
    EXPECT_EQ(r.chosen[0].AddressText(), QStringLiteral("127.0.0.1"));
    // InterfaceTowards names the interface whose route reaches the given address. Any 127.x
    // address goes to lo here, and text that is no address gives an empty name.
    EXPECT_EQ(InterfaceTowards(QStringLiteral("127.0.1.5"), all), r.chosen[0].name);
    EXPECT_EQ(InterfaceTowards(QStringLiteral("not an address"), all), QString());
}
