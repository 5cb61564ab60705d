#pragma once
#include "base/Outcome.h"
#include "store/HistoryLog.h"

#include <map>
#include <vector>

using HistoryLine = CHistoryLog::Line;
using HistoryFilter = CHistoryLog::Filter;
using HistoryCursor = CHistoryLog::Cursor;
using HistoryCheck = CHistoryLog::Check;
using HistoryDifference = CHistoryLog::Difference;

// Reading the history of changes, for the window's History dialog and the
// command line's history command alike.
class CHistory {
public:
    // The lines matching `filter`, newest first, from after `from`, at most
    // `limit`; `from` is moved past the last line read. Failed ("The history
    // cannot be read.") when the store failed.
    static Result<std::vector<HistoryLine>> Read(const HistoryFilter& filter, HistoryCursor& from,
                                                 int limit);
    // Walks the chain from its first entry.
    static HistoryCheck Verify();
    // The names of the stored devices by ID, for the lines' devices.
    static std::map<int, QString> DeviceNames();
};
