#include "store/ProgramLayout.h"

#include "base/Log.h"
#include "base/ProgramDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

QString CreateDatabaseFromSchema(const QString& dbPath, const QString& schemaPath)
{
    QFile schema(schemaPath);
    if (!schema.open(QIODevice::ReadOnly))
        return QCoreApplication::translate("ProgramLayout", "cannot read %1").arg(schemaPath);
    const QByteArray sql = schema.readAll();

    // Build beside the target and move into place, so a half-made file never stays.
    const QString temp = dbPath + QStringLiteral(".new");
    QFile::remove(temp);
    sqlite3* db = nullptr;
    QString error;
    if (sqlite3_open(QFile::encodeName(temp).constData(), &db) != SQLITE_OK) {
        error = QString::fromUtf8(sqlite3_errmsg(db));
    } else {
        char* message = nullptr;
        if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &message) != SQLITE_OK)
            error = QString::fromUtf8(message ? message : "schema failed");
        sqlite3_free(message);
    }
    sqlite3_close(db);
    // Card codes: the owner's alone, whatever the caller's file-creation mask.
    if (error.isEmpty() && ::chmod(QFile::encodeName(temp).constData(), 0600) != 0)
        error = QCoreApplication::translate("ProgramLayout", "cannot make %1 private").arg(dbPath);
    if (error.isEmpty() && !QFile::rename(temp, dbPath))
        error = QCoreApplication::translate("ProgramLayout", "cannot create %1").arg(dbPath);
    if (!error.isEmpty())
        QFile::remove(temp);
    return error;
}

QString LayoutProgramDir(const QString& dir, const QString& schemaPath, const QString& picturesDir)
{
    QDir root(dir);
    for (const char* sub :
         {"DB", "config", "Devices/UpdateTo", "Devices/UpdateFrom", "Resources/UI"})
        if (!root.mkpath(QString::fromLatin1(sub)))
            return QCoreApplication::translate("ProgramLayout", "cannot create %1")
                .arg(root.filePath(QString::fromLatin1(sub)));
    const QString db = root.filePath(QStringLiteral("DB/Kestrovane.db"));
    if (!QFileInfo::exists(db)) {
        const QString error = CreateDatabaseFromSchema(db, schemaPath);
        if (!error.isEmpty())
            return error;
    }
    if (!picturesDir.isEmpty()) {
        QDirIterator it(picturesDir, {QStringLiteral("*.png"), QStringLiteral("*.ico")},
                        QDir::Files);
        while (it.hasNext()) {
            const QString from = it.next();
            const QString to = root.filePath(QStringLiteral("Resources/UI/") + it.fileName());
            const QFileInfo src(from), dst(to);
            if (dst.exists() && dst.lastModified() >= src.lastModified() &&
                dst.size() == src.size())
                continue;
            QFile::remove(to);
            if (!QFile::copy(from, to))
                return QCoreApplication::translate("ProgramLayout", "cannot copy %1").arg(from);
        }
    }
    return QString();
}

