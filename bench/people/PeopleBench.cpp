// Each device's list worked out from people and groups on a large site, in
// this process as the command line's plan and apply run it:
//   people with two cards each, spread over groups of four devices each (every
//   fifth person in a second group too, its window nested in the first's);
//  1. the plan of every device against empty lists (every card an addition),
//  2. apply (the same plan stored as one operation),
//  3. the plan again (nothing to change),
// each with its time and the process's peak resident memory; and before the
// apply, `kestrovane-cli plan --all` and `--json plan --all` as a user runs
// them, with the command's own peak memory.
//   build/bench/people/bench-people [--people 10000] [--groups 50] [--devices 200] [--small]
// --small: 1,000 people in 10 groups over 40 devices.
#include "base/ProgramDir.h"
#include "store/CppSQLite3DB.h"
#include "store/PeopleStore.h"
#include "store/ProgramLayout.h"
#include "store/SqliteStore.h"
#include "store/StoreBackend.h"
#include "usecase/People.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A figure of /proc/self/status in KiB ("VmHWM:" the peak resident memory).
long StatusKb(const char* name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(int(std::strlen(name))).trimmed().split(' ').first().toLong();
    return -1;
}

void ResetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

bool Fill(int people, int groups, int devices)
{
    CppSQLite3DB& db = CppSQLite3DB::GetInstance();
    db.Execute(QStringLiteral("begin"));
    for (int d = 1; d <= devices; ++d)
        db.Execute(QStringLiteral("insert into Devices(ID, Type, State, Model, IP, MAC, LocalName, "
                                  "Firmware) values(?1, 3, 0, 'R20', ?2, ?3, ?4, '20.1.2')"),
                   {d, QStringLiteral("10.0.%1.%2").arg(d / 250).arg(d % 250 + 1),
                    QStringLiteral("0C11%1").arg(d, 8, 16, QLatin1Char('0')).toUpper(),
                    QStringLiteral("Door %1").arg(d)});
    std::vector<GroupRecord> made(static_cast<size_t>(groups));
    for (int g = 0; g < groups; ++g) {
        GroupRecord& group = made[size_t(g)];
        group.Name = QStringLiteral("Group %1").arg(g + 1);
        group.Day[5] = group.Day[6] = g % 2;
        group.TimeStart = QStringLiteral("%1:00").arg(5 + g % 3, 2, 10, QLatin1Char('0'));
        group.TimeEnd = QStringLiteral("%1:00").arg(17 + g % 5, 2, 10, QLatin1Char('0'));
        for (int k = 0; k < 4; ++k)
            group.Devices.push_back({(g * 4 + k) % devices + 1, QStringLiteral("1")});
    }
    for (int p = 0; p < people; ++p) {
        PersonRecord person;
        person.Name = QStringLiteral("Tenant %1").arg(p);
        if (CPeopleStore::InsertPerson(person) != 0 ||
            CPeopleStore::SetPersonCodes(
                person.ID, {QStringLiteral("A%1").arg(p, 7, 16, QLatin1Char('0')).toUpper(),
                            QStringLiteral("B%1").arg(p, 7, 16, QLatin1Char('0')).toUpper()}) != 0)
            return false;
        made[size_t(p % groups)].Members.push_back(person.ID);
        if (p % 5 == 0)
            made[size_t((p / 5) % groups)].Members.push_back(person.ID);
    }
    for (GroupRecord& g : made) {
        std::sort(g.Members.begin(), g.Members.end());
        g.Members.erase(std::unique(g.Members.begin(), g.Members.end()), g.Members.end());
        if (CPeopleStore::InsertGroup(g) != 0 ||
            CPeopleStore::SetGroupDevices(g.ID, g.Devices) != 0 ||
            CPeopleStore::SetGroupMembers(g.ID, g.Members) != 0)
            return false;
    }
    db.Execute(QStringLiteral("commit"));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int people = 10000, groups = 50, devices = 200;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        const int value = i + 1 < args.size() ? args[i + 1].toInt() : 0;
        if (a == u"--small") {
            people = 1000;
            groups = 10;
            devices = 40;
        } else if (a == u"--people" && value > 0) {
            people = value;
            ++i;
        } else if (a == u"--groups" && value > 0) {
            groups = value;
            ++i;
        } else if (a == u"--devices" && value > 0) {
            devices = value;
            ++i;
        } else {
            std::fprintf(stderr, "usage: bench-people [--people N] [--groups N] [--devices N] "
                                 "[--small]\n");
            return 2;
        }
    }
    QTemporaryDir dir;
    const QString error = LayoutProgramDir(dir.path(), QStringLiteral(KV_SCHEMA));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    SetProgramDir(dir.path());
    if (!OpenDatabaseFile().isEmpty() || !Fill(people, groups, devices)) {
        std::fprintf(stderr, "the store could not be filled\n");
        return 1;
    }
    std::printf("%d people with 2 cards each in %d groups over %d devices\n", people, groups,
                devices);
    // The command line's plan: its wall time and its peak memory (the
    // largest child's so far, so the larger of the two runs).
    const auto cli = [&](const QStringList& args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const auto start = Clock::now();
        p.start(QStringLiteral(KV_CLI), QStringList{QStringLiteral("--dir"), dir.path()} + args);
        p.waitForFinished(-1);
        const qint64 bytes = p.readAllStandardOutput().size();
        const double s = std::chrono::duration<double>(Clock::now() - start).count();
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        std::printf("kestrovane-cli %-13s %8.3f s  %7lld bytes out  peak %ld KiB\n",
                    qPrintable(args.join(u' ')), s, static_cast<long long>(bytes), usage.ru_maxrss);
        return p.exitCode();
    };
    const auto step = [](const char* what, const std::function<int()>& work) {
        ResetPeak();
        int cards = 0;
        const double s = Seconds([&] { cards = work(); });
        std::printf("%-28s %8.3f s  %7d cards  peak %ld KiB\n", what, s, cards, StatusKb("VmHWM:"));
        return cards;
    };
    int status = 0;
    step("plan (every card new)", [&] {
        const Result<PeoplePlan> plan = CPeople::Plan(nullptr);
        status |= plan.Ok() ? 0 : 1;
        return plan.value.Cards();
    });
    if (cli({QStringLiteral("plan"), QStringLiteral("--all")}) != 0 ||
        cli({QStringLiteral("--json"), QStringLiteral("plan"), QStringLiteral("--all")}) != 0)
        status = 1;
    step("apply", [&] {
        const Result<PeoplePlan> plan = CPeople::Apply(nullptr);
        status |= plan.Ok() ? 0 : 1;
        return plan.value.Cards();
    });
    const int left = step("plan (nothing to change)", [&] {
        const Result<PeoplePlan> plan = CPeople::Plan(nullptr);
        status |= plan.Ok() ? 0 : 1;
        return plan.value.Cards();
    });
    if (left != 0)
        status = 1;
    return status;
}
