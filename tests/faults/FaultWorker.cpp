// Runs one store-changing operation of the program on a program directory, as
// the window's worker would, so a test can kill it at any point:
//   kestrovane-fault-worker DIR import FILE OWNER
//   kestrovane-fault-worker DIR update-from IP MAC DEVICE_ID
//   kestrovane-fault-worker DIR remove DEVICE_ID
#include "base/ProgramDir.h"
#include "cardlist/CardTransfer.h"
#include "store/CppSQLite3DB.h"
#include "store/DbAccess.h"
#include "transfer/DeviceRemoval.h"
#include "transfer/DeviceSync.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 3)
        return 2;
    SetProgramDir(a[1]);
    CppSQLite3DB::GetInstance().Open(a[1] + QStringLiteral("/DB/Kestrovane.db"));
    std::atomic<int> status{0};
    if (a[2] == QLatin1String("import") && a.size() == 5) {
        CardTransferJob job;
        job.FilePath = a[3].toStdString();
        job.OwnerKey = a[4];
        job.Status = &status;
        ImportCardsThread(&job);
        return job.Result == 0 ? 0 : 1;
    }
    if (a[2] == QLatin1String("update-from") && a.size() == 6) {
        SyncJob job;
        if (PrepareUpdateFromDevice(a[5].toInt(), a[3], a[4], job) != 0)
            return 1;
        return UpdateFromDevice(job).Succeeded ? 0 : 1;
    }
    if (a[2] == QLatin1String("remove") && a.size() == 4) {
        if (CDbAccess::GetInstance()->DeleteDeviceById(a[3].toInt()) != 0)
            return 1;
        SyncJob job;
        job.OwnerKey = a[3] + QLatin1Char(';');
        job.Status = &status;
        return DeleteDeviceThread(&job);
    }
    std::fprintf(stderr, "unknown operation\n");
    return 2;
}
