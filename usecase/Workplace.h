#pragma once
#include "base/Outcome.h"
#include "store/StoreCopy.h"

#include <QString>

// What a front end works on: the program directory and the store in it (or
// the server its settings name), opened at start and closed at the end; and
// the copy of one store onto another.
class CWorkplace {
public:
    // Finds the program directory (`requested`, else the usual places; made
    // on first use) and moves the passwords its settings file still holds to
    // the keyring. Why it cannot be used, or empty.
    static QString UseProgramDir(const QString& requested);

    // Opens the store: `url` when not empty ("sqlite" or a server's URL),
    // else the one the settings file names, else the database file. Why it
    // cannot be had, or empty.
    static QString OpenStore(const QString& url);
    static void CloseStore();

    // Copies every device and card with what belongs to them between the store
    // in use and the one at `otherUrl` (onto it when `toOther`), in one
    // transaction; a target that holds anything is refused unless `replace`.
    // The value: each table's rows and digests on either side, also when it
    // failed.
    static Result<StoreCopyReport> CopyStore(const QString& otherUrl, bool toOther, bool replace);
};
