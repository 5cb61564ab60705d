/*
 * Tightens the creation mask, and reports once per path per process any of a fixed set of program
 * files whose mode has group or other bits.
 */
#include "base/PrivateFiles.h"

#include "base/Log.h"

#include <QFile>
#include <QSet>
#include <mutex>
#include <sys/stat.h>

void KeepNewFilesPrivate()
{
    ::umask(077);
}

QStringList ReportWideFileModes(const QString& programDir)
{
    static std::mutex lock;
    static QSet<QString> reported;
    QStringList named;
    for (const char* relative :
         {"", "/DB/Kestrovane.db", "/DB/Kestrovane.db-wal", "/DB/Kestrovane.db-shm",
          "/DB/Kestrovane.db-journal", "/config/Setting.ini"}) {
        const QString path = programDir + QLatin1String(relative);
        struct stat st {};
        // Missing files and those without group or other bits are skipped; mode 0640 has 040 set,
        // so it is named and shown as "0640".
        if (::stat(QFile::encodeName(path).constData(), &st) != 0 || (st.st_mode & 077) == 0)
            continue;
        std::lock_guard guard(lock);
        if (reported.contains(path))
            continue;
        reported.insert(path);
        named << path;
        LogError(QStringLiteral("%s: %s may be read by others (mode %s); left as it is"),
                 "ReportWideFileModes", path,
                 QStringLiteral("%1").arg(st.st_mode & 0777, 4, 8, QLatin1Char('0')));
    }
    return named;
}
