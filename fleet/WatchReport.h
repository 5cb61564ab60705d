#pragma once
#include <QDateTime>
#include <QJsonObject>
#include <QString>

// The nightly watch's reports: one JSON file per run, named by its time,
// Reports/watch-<yyyyMMdd-HHmmss>.json in the program directory. A report
// holds what `diff --json` prints, with "time" (ISO 8601, local), "line"
// (the one-line summary) and "differing" (how many devices differ) added.
QString WatchReportsDir();
// Writes the report for `when` (its "time" and "line" set here); the path,
// or empty when it could not be written.
QString SaveWatchReport(QJsonObject report, const QString& line, int differing,
                        const QDateTime& when);
// The newest report, empty when there is none (or it cannot be read);
// `path` receives its file.
QJsonObject LatestWatchReport(QString* path = nullptr);
// What the window says at start when the newest report found differences:
// when it ran, how many devices differ and which report; empty when it found none.
QString WatchNotice();
