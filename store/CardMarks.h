#pragma once

class CppSQLite3DB;

// Two things the store keeps beside the devices' card lists, in tables of
// their own so the card table and the card-list files stay as they are:
//
// - CardListChanges: per owner key, how many times its stored cards changed
//   (Changes, counted by triggers on RfcardInfo for every writer) and the
//   count the device last had (Sent: set when the list was sent to or received
//   from it). A device whose Changes is above Sent has changes to send.
// - RfcardEnds: a visitor card's end, "YYYY-MM-DDTHH:MM" in the PC's local
//   time, by card ID. Card IDs are never reused, so a row left behind by a
//   removed card can never attach to another; expiring sweeps them.
//
// Also two indexes for finding a card on every device: on the upper-cased
// code (a look-up), and on the name alone, so a part of a name is sought in
// that index (names and row IDs, about a fifth of the card table) instead of
// the whole table.
class CCardMarks {
public:
    // Creates what is missing. Raises CppSQLite3Exception.
    static void Install(CppSQLite3DB& db);
};
