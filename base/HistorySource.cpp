#include "base/HistorySource.h"

#include "base/Version.h"

#include <QSysInfo>
#include <cerrno>
#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

std::mutex g_lock;
QString g_program;
QString g_processLabel;
thread_local QString t_label;

// The account the process runs as, not what the environment claims.
QString AccountName()
{
    const uid_t uid = geteuid();
    const long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? size_t(hint) : 1024);
    passwd entry{};
    passwd* found = nullptr;
    int error;
    while ((error = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (error == 0 && found && found->pw_name && *found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

} // namespace

void CHistorySource::SetProgram(const QString& program)
{
    std::lock_guard guard(g_lock);
    g_program = program;
}

QString CHistorySource::Program()
{
    std::lock_guard guard(g_lock);
    return g_program;
}

QString CHistorySource::Version()
{
    return QString::fromLatin1(KvVersion());
}

QString CHistorySource::OsUser()
{
    // Looked up once: the fleet's worker threads ask at the same time, and
    // getpwuid's answer lives in one buffer shared by the whole process.
    static const QString user = AccountName();
    return user;
}

QString CHistorySource::Host()
{
    return QSysInfo::machineHostName();
}

void CHistorySource::SetProcessLabel(const QString& label)
{
    std::lock_guard guard(g_lock);
    g_processLabel = label;
}

QString CHistorySource::Label()
{
    if (!t_label.isEmpty())
        return t_label;
    std::lock_guard guard(g_lock);
    return g_processLabel;
}

CHistorySource::Scope::Scope(const QString& label) : m_outer(t_label)
{
    t_label = label;
}

CHistorySource::Scope::~Scope()
{
    t_label = m_outer;
}
