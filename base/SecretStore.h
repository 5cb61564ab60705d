#pragma once
#include <QString>

// Passwords kept in the desktop's keyring (a Secret Service on the session
// bus: GNOME Keyring, KWallet through it), through libsecret. Each secret is
// named by the program directory and a key, so two program directories never
// share one. Calls block for one bus round trip and are serialised, so worker
// threads may use them.
class CSecretStore {
public:
    // Whether a Secret Service answers. Asked once per process; when none
    // does, the log says so once.
    static bool Available();
    // True only when the service confirmed the secret was stored.
    static bool Store(const QString& key, const QString& secret);
    // True with *secret filled when the keyring holds one for the key.
    static bool Lookup(const QString& key, QString* secret);
    // True when the keyring no longer holds the key's secret.
    static bool Clear(const QString& key);
};
