#pragma once
#include <QString>
#include <optional>
#include <vector>

// The newest head of each store's history that this user (or service) has
// seen, kept outside the store: a history later cut short or rewritten is
// found against it, as someone who can write the store can also rebuild a
// consistent chain. A store is known by its identity, a value made with it
// (so a copied program directory is still the same store, and another
// store in the same place is not).
struct HistoryHead {
    long long entry = 0;
    QString hash;
    QString source; // where it was found, for people
};

class CHistoryHeads {
public:
    // The file of the kept heads: in the service's state folder when it runs
    // as one ($STATE_DIRECTORY), else in the user's data folder.
    static QString File();
    // The head kept for `store`, if any.
    static std::optional<HistoryHead> Kept(const QString& store);
    // Keeps `entry` and `hash` for `store` unless a newer head is kept; an
    // older one, or another hash at the same entry, never replaces the one
    // kept (verify reports the difference). False when it could not be written.
    static bool Keep(const QString& store, long long entry, const QString& hash);
    // "N:HASH", as `--head` takes it and `history head` prints it.
    static std::optional<HistoryHead> Parse(const QString& text);
};