namespace {

bool HoldsDatabaseDir(const QString& dir)
{
    return QFileInfo(dir + QStringLiteral("/DB")).isDir();
}

QString Unusable(const QString& dir, const QString& why)
{
    return QCoreApplication::translate("ProgramLayout", "Cannot use the program folder %1: %2.")
        .arg(dir, why);
}

// Why the folder cannot be laid out from `shared`, or empty when it can.
QString MissingSharedFiles(const QString& dir, const QString& shared)
{
    const QString schema = shared + QStringLiteral("/schema.sql");
    if (QFileInfo(schema).isFile())
        return QString();
    return Unusable(dir, QCoreApplication::translate("ProgramLayout",
                                                     "the program's shared files are missing (%1)")
                             .arg(schema));
}

// Lays the folder out under a temporary name beside it and renames it into place;
// rename(2) also replaces an empty folder of that name.
QString MakeProgramFolder(const QString& dir)
{
    const QString shared = SharedDataDir();
    if (const QString missing = MissingSharedFiles(dir, shared); !missing.isEmpty())
        return missing;
    const QFileInfo target(dir);
    const QString parent = target.absolutePath();
    if (!QDir().mkpath(parent))
        return Unusable(
            dir, QCoreApplication::translate("ProgramLayout", "%1 cannot be made").arg(parent));

    QByteArray staging = QFile::encodeName(parent + QStringLiteral("/.") + target.fileName() +
                                           QStringLiteral(".new-XXXXXX"));
    if (!mkdtemp(staging.data()))
        return Unusable(dir, SystemErrorText(errno));
    const QString stagingDir = QFile::decodeName(staging);
    QString error = LayoutProgramDir(stagingDir, shared + QStringLiteral("/schema.sql"),
                                     shared + QStringLiteral("/Resources/UI"));
    if (error.isEmpty() &&
        std::rename(staging.constData(), QFile::encodeName(dir).constData()) != 0) {
        const int why = errno;
        // Another copy of the program (the window and the command line) may have made it meanwhile.
        if (!HoldsDatabaseDir(dir))
            error = SystemErrorText(why);
        QDir(stagingDir).removeRecursively();
        return error.isEmpty() ? QString() : Unusable(dir, error);
    }
    if (!error.isEmpty()) {
        QDir(stagingDir).removeRecursively();
        return Unusable(dir, error);
    }
    return QString();
}

// Whether the folder holds nothing, or nothing but a config folder: settings
// prepared before the program first ran in it (a service's directory).
bool HoldsAtMostSettings(const QString& dir)
{
    const QStringList entries =
        QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    return entries.isEmpty() || (entries == QStringList{QStringLiteral("config")} &&
                                 QFileInfo(dir + QStringLiteral("/config")).isDir());
}

// Lays a folder that exists out in place, since its parent may be one this
// user cannot write (/var/lib for a service's state directory): made whole in
// a staging folder inside it, then each part moved up, the DB folder last, so
// a folder with DB is always whole. A config folder already there keeps what
// it holds.
QString LayOutInPlace(const QString& dir)
{
    const QString shared = SharedDataDir();
    if (const QString missing = MissingSharedFiles(dir, shared); !missing.isEmpty())
        return missing;
    QByteArray staging = QFile::encodeName(dir + QStringLiteral("/.layout-XXXXXX"));
    if (!mkdtemp(staging.data()))
        return Unusable(dir, SystemErrorText(errno));
    const QString stagingDir = QFile::decodeName(staging);
    QString error = LayoutProgramDir(stagingDir, shared + QStringLiteral("/schema.sql"),
                                     shared + QStringLiteral("/Resources/UI"));
    QStringList parts = QDir(stagingDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    parts.removeAll(QStringLiteral("DB"));
    parts << QStringLiteral("DB");
    for (const QString& part : std::as_const(parts)) {
        const QString to = dir + QLatin1Char('/') + part;
        if (!error.isEmpty() || (part == QStringLiteral("config") && QFileInfo(to).isDir()))
            continue;
        if (std::rename(QFile::encodeName(stagingDir + QLatin1Char('/') + part).constData(),
                        QFile::encodeName(to).constData()) != 0)
            error = SystemErrorText(errno);
    }
    QDir(stagingDir).removeRecursively();
    // Another copy of the program (the window and the command line) may have made it meanwhile.
    if (!error.isEmpty() && !HoldsDatabaseDir(dir))
        return Unusable(dir, error);
    ::chmod(QFile::encodeName(dir).constData(), 0700);
    return QString();
}

} // namespace

QString SharedDataDir()
{
    return QDir::cleanPath(GetExecutableDir() + QStringLiteral("/../share/kestrovane"));
}

QString UserProgramDir()
{
    // Relative values are to be ignored, as the XDG base directory rules say.
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(data + QStringLiteral("/Kestrovane"));
}

QString ResolveProgramDir(const QString& requested)
{
    QString dir;
    if (!requested.isEmpty()) {
        dir = QDir::cleanPath(QDir(requested).absolutePath());
    } else if (HoldsDatabaseDir(GetExecutableDir())) {
        SetProgramDir(GetExecutableDir());
        return QString();
    } else {
        dir = UserProgramDir();
    }

    if (!HoldsDatabaseDir(dir)) {
        const QFileInfo info(dir);
        if (info.exists() && !(info.isDir() && HoldsAtMostSettings(dir)))
            return Unusable(dir, QCoreApplication::translate(
                                     "ProgramLayout", "it is not empty and holds no DB folder"));
        const QString error = info.exists() ? LayOutInPlace(dir) : MakeProgramFolder(dir);
        if (!error.isEmpty())
            return error;
    }
    if (access(QFile::encodeName(dir + QStringLiteral("/DB")).constData(), W_OK) != 0)
        return Unusable(dir, SystemErrorText(errno));
    SetProgramDir(dir);
    return QString();
}
