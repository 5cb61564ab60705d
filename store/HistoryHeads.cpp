/*
 * Keeps, in one JSON file outside any store, the newest history head seen for each store identity.
 * The file is an object keyed by identity, and each value holds the entry, the hash and the UTC
 * time it was seen. File chooses the folder and Kept reads one store's head. Keep rewrites the
 * file under an exclusive lock on a side ".lock" file and replaces a head only with a higher
 * entry. Parse reads a head typed as "N:HASH".
 */
#include "store/HistoryHeads.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QJsonObject ReadAll(const QString& path)
{
    QFile file(path);
    // An unreadable file, a file over 16 MiB, or text that is not a JSON object all read as no
    // heads kept.
    if (!file.open(QIODevice::ReadOnly) || file.size() > (16 << 20))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

QString CHistoryHeads::File()
{
    // systemd gives a service's state folders, colon-separated, the first its own.
    const QString state = qEnvironmentVariable("STATE_DIRECTORY").section(QLatin1Char(':'), 0, 0);
    // Only the first folder of the list counts, and only when it is absolute: "/a:/b" gives "/a".
    // An empty or relative value falls back to the user's data folder.
    const QString dir =
        !state.isEmpty() && QDir::isAbsolutePath(state)
            ? state
            : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                  QStringLiteral("/Kestrovane");
    return QDir::cleanPath(dir + QStringLiteral("/history-heads.json"));
}

std::optional<HistoryHead> CHistoryHeads::Kept(const QString& store)
{
    if (store.isEmpty())
        return std::nullopt;
    const QString path = File();
    const QJsonObject head = ReadAll(path).value(store).toObject();
    if (head.isEmpty())
        return std::nullopt;
    return HistoryHead{
        head.value("entry").toInteger(), head.value("hash").toString(),
        QCoreApplication::translate("CHistoryHeads", "the head kept in %1").arg(path)};
}

bool CHistoryHeads::Keep(const QString& store, long long entry, const QString& hash)
{
    // Without an identity or a positive entry there is nothing to keep, and that counts as
    // success.
    if (store.isEmpty() || entry <= 0)
        return true;
    const QString path = File();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // One writer at a time: the window, the command line and the watch may
    // keep heads at once.
    const int lock = ::open(QFile::encodeName(path + QStringLiteral(".lock")).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0)
        return false;
    ::flock(lock, LOCK_EX);
    // The file is read again under the lock, which flock holds until the descriptor is closed
    // below. Heads that another process kept meanwhile are therefore not lost.
    QJsonObject all = ReadAll(path);
    const QJsonObject kept = all.value(store).toObject();
    bool ok = true;
    // Only a strictly higher entry replaces the kept head. If entry 12 is kept and 12 is offered
    // with another hash, the kept head stays 12 with the old hash.
    if (kept.isEmpty() || kept.value("entry").toInteger() < entry) {
        all.insert(
            store,
            QJsonObject{{"entry", entry},
                        {"hash", hash},
                        {"seen", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}});
        // QSaveFile writes beside the file and renames it on commit, so a reader sees either the
        // old file or the new one whole.
        QSaveFile file(path);
        ok = file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(all).toJson()) >= 0 &&
             file.commit();
    }
    ::close(lock);
    return ok;
}

std::optional<HistoryHead> CHistoryHeads::Parse(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral("^\\s*(\\d{1,18})\\s*:\\s*([0-9a-fA-F]{64})\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return HistoryHead{m.captured(1).toLongLong(), m.captured(2).toLower(), QString()};
}
