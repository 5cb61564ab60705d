#pragma once

// The schema of each store is one ordered list of numbered steps, run by the
// store's opener: the database file's in store/FileSchema.cpp, the server's in
// store/PgStore.cpp (SchemaSteps). A store records each step it has had as a
// row of its table StoreSchema (Version); the opener runs, in the list's
// order, each step the store lacks, in the same transaction as its record
// (the file's steps one transaction each, a server's all in one).
// A store that records a step this program does not know was written by a
// later program and is refused.
//
// How the numbers are given (a number is never reused nor given another
// meaning, and one number makes the same change on both stores):
//     0 -   5  the file before it recorded its steps: 0 is store/schema.sql
//              as shipped, 1 to 5 what earlier programs added to it on
//              opening; recognised once by what the file holds.
//     1 -   3  the server before: the versions it recorded (1 its tables,
//              2 the history, 3 the card pages' blocks).
//     6 -  99  the devices and cards, their marks and pages.
//   100 - 199  the history of changes.
//   200 - 299  people and groups.
//   300 - 399  agents.
// A step may rely on the lower steps of its own range and on those of 6 - 99
// that existed when it was written: steps of several ranges may reach a store
// in any order between the ranges.
namespace SchemaStep {
// The folded texts that searches compare (store/FoldedText.h).
constexpr int kFoldedText = 6;
// On the file, the card's trigger that clears a folded name changed without
// it is part of the card's version trigger: an update runs one trigger
// program less. A server tests a trigger's condition before it calls the
// trigger's function, so there it changes nothing and is only recorded.
constexpr int kUnfoldInRowVersion = 7;
// The history records visitor cards' ends and devices' HTTPS marks and pins
// (on the file the connection's own triggers do), and starts with one entry
// of the rows stored before it covered them.
constexpr int kHistoryEndsAndPins = 100;
// Changes made by other clients are recorded too: on a server by triggers
// that write their own entries, on the file by triggers that note the rows
// changed for the program to record (store/HistoryLog.h).
constexpr int kHistoryOutside = 101;
// The store's identity, a value made with it, by which the newest head of
// its history is kept outside it (store/HistoryHeads.h).
constexpr int kStoreIdentity = 102;
// People, their codes, access groups and the cards the plan placed (store/PeopleStore.h).
constexpr int kPeople = 200;
// The site agents, the devices each heard last and the pushes they do
// (store/AgentStore.h).
constexpr int kAgents = 300;
} // namespace SchemaStep
