#pragma once
#include <QString>

// What a whole-store copy did, table by table: rows on each side after the
// copy and a SHA-256 digest of every row of each side in ID order.
struct StoreCopyReport {
    struct Table {
        explicit Table(const QString& table) : name(table) {}
        QString name;
        int sourceRows = 0;
        int targetRows = 0;
        QString sourceDigest;
        QString targetDigest;
        bool Same() const { return sourceRows == targetRows && sourceDigest == targetDigest; }
    };
    Table devices{QStringLiteral("Devices")};
    Table cards{QStringLiteral("RfcardInfo")};
    // Beside them: HTTPS marks and pins, visitor cards' ends, list change counts.
    Table https{QStringLiteral("DeviceHttps")};
    Table ends{QStringLiteral("RfcardEnds")};
    Table changes{QStringLiteral("CardListChanges")};
};

// Copies every device and card, with their IDs and the highest ID ever given,
// and what belongs to them in the tables beside (StoreCopyReport),
// between the open store (Store()) and the one at `otherUrl`: into it when
// `toOther`, else from it into the open store. One of the two is the program
// directory's database file ("sqlite"), the other a server, or both servers.
// A target holding any device or card is refused unless `replace`, which
// empties it first; one holding any history is refused (a history is never
// removed). The source's history goes across as it is, and the copy is one
// entry after it. The target changes in one transaction: all or nothing.
// Afterwards both sides are read back and digested into `report`. Returns an
// empty text, or what failed (the report then tells what was read).
QString CopyStore(const QString& otherUrl, bool toOther, bool replace, StoreCopyReport& report);
