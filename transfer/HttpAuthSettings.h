#pragma once
#include <QString>

// The credentials for the devices' web interface, kept in config/Setting.ini,
// section "HttpAuth", keys "AuthMode", "User", "Password". A device whose
// password differs has a section of its own, "HttpAuth.<MAC>" (twelve
// hexadecimal digits, upper case, no colons) with the same three keys; when it
// is there it replaces the "HttpAuth" section for that device as a whole.
struct HttpAuthSettings {
    static constexpr int kTextCap = 64; // User and Password keep at most 63 characters
    int AuthMode = 0;                   // 0 none, 1 Basic, 2 Digest; anything else: none
    QString User;
    QString Password;
};

// Where a Secret Service runs (the desktop's keyring), a password is kept
// there and its section in the file holds only "AuthMode" and "User"; where
// none runs, the file holds all three keys. An agent's program directory (its
// settings file has an [Agent] section) keeps all three in the file, never in
// a keyring, whatever runs.

// The settings file: the program directory + "/config/Setting.ini".
QString HttpAuthSettingsPath();
// True when the program directory is an agent's: its settings file has an
// [Agent] section.
bool IsAgentProgramDir();
// The process-wide record that the transfers use.
HttpAuthSettings& GetHttpAuthSettings();
// Clears the process-wide record and reads it afresh from the file (defaults
// when the file or a key is missing). Runs before every transfer.
void LoadHttpAuthSettings();
// Reads the file into a value, as LoadHttpAuthSettings does.
HttpAuthSettings ReadHttpAuthSettings();
// Writes the three keys in the order AuthMode, User, Password, creating the
// file (readable by its owner only) but not the config directory. User and
// password are cut to 63 characters. 0 or -1.
int SaveHttpAuthSettings(int authMode, const QString& user, const QString& password);

// The section name of a device, "HttpAuth.001122AABBCC" for the MAC
// 00:11:22:aa:bb:cc (colons and dashes dropped, letters upper case); empty
// when the MAC is not twelve hexadecimal digits.
QString DeviceHttpAuthSection(const QString& mac);
// The credentials a transfer to this device uses, read afresh from the file:
// the device's own section when the file holds it, else "HttpAuth".
HttpAuthSettings ReadDeviceHttpAuthSettings(const QString& mac);
// True when the file holds a section of the device's own.
bool HasDeviceHttpAuthSettings(const QString& mac);
// Writes the device's own section with the rules of SaveHttpAuthSettings.
// -1 for a MAC that names no section.
int SaveDeviceHttpAuthSettings(const QString& mac, int authMode, const QString& user,
                               const QString& password);
// Moves every password the file holds to the keyring when one runs; a key
// leaves the file only after the keyring confirmed it. Both front ends call
// it at start. Returns how many moved.
int MovePasswordsToKeyring();
// Drops the device's own section, so it uses "HttpAuth" again. 0 when the file
// no longer holds it (also when it never did), -1 when it could not be written.
int RemoveDeviceHttpAuthSettings(const QString& mac);
