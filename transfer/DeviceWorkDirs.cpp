/*
 * Maps a device's MAC to its two work directories, Devices/UpdateTo/MAC and Devices/UpdateFrom/MAC
 * under the program directory, and each of these to a MAC.xml work file; it then creates, empties
 * and removes them. Every path comes from WorkDir, which gives an empty string for a MAC that
 * SafeMac rejects. Each operation treats that empty path as nothing to do, except MakeDir, which
 * treats it as a failure. Removal walks the tree by file descriptor without following symbolic
 * links.
 */
#include "transfer/DeviceWorkDirs.h"

#include "base/Log.h"
#include "base/ProgramDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxMacLength = 64;

bool SafeMac(const QString& mac)
{
    // Only letters, digits, '-', '_' and ':' pass, up to 64 characters, so a MAC can never bring
    // '/' or ".." into a path: "00:1A:2B:3C:4D:5E" passes, "../x" does not.
    if (mac.isEmpty() || mac.size() > kMaxMacLength)
        return false;
    for (QChar c : mac) {
        const char16_t u = c.unicode();
        const bool ok = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') ||
                        (u >= 'a' && u <= 'z') || u == '-' || u == '_' || u == ':';
        if (!ok)
            return false;
    }
    return true;
}

QString WorkDir(const char* kind, const QString& mac)
{
    if (!SafeMac(mac))
        return {};
    return WFormatV(QStringLiteral("%s/%s/%s"), GetDevicesDir(), kind, mac);
}

QString WorkFile(const QString& dir, const QString& mac)
{
    // A directory left empty by a rejected MAC gives an empty file name, not "/MAC.xml".
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + mac + QStringLiteral(".xml");
}

int MakeDir(const QString& dir, const char* failure)
{
    // A directory already there counts as made. mkdir creates only the last level, owner-only
    // (0700), so its parent must already exist.
    if (!dir.isEmpty() && QFileInfo(dir).isDir())
        return 0;
    if (!dir.isEmpty() && ::mkdir(QFile::encodeName(dir).constData(), 0700) == 0)
        return 0;
    // An empty dir also ends here and is logged as a failure.
    LogError(QString::fromUtf8(failure), dir);
    return -1;
}

// Walks by descriptor, relative to the directory being emptied, so a symbolic
// link put in place of a subdirectory cannot lead the removal elsewhere.
void RemoveBelow(int dirFd)
{
    DIR* d = ::fdopendir(dirFd);
    // fdopendir takes over the descriptor only on success, so on failure it is closed by hand.
    if (!d) {
        ::close(dirFd);
        return;
    }
    while (dirent* e = ::readdir(d)) {
        const char* name = e->d_name;
        if (!std::strcmp(name, ".") || !std::strcmp(name, ".."))
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(d), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            ::fchmodat(::dirfd(d), name, 0700, 0);
            const int sub =
                ::openat(::dirfd(d), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0)
                RemoveBelow(sub);
            ::unlinkat(::dirfd(d), name, AT_REMOVEDIR);
        } else {
            ::unlinkat(::dirfd(d), name, 0);
        }
    }
    ::closedir(d);
}

} // namespace

QString GetDevicesDir()
{
    return GetProgramDir() + QStringLiteral("/Devices");
}

QString GetUpdateToDir(const QString& mac)
{
    return WorkDir("UpdateTo", mac);
}

QString GetUpdateFromDir(const QString& mac)
{
    return WorkDir("UpdateFrom", mac);
}

QString GetUpdateToFile(const QString& mac)
{
    return WorkFile(GetUpdateToDir(mac), mac);
}

QString GetUpdateFromFile(const QString& mac)
{
    return WorkFile(GetUpdateFromDir(mac), mac);
}

int CreateDeviceWorkDirs(const QString& mac)
{
    const int to = MakeDir(GetUpdateToDir(mac), "Create update to directory %s failed.");
    const int from = MakeDir(GetUpdateFromDir(mac), "Create update from directory %s failed.");
    return to == 0 && from == 0 ? 0 : -1;
}

void ClearDirectoryFiles(const QString& dir)
{
    if (dir.isEmpty())
        return;
    const QDir d(dir);
    // Only files are removed, hidden and system ones included; subdirectories and their contents
    // stay.
    for (const QString& name : d.entryList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(d.filePath(name));
}

void RemoveDirectoryTree(const QString& dir)
{
    if (dir.isEmpty())
        return;
    const QByteArray path = QFile::encodeName(dir);
    // The directory itself may be a link: then only the link goes.
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return;
    // Anything that is not a directory, a link included, is unlinked rather than walked.
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(path.constData());
        return;
    }
    ::chmod(path.constData(), 0700);
    // O_NOFOLLOW refuses the open if a link replaced the directory after lstat, so the walk cannot
    // start somewhere else.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        RemoveBelow(fd);
    ::rmdir(path.constData());
}
