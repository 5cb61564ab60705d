/*
 * Caches the program directory under a lock: it comes from the executable's link on first use,
 * unless SetProgramDir set it first.
 */
#include "base/ProgramDir.h"

#include <QFileInfo>
#include <mutex>

namespace {
std::mutex g_lock;
QString g_dir;
} // namespace

QString GetExecutableDir()
{
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

QString GetProgramDir()
{
    std::lock_guard guard(g_lock);
    if (g_dir.isEmpty())
        g_dir = GetExecutableDir();
    return g_dir;
}

QString MakeProgramPath(const QString& relative)
{
    QString rel = relative;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Leading slashes are stripped so no doubled separator appears; "/DB/x" gives the directory +
    // "/DB/x".
    while (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    return GetProgramDir() + QLatin1Char('/') + rel;
}

void SetProgramDir(const QString& dir)
{
    std::lock_guard guard(g_lock);
    g_dir = dir;
    while (g_dir.size() > 1 && g_dir.endsWith(QLatin1Char('/')))
        g_dir.chop(1);
}
