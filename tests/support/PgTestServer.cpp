/*
 * Runs a throwaway PostgreSQL server for the tests. BinDir finds the server programs, and Get
 * makes one process-wide instance that runs initdb in its temporary folder and starts the server
 * with pg_ctl on a socket inside that folder. The destructor stops the server again. Commands run
 * as the current user, or through runuser as postgres when started as root, since the server will
 * not run as root. FreshDatabase drops and recreates a database with Admin's one-shot libpq
 * connection and returns the URL for the store to open.
 */
#include "support/PgTestServer.h"

#include <QDir>
#include <QProcess>
#include <cstdio>
#include <cstdlib>
#include <libpq-fe.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// listen_addresses is empty, so the server listens only on the socket in its own folder; the port
// only names that socket file and cannot clash with another server's TCP port.
constexpr int kPort = 5432; // on the folder's own socket, so any number serves

bool AsRoot()
{
    return geteuid() == 0;
}

// Under root the server user is postgres; otherwise it is the current user, or postgres when that
// user has no passwd entry.
QString ServerUser()
{
    if (AsRoot())
        return QStringLiteral("postgres");
    const passwd* pw = getpwuid(geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QStringLiteral("postgres");
}

} // namespace

QString PgTestServer::BinDir()
{
    // A directory given in KV_PG_BINDIR is used only if it holds initdb; otherwise the result is
    // empty and no search is made.
    const QString given = qEnvironmentVariable("KV_PG_BINDIR");
    if (!given.isEmpty())
        return QFileInfo::exists(given + QStringLiteral("/initdb")) ? given : QString();
    QDir lib(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Version folders are sorted by number, highest first, so 16 is tried before 15; a name that
    // is not a number counts as 0.
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& v : versions) {
        const QString bin = lib.filePath(v + QStringLiteral("/bin"));
        if (QFileInfo::exists(bin + QStringLiteral("/initdb")) &&
            QFileInfo::exists(bin + QStringLiteral("/pg_ctl")))
            return bin;
    }
    return QString();
}

PgTestServer& PgTestServer::Get()
{
    // This lambda runs once per process. Exit code 77 is conventionally read by test runners as a
    // skip, and _Exit ends the process without running destructors.
    static PgTestServer* server = [] {
        if (BinDir().isEmpty()) {
            std::fprintf(stderr, "SKIP: no PostgreSQL server binaries (initdb, pg_ctl) under "
                                 "/usr/lib/postgresql; scripts/setup.sh installs them.\n");
            std::fflush(stderr);
            std::_Exit(77);
        }
        // As a function-local static, the instance lives until program exit, when its destructor
        // stops the server.
        static PgTestServer instance;
        if (!instance.Init()) {
            std::fprintf(stderr, "The test's PostgreSQL server did not start; see %s\n",
                         qPrintable(instance.m_dir.filePath(QStringLiteral("server.log"))));
            std::fflush(stderr);
            std::_Exit(1);
        }
        return &instance;
    }();
    return *server;
}

