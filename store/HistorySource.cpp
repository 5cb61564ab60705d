/*
 * Supplies who and what wrote a history entry: the program name and process label, shared across
 * threads behind one mutex; the build's version; the effective OS account; the host name; and a
 * per-thread label that a Scope sets for its lifetime and that outranks the process label.
 */
#include "store/HistorySource.h"

#include "base/Version.h"

#include <QSysInfo>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace {

std::mutex g_lock;
QString g_program;
QString g_processLabel;
// Empty means the process-wide label applies.
thread_local QString t_label;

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
    // The account the process runs as, not what the environment claims.
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    // An account with no passwd entry is named by its numeric user ID.
    return QString::number(geteuid());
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

// The label in force is saved so nested scopes restore it in reverse order.
CHistorySource::Scope::Scope(const QString& label) : m_outer(t_label)
{
    t_label = label;
}

CHistorySource::Scope::~Scope()
{
    t_label = m_outer;
}
