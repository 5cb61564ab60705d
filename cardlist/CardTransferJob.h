#pragma once
#include "store/CardRecord.h"

#include <QString>
#include <atomic>
#include <string>

// What the import and copy handlers hand to their worker. The handler and the
// worker's thread share it, so the worker may use it until it returns.
struct CardTransferJob {
    std::string FilePath;               // import: the card-list file, UTF-8
    CardRecord* CardList = nullptr;     // copy: the source's cards; the worker releases them
    QString OwnerKey;                   // the receiving device's key, e.g. "12;"
    std::atomic<int>* Status = nullptr; // the progress dialog's status word
    // Set before *Status: 0 done, -1 the import file could not be read or a
    // card could not be stored.
    int Result = 0;
    QString Error; // import: why the file was refused as a whole
};