int PgTestServer::RunAsServerUser(const QStringList& command, QString* output) const
{
    QStringList args = command;
    QString program = args.takeFirst();
    // Under root the command becomes: runuser -u <server user> -- program args.
    if (AsRoot()) {
        args =
            QStringList{QStringLiteral("-u"), ServerUser(), QStringLiteral("--"), program} + args;
        program = QStringLiteral("runuser");
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(m_dir.path());
    p.start(program, args);
    // Waits up to two minutes; a command still running then is killed and reported as -1, the same
    // as a crash.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool PgTestServer::Init()
{
    if (!m_dir.isValid())
        return false;
    m_bin = BinDir();
    if (AsRoot()) {
        const passwd* pw = getpwnam("postgres");
        // Under root the temporary folder is handed to postgres, so initdb, running as that user,
        // can write in it.
        if (!pw || chown(m_dir.path().toLocal8Bit().constData(), pw->pw_uid, pw->pw_gid) != 0)
            return false;
    }
    QString out;
    // Trust authentication, UTF-8 and the C locale give every test the same plain matching rules;
    // --no-sync skips flushing because the data is thrown away.
    const int rc = RunAsServerUser(
        {m_bin + QStringLiteral("/initdb"), QStringLiteral("-D"),
         m_dir.filePath(QStringLiteral("data")), QStringLiteral("-A"), QStringLiteral("trust"),
         QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-E"),
         QStringLiteral("UTF8"), QStringLiteral("--locale=C"), QStringLiteral("--no-sync")},
        &out);
    if (rc != 0) {
        std::fprintf(stderr, "initdb failed: %s\n", qPrintable(out));
        return false;
    }
    return Start();
}

bool PgTestServer::Start()
{
    // Turning fsync and full page writes off trades durability for speed; max_connections caps the
    // clients the tests can open at once.
    const QString options =
        QStringLiteral("-k %1 -p %2 -c listen_addresses= -c fsync=off -c full_page_writes=off "
                       "-c max_connections=40")
            .arg(m_dir.path())
            .arg(kPort);
    QString out;
    const int rc =
        RunAsServerUser({m_bin + QStringLiteral("/pg_ctl"), QStringLiteral("-D"),
                         m_dir.filePath(QStringLiteral("data")), QStringLiteral("-l"),
                         m_dir.filePath(QStringLiteral("server.log")), QStringLiteral("-w"),
                         QStringLiteral("-o"), options, QStringLiteral("start")},
                        &out);
    m_running = rc == 0;
    if (!m_running)
        std::fprintf(stderr, "pg_ctl start failed: %s\n", qPrintable(out));
    return m_running;
}

bool PgTestServer::Stop()
{
    if (!m_running)
        return true;
    const int rc = RunAsServerUser({m_bin + QStringLiteral("/pg_ctl"), QStringLiteral("-D"),
                                    m_dir.filePath(QStringLiteral("data")), QStringLiteral("-m"),
                                    QStringLiteral("immediate"), QStringLiteral("-w"),
                                    QStringLiteral("stop")});
    // A failed stop leaves m_running true, so a later call, such as the destructor's, tries again.
    m_running = rc != 0;
    return rc == 0;
}

PgTestServer::~PgTestServer()
{
    Stop();
}

QString PgTestServer::Url(const QString& name) const
{
    return QStringLiteral("postgresql:///%1?host=%2&port=%3&user=postgres")
        .arg(name, m_dir.path())
        .arg(kPort);
}

QString PgTestServer::Admin(const QString& sql, const QString& name) const
{
    // Each call opens and closes its own connection to the named database.
    PGconn* conn = PQconnectdb(Url(name).toUtf8().constData());
    QString answer;
    if (PQstatus(conn) != CONNECTION_OK) {
        answer = QStringLiteral("ERROR: ") + QString::fromUtf8(PQerrorMessage(conn));
    } else {
        // Notices, such as the one from a drop of a missing database, are dropped instead of
        // printed.
        PQsetNoticeProcessor(
            conn, [](void*, const char*) {}, nullptr);
        PGresult* r = PQexec(conn, sql.toUtf8().constData());
        const ExecStatusType s = PQresultStatus(r);
        // The answer is the first column of the first row when rows come back, an "ERROR: " text
        // when the command fails, and otherwise empty.
        if (s == PGRES_TUPLES_OK && PQntuples(r) > 0)
            answer = QString::fromUtf8(PQgetvalue(r, 0, 0));
        else if (s != PGRES_TUPLES_OK && s != PGRES_COMMAND_OK)
            answer = QStringLiteral("ERROR: ") + QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
    }
    PQfinish(conn);
    return answer.trimmed();
}

QString PgTestServer::FreshDatabase(const QString& name)
{
    // with (force) ends other sessions on the database before dropping it; the drop's answer is
    // ignored.
    Admin(QStringLiteral("drop database if exists %1 with (force)").arg(name));
    const QString made = Admin(QStringLiteral("create database %1").arg(name));
    // A failed create is only printed; the URL is returned anyway, so the failure shows when the
    // store opens it.
    if (made.startsWith(QLatin1String("ERROR")))
        std::fprintf(stderr, "%s\n", qPrintable(made));
    return Url(name);
}
