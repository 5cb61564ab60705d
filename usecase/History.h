#pragma once
#include "base/Outcome.h"
#include "store/HistoryLog.h"

#include <QJsonObject>
#include <map>
#include <optional>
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
    // Walks the chain from its first entry and compares the stored rows with
    // it, holding it to every head known of this store: the one kept in the
    // user's data folder, those the watch reports in Reports/ carry, and
    // `given`. A whole history's head is kept as the newest seen.
    static HistoryCheck Verify(const std::optional<HistoryHead>& given = std::nullopt);
    // The history's newest entry now (entry 0: none), kept as the newest seen.
    static HistoryHead Head();
    // "N:HASH", as `history head` prints a head; nothing when it is none.
    static std::optional<HistoryHead> ParseHead(const QString& text)
    {
        return CHistoryHeads::Parse(text);
    }
    // The store's identity and its head, as a watch report carries them.
    static QJsonObject HeadJson();
    // The names of the stored devices by ID, for the lines' devices.
    static std::map<int, QString> DeviceNames();
};
