// GLib's headers name struct members "signals", which Qt defines as a macro:
// they come first.
#include <libsecret/secret.h>

#include "base/SecretStore.h"

#include "base/Log.h"
#include "base/ProgramDir.h"

#include <mutex>

namespace {

// A function-local mutex, built on first call, serialises every keyring call of this file,
// including Available's first probe.
std::mutex& Lock()
{
    static std::mutex lock;
    return lock;
}

const SecretSchema* Schema()
{
    // The schema is built once; each secret is matched on two string attributes, program and key,
    // so lookups under one directory never see another's.
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "org.kestrovane.Kestrovane.Password";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"program", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

QByteArray Program()
{
    // The program attribute is the current program directory, so SetProgramDir changes which
    // secrets every later call sees.
    return GetProgramDir().toUtf8();
}

// Takes the error, logs it under the operation's name and frees it.
bool Failed(const char* tag, GError* error)
{
    // A null error means success: Failed returns false and logs nothing.
    if (!error)
        return false;
    LogError(QStringLiteral("%s: %s"), tag, QString::fromUtf8(error->message));
    g_error_free(error);
    return true;
}

} // namespace

bool CSecretStore::Available()
{
    // The probe runs once per process: a lookup with empty attributes either reports an error,
    // taken as no service answering, or not; any secret it finds is freed unused.
    static const bool available = [] {
        std::lock_guard guard(Lock());
        GError* error = nullptr;
        gchar* found = secret_password_lookup_sync(Schema(), nullptr, &error, "program", "", "key",
                                                   "", nullptr);
        secret_password_free(found);
        if (error) {
            LogInfo(QStringLiteral("%s: no Secret Service runs (%s); passwords stay in the "
                                   "settings file"),
                    "CSecretStore", QString::fromUtf8(error->message));
            g_error_free(error);
            return false;
        }
        LogInfo(QStringLiteral("%s: passwords are kept in the keyring"), "CSecretStore");
        return true;
    }();
    return available;
}

bool CSecretStore::Store(const QString& key, const QString& secret)
{
    std::lock_guard guard(Lock());
    // Each attribute value is held in a QByteArray that outlives the synchronous call taking its
    // pointer.
    const QByteArray program = Program(), name = key.toUtf8(), value = secret.toUtf8();
    const QByteArray label = "Kestrovane " + name + " (" + program + ")";
    GError* error = nullptr;
    const gboolean stored = secret_password_store_sync(
        Schema(), SECRET_COLLECTION_DEFAULT, label.constData(), value.constData(), nullptr, &error,
        "program", program.constData(), "key", name.constData(), nullptr);
    // Both an error and a false return count as failure; Failed logs and frees the error.
    return !Failed("CSecretStore::Store", error) && stored;
}

bool CSecretStore::Lookup(const QString& key, QString* secret)
{
    std::lock_guard guard(Lock());
    const QByteArray program = Program(), name = key.toUtf8();
    GError* error = nullptr;
    gchar* found =
        secret_password_lookup_sync(Schema(), nullptr, &error, "program", program.constData(),
                                    "key", name.constData(), nullptr);
    // An error and a missing secret both give false, leaving *secret untouched.
    if (Failed("CSecretStore::Lookup", error) || !found)
        return false;
    *secret = QString::fromUtf8(found);
    secret_password_free(found);
    return true;
}

bool CSecretStore::Clear(const QString& key)
{
    std::lock_guard guard(Lock());
    const QByteArray program = Program(), name = key.toUtf8();
    GError* error = nullptr;
    // Whether anything was removed is not checked, so only an error gives false.
    secret_password_clear_sync(Schema(), nullptr, &error, "program", program.constData(), "key",
                               name.constData(), nullptr);
    return !Failed("CSecretStore::Clear", error);
}
