#pragma once
#include <QString>

class CppSQLite3DB;

// Where a device's card pages start, kept in the database beside the cards so
// that a count or a jump to any page costs a few hundred block rows, not a walk
// over every card before it. Each owner's cards, in ID order, are cut into
// blocks of about kBlock cards: a block holds the cards of its owner from its
// StartID up to the next block's StartID. Triggers on RfcardInfo keep the
// blocks right for every writer, this program or another, and roll back with
// the statement that moved the cards. Cost: one block row per kBlock cards
// (about 20 bytes of database per thousand cards, nothing in memory) and a
// few index look-ups per card written.
class CCardPages {
public:
    static constexpr int kBlock = 1008; // 56 pages of 18

    // Creates the blocks and their triggers in a database that lacks them and
    // fills them from the cards already there. Raises CppSQLite3Exception.
    static void Install(CppSQLite3DB& db);

    // The number of cards of a non-empty owner key; -1 when it cannot be read.
    static int Count(const QString& owner);
    // The card ID from which the owner's card at 0-based position `offset`
    // is `skip` cards further on; false when the position lies past the end
    // or the blocks cannot be read.
    static bool Locate(const QString& owner, int offset, int& startId, int& skip);
};
