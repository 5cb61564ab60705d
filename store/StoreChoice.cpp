// Which store the process works on: the database file or a server, chosen
// once from the command line or the settings file (declared in
// store/StoreBackend.h). The one place that knows both backends.
#include "base/IniFile.h"
#include "base/ProgramDir.h"
#include "store/CppSQLite3DB.h"
#include "store/CppSQLite3Exception.h"
#include "store/PgStore.h"
#include "store/SqliteStore.h"
#include "store/StoreBackend.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <atomic>
#include <vector>

namespace {

// Set once at start-up before any other thread runs, cleared by CloseStore.
std::atomic<CStoreBackend*> g_server{nullptr};
// Server stores once opened, kept until the process ends: a thread may still hold one.
std::vector<std::unique_ptr<CPgStore>>& Servers()
{
    static std::vector<std::unique_ptr<CPgStore>> servers;
    return servers;
}
QString g_override;
bool g_overridden = false;

constexpr int kUrlCapacity = 2048;

} // namespace

CStoreBackend& Store()
{
    CStoreBackend* server = g_server.load(std::memory_order_acquire);
    return server ? *server : CSqliteStore::GetInstance();
}

void SetStoreOverride(const QString& url)
{
    g_override = url;
    g_overridden = true;
}

QString ChosenStoreUrl()
{
    if (g_overridden)
        return g_override.trimmed();
    return CIniFile(SettingsFilePath())
        .ReadString(QStringLiteral("Store"), QStringLiteral("URL"), QString(), kUrlCapacity)
        .trimmed();
}

bool IsServerUrl(const QString& url)
{
    return url.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           url.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

QString OpenStore()
{
    return OpenStoreAt(ChosenStoreUrl());
}

QString OpenStoreAt(const QString& url)
{
    CloseStore();
    if (IsServerUrl(url)) {
        auto server = std::make_unique<CPgStore>();
        const QString error = server->Open(url);
        if (!error.isEmpty())
            return error;
        g_server.store(server.get(), std::memory_order_release);
        Servers().push_back(std::move(server));
        return QString();
    }
    if (!url.isEmpty() && url.compare(QLatin1String("sqlite"), Qt::CaseInsensitive) != 0)
        return QCoreApplication::translate(
                   "StoreBackend", "The store %1 is neither \"sqlite\" nor a postgresql:// URL.")
            .arg(url);
    return OpenDatabaseFile();
}

QString OpenDatabaseFile()
{
    // Opening would make an empty file where the database is missing, and every
    // operation would then fail on tables that are not there.
    const QString database = MakeProgramPath(QStringLiteral("DB\\Kestrovane.db"));
    if (!QFileInfo(database).isFile())
        return QCoreApplication::translate("StoreBackend", "The database %1 is missing.")
            .arg(database);
    try {
        CSqliteStore::OpenFile(database);
    } catch (const CppSQLite3Exception& e) {
        return e.GetText();
    }
    return QString();
}

void CloseStore()
{
    CStoreBackend* server = g_server.exchange(nullptr);
    if (server) {
        std::lock_guard guard(server->Lock());
        static_cast<CPgStore*>(server)->Close();
    }
    try {
        CppSQLite3DB::GetInstance().Close();
    } catch (const CppSQLite3Exception&) {
    }
}
