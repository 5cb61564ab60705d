/*
 * Keeps the nightly watch's reports in the program's Reports directory and reads the newest back.
 * SaveWatchReport stamps a report with its time, summary line and differing count, then writes it
 * whole under a name made from that time. LatestWatchReport finds the newest by file name, and
 * WatchNotice turns it into the start-up message.
 */
#include "fleet/WatchReport.h"

#include "base/ProgramDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

QString WatchReportsDir()
{
    return MakeProgramPath(QStringLiteral("Reports"));
}

QString SaveWatchReport(QJsonObject report, const QString& line, int differing,
                        const QDateTime& when)
{
    const QString dir = WatchReportsDir();
    // mkpath also creates missing parent directories; if that fails, the caller gets an empty
    // path.
    if (!QDir().mkpath(dir))
        return QString();
    report.insert("time", when.toString(Qt::ISODate));
    report.insert("line", line);
    report.insert("differing", differing);
    const QString path =
        dir +
        QStringLiteral("/watch-%1.json").arg(when.toString(QStringLiteral("yyyyMMdd-HHmmss")));
    // QSaveFile replaces the target only on commit, so no reader sees half a report. Two saves
    // within the same second share a name, and the later one replaces the earlier.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(QJsonDocument(report).toJson());
    return file.commit() ? path : QString();
}

QJsonObject LatestWatchReport(QString* path)
{
    // The names sort as their times do.
    const QStringList names =
        QDir(WatchReportsDir())
            .entryList({QStringLiteral("watch-*.json")}, QDir::Files, QDir::Name | QDir::Reversed);
    if (names.isEmpty())
        return {};
    const QString newest = WatchReportsDir() + QLatin1Char('/') + names.first();
    QFile file(newest);
    // An unreadable file gives an empty report, and so does one over 64 MiB. The path is set only
    // after these checks pass.
    if (!file.open(QIODevice::ReadOnly) || file.size() > (64 << 20))
        return {};
    if (path)
        *path = newest;
    // Text that is not JSON, or whose top level is not an object, gives an empty object.
    return QJsonDocument::fromJson(file.readAll()).object();
}

QString WatchNotice()
{
    QString path;
    const QJsonObject report = LatestWatchReport(&path);
    // A missing "differs" key reads as false, so no notice is given.
    if (!report.value("differs").toBool())
        return QString();
    const QDateTime when = QDateTime::fromString(report.value("time").toString(), Qt::ISODate);
    return QCoreApplication::translate("WatchReport",
                                       "The nightly watch of %1 found %2 of %3 devices differing "
                                       "from the store.\nReport: Reports/%4")
        .arg(when.toString(QStringLiteral("yyyy-MM-dd HH:mm")))
        .arg(report.value("differing").toInt())
        .arg(report.value("devices").toArray().size())
        .arg(QFileInfo(path).fileName());
}
