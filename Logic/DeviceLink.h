#pragma once
#include "Logic/Control.h"
#include "Logic/DeviceControl.h"

#include <QString>
#include <mutex>
#include <thread>

class IReportSink;

// A device link that starts and stops: the TCP server the devices connect
// to, the socket the invitations leave by, the core that reads the reports,
// and every thread of them. The window, a scan and an agent each run one.
class CDeviceLink {
public:
    enum StartResult {
        kStarted = 0,
        kServerPort = 1,    // the TCP server's port cannot be had
        kMulticastPort = 2, // the invitations' port cannot be had
    };

    // The window's link, not started until Init.
    static CDeviceLink* GetDefault();
    // The settings file's [Network] Link=off: this workstation leaves the
    // devices to others and runs no link of its own.
    static bool TurnedOff();
    // Empty for kStarted, else the window's text for what failed.
    static QString FailureText(StartResult result);

    // Reports go to `sink` (null: the store's). `port` 0 takes any free port (tests).
    explicit CDeviceLink(IReportSink* sink = nullptr, int port = CStreamSocket::kPort);
    ~CDeviceLink();
    CDeviceLink(const CDeviceLink&) = delete;
    CDeviceLink& operator=(const CDeviceLink&) = delete;

    // The window's start: opens the log channel and the database and starts
    // the link unless the settings file turns it off. Empty, or why a fixed
    // local resource cannot be had: the program then shows it and ends with
    // a failure status. Later calls return at once.
    QString Init();
    // Opens both sockets and starts the threads; on a failure nothing is left
    // open. A running link stays as it is.
    StartResult Start();
    // Ends every thread and closes every socket. A report being stored is
    // stored whole first; what is still queued is dropped. The scan list stays.
    void Stop();
    bool IsRunning();

    CControl& Control() { return m_control; }
    CDeviceControl& Device() { return m_device; }

private:
    // m_device first: it keeps m_control's address, and m_control its sockets.
    CDeviceControl m_device;
    CControl m_control;
    std::thread m_server;
    std::mutex m_lock; // Start and Stop may come from different threads
    bool m_running = false;
    bool m_initialised = false; // user-interface thread only
};
