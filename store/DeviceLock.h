#pragma once
#include <QString>
#include <memory>

// Holds one device for a pull or a push of this workstation, so that two
// workstations (or the window and the command line of one PC) never transfer
// the same device's list at once. On a server the hold is a session lock of
// the connection, on the database file a lock of a small file beside it: both
// end with the process, so a workstation that crashed leaves nothing behind.
class CDeviceLock {
public:
    // The hold of the device, or null while another holds it; then `holder`
    // says who ("USER on HOST").
    static std::unique_ptr<CDeviceLock> Take(int deviceId, QString* holder);
    ~CDeviceLock();
    CDeviceLock(const CDeviceLock&) = delete;
    CDeviceLock& operator=(const CDeviceLock&) = delete;

private:
    explicit CDeviceLock(int deviceId) : m_deviceId(deviceId) {}
    int m_deviceId;
};

// This workstation as the holder of a lock reads: "USER on HOST".
QString ThisWorkstation();
