#pragma once
#include <QString>

// How the program reaches one device's web interface, kept in the table
// DeviceHttps beside Devices (one row per device that has ever had any of it;
// a device without a row is plain HTTP with no key known).
struct DeviceHttpsRecord {
    bool Https = false; // transfers go to https://<IP>/ instead of http://
    // The SHA-256 pin of the device's public key, "sha256//" and the digest in
    // base64, recorded at the first HTTPS contact; empty until then.
    QString Pin;
    // The pin of a different key the device showed later and that was refused;
    // what a trust accepts. Empty when none was refused since the last trust.
    QString OfferedPin;
};
