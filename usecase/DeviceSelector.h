#pragma once
#include "records/DeviceRecord.h"

#include <QString>
#include <QStringList>
#include <vector>

// Finds stored devices by what a user calls them: the ID, the name, the MAC
// (with or without colons or dashes, any letter case) or the IP.
class CDeviceSelector {
public:
    // Reads every stored device.
    CDeviceSelector();

    // The one device the text names; otherwise false with the reason, naming the
    // candidates when there are any.
    bool Find(const QString& text, DeviceRecord& device, QString& error) const;
    // Each named device once, in the order named; or every device (`all`), or
    // every device that reads on-line (`online`). False with the reason when a
    // name fails or nothing is chosen.
    bool Choose(const QStringList& names, bool all, bool online, std::vector<DeviceRecord>& devices,
                QString& error) const;

    const std::vector<DeviceRecord>& Devices() const { return m_devices; }

private:
    std::vector<DeviceRecord> m_devices;
};

// "ID 3 "Door 1" 127.0.0.3 0C1105000003": how messages name a device.
QString DescribeDevice(const DeviceRecord& device);
