#include "store/DeviceLock.h"

#include "base/HistorySource.h"
#include "store/StoreBackend.h"

#include <QCoreApplication>
#include <QSet>
#include <QSysInfo>
#include <mutex>

namespace {

// The devices this process holds: the server's session lock is shared by all
// threads of the process, so the process keeps its own count too.
std::mutex g_heldLock;
QSet<int> g_held;

} // namespace

QString ThisWorkstation()
{
    return QStringLiteral("%1 on %2").arg(CHistorySource::OsUser(), QSysInfo::machineHostName());
}

std::unique_ptr<CDeviceLock> CDeviceLock::Take(int deviceId, QString* holder)
{
    {
        std::lock_guard guard(g_heldLock);
        if (g_held.contains(deviceId)) {
            if (holder)
                *holder = ThisWorkstation();
            return nullptr;
        }
        g_held.insert(deviceId);
    }
    QString who;
    if (!Store().TryLockDevice(deviceId, &who)) {
        std::lock_guard guard(g_heldLock);
        g_held.remove(deviceId);
        if (holder)
            *holder = who.isEmpty()
                          ? QCoreApplication::translate("DeviceLock", "another workstation")
                          : who;
        return nullptr;
    }
    return std::unique_ptr<CDeviceLock>(new CDeviceLock(deviceId));
}

CDeviceLock::~CDeviceLock()
{
    Store().UnlockDevice(m_deviceId);
    std::lock_guard guard(g_heldLock);
    g_held.remove(m_deviceId);
}
