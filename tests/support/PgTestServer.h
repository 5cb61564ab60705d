#pragma once
#include <QString>
#include <QTemporaryDir>

// A throwaway PostgreSQL server of this test process: a cluster of its own in
// a temporary folder, reached only through a Unix socket there (no TCP port),
// started on first use and stopped when the process ends. As root the server
// runs as the postgres user, since it refuses to run as root.
class PgTestServer {
public:
    // The server of this process, started on first use. Where no server
    // binaries are installed the process ends at once with status 77 (ctest's
    // skip) after saying why.
    static PgTestServer& Get();
    // The folder of initdb and pg_ctl, or empty when there is none.
    static QString BinDir();

    // A libpq URL of database `name` on this server.
    QString Url(const QString& name) const;
    // An empty database made afresh (any earlier one of the name dropped), and its URL.
    QString FreshDatabase(const QString& name = QStringLiteral("kvtest"));
    // Runs one statement on database `name` through a connection of its own;
    // returns the first column of the first row, or "ERROR: ..." on failure.
    QString Admin(const QString& sql, const QString& name = QStringLiteral("postgres")) const;

    // Stops the server at once (as a crash would) and starts it again.
    bool Stop();
    bool Start();

    ~PgTestServer();

private:
    PgTestServer() = default;
    bool Init();
    int RunAsServerUser(const QStringList& command, QString* output = nullptr) const;

    QTemporaryDir m_dir{QStringLiteral("/tmp/kv-pg-XXXXXX")};
    QString m_bin;
    bool m_running = false;
};
