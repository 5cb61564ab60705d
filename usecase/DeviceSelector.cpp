/*
 * Resolves what a user types into stored devices. The constructor copies the store's device list
 * once into a vector. Find matches a text exactly by ID, by name without regard to case, by MAC
 * digits or by IP; on no match or several it builds a message listing candidates. Choose applies
 * Find to each name, or takes every device or every on-line one.
 */
#include "usecase/DeviceSelector.h"

#include "store/DbAccess.h"
#include "store/DeviceFields.h"

#include <QCoreApplication>
#include <algorithm>

QString DescribeDevice(const DeviceRecord& d)
{
    return QStringLiteral("ID %1 \"%2\" %3 %4").arg(d.ID).arg(d.LocalName, d.IP, d.MAC);
}

CDeviceSelector::CDeviceSelector()
{
    DeviceRecord* head = CDbAccess::GetInstance()->ListDevices(QString());
    for (const DeviceRecord* d = head; d; d = d->next) {
        // Each copy is cut from the chain, so the vector holds no pointers into the list that is
        // freed below.
        m_devices.push_back(*d);
        m_devices.back().next = nullptr;
    }
    FreeDeviceList(head);
}

bool CDeviceSelector::Find(const QString& text, DeviceRecord& device, QString& error) const
{
    const QString wanted = text.trimmed();
    // When MacDigits gives nothing, MAC matching is skipped for this text.
    const QString mac = MacDigits(wanted);
    bool isId = false;
    // A numeric text is tried as an ID but also as a name or IP. So "3" can match device 3 and
    // also a device named "3", and that is reported as ambiguous.
    const int id = wanted.toInt(&isId);
    std::vector<const DeviceRecord*> matches;
    for (const DeviceRecord& d : m_devices) {
        if ((isId && d.ID == id) || d.LocalName.compare(wanted, Qt::CaseInsensitive) == 0 ||
            (!mac.isEmpty() && MacDigits(d.MAC) == mac) || d.IP == wanted)
            matches.push_back(&d);
    }
    if (matches.size() == 1) {
        device = *matches.front();
        return true;
    }
    QStringList candidates;
    if (matches.empty()) {
        // Near misses are suggested: a name containing the text, an IP starting with it, or at
        // least four MAC digits found inside a MAC. "Door" suggests "Door 1" and "Door 2"; an
        // empty text suggests nothing.
        for (const DeviceRecord& d : m_devices)
            if (!wanted.isEmpty() &&
                (d.LocalName.contains(wanted, Qt::CaseInsensitive) || d.IP.startsWith(wanted) ||
                 (mac.size() >= 4 && MacDigits(d.MAC).contains(mac))))
                candidates << DescribeDevice(d);
        error = QCoreApplication::translate("CDeviceSelector", "unknown device \"%1\"").arg(text);
        if (!candidates.isEmpty())
            error += QCoreApplication::translate("CDeviceSelector", "; did you mean: %1")
                         .arg(candidates.join(QLatin1String("; ")));
        return false;
    }
    // Several exact matches all appear in the message, so the user can pick one by its ID or MAC.
    for (const DeviceRecord* d : matches)
        candidates << DescribeDevice(*d);
    error = QCoreApplication::translate("CDeviceSelector",
                                        "\"%1\" names %2 devices: %3; name one by its ID or MAC")
                .arg(text)
                .arg(matches.size())
                .arg(candidates.join(QLatin1String("; ")));
    return false;
}

bool CDeviceSelector::Choose(const QStringList& names, bool all, bool online,
                             std::vector<DeviceRecord>& devices, QString& error) const
{
    devices.clear();
    // The flags exclude names. With both flags, `all` wins and every device is taken.
    if (all || online) {
        if (!names.isEmpty()) {
            error = QCoreApplication::translate("CDeviceSelector",
                                                "name devices or give --all or --online, not both");
            return false;
        }
        for (const DeviceRecord& d : m_devices)
            if (all || d.State == 1)
                devices.push_back(d);
        // An empty choice is an error, worded by the flag that was given.
        if (devices.empty()) {
            error = all ? QCoreApplication::translate("CDeviceSelector", "no device is stored")
                        : QCoreApplication::translate("CDeviceSelector", "no device reads on-line");
            return false;
        }
        return true;
    }
    if (names.isEmpty()) {
        error = QCoreApplication::translate("CDeviceSelector",
                                            "name at least one device, or give --all or --online");
        return false;
    }
    // The first name that Find rejects stops the choice with that name's reason.
    for (const QString& name : names) {
        DeviceRecord d;
        if (!Find(name, d, error))
            return false;
        // Duplicates are dropped by ID, so an ID and the same device's MAC given together yield
        // one device.
        const bool seen = std::any_of(devices.begin(), devices.end(),
                                      [&](const DeviceRecord& x) { return x.ID == d.ID; });
        if (!seen)
            devices.push_back(d);
    }
    return true;
}
