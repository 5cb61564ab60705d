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
// Also an index on the upper-cased code, for site-wide look-ups by code.
class CCardMarks {
public:
    // Creates what is missing. Raises CppSQLite3Exception.
    static void Install(CppSQLite3DB& db);
};
