// Runs one store-changing operation of the program on a program directory, as
// the window's worker would, so a test can kill it at any point:
//   kestrovane-fault-worker DIR import FILE OWNER
//   kestrovane-fault-worker DIR update-from IP MAC DEVICE_ID
//   kestrovane-fault-worker DIR remove DEVICE_ID
//   kestrovane-fault-worker DIR hold DEVICE_ID   (holds the device for a
//       transfer, says "held" and keeps it until its input ends or it is killed)
#include "base/ProgramDir.h"
#include "store/CppSQLite3DB.h"
#include "store/DbAccess.h"
#include "store/DeviceLock.h"
#include "store/SqliteStore.h"
#include "store/StoreBackend.h"
#include "transfer/DeviceSync.h"
#include "usecase/CardService.h"
#include "usecase/DeviceService.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 3)
        return 2;
    SetProgramDir(a[1]);
    CSqliteStore::OpenFile(a[1] + QStringLiteral("/DB/Kestrovane.db"));
    // KV_STORE_URL, when set, names a server to work on instead of the file.
    const QString url = qEnvironmentVariable("KV_STORE_URL");
    if (!url.isEmpty() && !OpenStoreAt(url).isEmpty())
        return 1;
    if (a[2] == QLatin1String("import") && a.size() == 5) {
        return CCardService::Import(a[3], a[4]).Ok() ? 0 : 1;
    }
    if (a[2] == QLatin1String("update-from") && a.size() == 6) {
        SyncJob job;
        if (PrepareUpdateFromDevice(a[5].toInt(), a[3], a[4], job) != 0)
            return 1;
        return UpdateFromDevice(job).Succeeded ? 0 : 1;
    }
    if (a[2] == QLatin1String("remove") && a.size() == 4) {
        return CDeviceService::RemoveStored(a[3].toInt()).Ok() ? 0 : 1;
    }
    if (a[2] == QLatin1String("hold") && a.size() == 4) {
        QString holder;
        const std::unique_ptr<CDeviceLock> hold = CDeviceLock::Take(a[3].toInt(), &holder);
        std::printf("%s\n", hold ? "held" : qPrintable(QStringLiteral("busy ") + holder));
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        return hold ? 0 : 1;
    }
    std::fprintf(stderr, "unknown operation\n");
    return 2;
}
