#pragma once
#include "base/Outcome.h"
#include "records/DeviceRecord.h"

#include <QStringList>
#include <functional>
#include <vector>

// Finding the devices on the LAN: the invitation sent and the answers read.
// The window scans on the device link it runs all along; the command line
// starts a link of its own for one scan.
class CDeviceScan {
public:
    // One device that answered.
    struct Answer {
        bool stored = false; // a stored device (on-line now), else one to add
        DeviceRecord device;
        QString interface; // the interface of the route back to it
    };

    // On the process's own link: forgets the answers heard so far and sends
    // the invitation.
    static void Invite();
    // The devices not stored yet that answered since the invitation, in the
    // order they answered.
    static std::vector<DeviceRecord> NewAnswers();

    // On a link of its own, started for this scan: sends the invitation on the
    // usable interfaces (those `limits` name, when any: interface names,
    // addresses or subnets, each text one or several separated by commas),
    // calls `sent`,
    // waits `waitSeconds` for the answers and stops the link. The value: the
    // stored devices on-line, then the new ones. Failed, saying why, when the
    // link's ports cannot be had or no interface could carry the invitation.
    static Result<std::vector<Answer>> Run(double waitSeconds, const QStringList& limits,
                                           const std::function<void()>& sent);
};
