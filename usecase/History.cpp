/*
 * Backs CHistory with the store's history log: it reads pages of lines, checks the chain against
 * every known head and reports the newest head. Heads come from three sources. These are the watch
 * report files under the program's Reports directory, the head kept by CHistoryHeads and one the
 * caller gives. A check that finds the history whole stores the head it saw through
 * CHistoryHeads::Keep, and each call of Head does the same.
 */
#include "usecase/History.h"

#include "usecase/DeviceSelector.h"

#include "base/ProgramDir.h"
#include "store/StoreBackend.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace {

// The heads the watch reports of the program directory carry for `store`.
std::vector<HistoryHead> ReportedHeads(const QString& store)
{
    std::vector<HistoryHead> heads;
    const QDir reports(MakeProgramPath(QStringLiteral("Reports")));
    for (const QString& name :
         reports.entryList({QStringLiteral("watch-*.json")}, QDir::Files, QDir::Name)) {
        QFile file(reports.filePath(name));
        // Files that cannot be opened and files over 64 MiB are skipped. A file whose JSON has no
        // history object reads as an empty head, and the next test drops it.
        if (!file.open(QIODevice::ReadOnly) || file.size() > (64 << 20))
            continue;
        const QJsonObject head =
            QJsonDocument::fromJson(file.readAll()).object().value("history").toObject();
        // Only heads of this store with a positive entry are taken, since entry 0 stands for a
        // history with no entry.
        if (head.value("store").toString() != store || head.value("entry").toInteger() <= 0)
            continue;
        heads.push_back(HistoryHead{head.value("entry").toInteger(), head.value("hash").toString(),
                                    QStringLiteral("the watch report %1").arg(file.fileName())});
    }
    return heads;
}

} // namespace

Result<std::vector<HistoryLine>> CHistory::Read(const HistoryFilter& filter, HistoryCursor& from,
                                                int limit)
{
    bool failed = false;
    // Lines moves `from` itself and reports an error only through `failed`; on an error the lines
    // read are dropped.
    std::vector<HistoryLine> lines = CHistoryLog::Lines(filter, from, limit, &failed);
    if (failed)
        return Outcome::Failed(
            QCoreApplication::translate("CHistory", "The history cannot be read."));
    return {Outcome::Done(QString()), std::move(lines)};
}

HistoryCheck CHistory::Verify(const std::optional<HistoryHead>& given)
{
    const QString store = CHistoryLog::StoreIdentity(Store());
    std::vector<HistoryHead> heads = ReportedHeads(store);
    if (const std::optional<HistoryHead> kept = CHistoryHeads::Kept(store))
        heads.push_back(*kept);
    if (given) {
        heads.push_back(*given);
        // The given head's source is the --head option text it came from, so the check can name it
        // next to the file and kept heads.
        heads.back().source = QStringLiteral("--head %1:%2").arg(given->entry).arg(given->hash);
    }
    const HistoryCheck check = CHistoryLog::Verify(heads);
    // A history that fails the check leaves the kept head where it was; only a whole one moves it
    // forward.
    if (check.whole)
        CHistoryHeads::Keep(store, check.entries, check.head);
    return check;
}

HistoryHead CHistory::Head()
{
    const HistoryHead head = CHistoryLog::NewestHead(Store());
    CHistoryHeads::Keep(CHistoryLog::StoreIdentity(Store()), head.entry, head.hash);
    return head;
}

QJsonObject CHistory::HeadJson()
{
    const HistoryHead head = Head();
    return QJsonObject{
        {"store", CHistoryLog::StoreIdentity(Store())}, {"entry", head.entry}, {"hash", head.hash}};
}

std::map<int, QString> CHistory::DeviceNames()
{
    std::map<int, QString> names;
    const CDeviceSelector stored;
    for (const DeviceRecord& d : stored.Devices())
        names[d.ID] = d.LocalName;
    return names;
}
