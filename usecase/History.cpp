#include "usecase/History.h"

#include "usecase/DeviceSelector.h"

#include <QCoreApplication>

Result<std::vector<HistoryLine>> CHistory::Read(const HistoryFilter& filter, HistoryCursor& from,
                                                int limit)
{
    bool failed = false;
    std::vector<HistoryLine> lines = CHistoryLog::Lines(filter, from, limit, &failed);
    if (failed)
        return Outcome::Failed(
            QCoreApplication::translate("CHistory", "The history cannot be read."));
    return {Outcome::Done(QString()), std::move(lines)};
}

HistoryCheck CHistory::Verify()
{
    return CHistoryLog::Verify();
}

std::map<int, QString> CHistory::DeviceNames()
{
    std::map<int, QString> names;
    const CDeviceSelector stored;
    for (const DeviceRecord& d : stored.Devices())
        names[d.ID] = d.LocalName;
    return names;
}
