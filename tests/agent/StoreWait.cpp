// store-wait URL CHANNELS QUERY [SECONDS]: waits on a server store until QUERY's
// first value reads true ("t"), as a script's event: it listens on CHANNELS
// (comma-separated) and asks again at each notice that comes, and once a second
// for what changes without one. Prints the notices it saw on standard output.
// Exit 0 when the query read true, 1 when SECONDS (default 120: a hang guard)
// passed first, 2 on a bad call or a lost connection.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libpq-fe.h>
#include <string>
#include <sys/select.h>

namespace {

using Clock = std::chrono::steady_clock;

// Whether the query's first value reads true.
bool QueryTrue(PGconn* conn, const char* query)
{
    PGresult* r = PQexec(conn, query);
    const bool yes = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 &&
                     std::strcmp(PQgetvalue(r, 0, 0), "t") == 0;
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        std::fprintf(stderr, "store-wait: %s", PQresultErrorMessage(r));
    PQclear(r);
    return yes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: store-wait URL CHANNELS QUERY [SECONDS]\n");
        return 2;
    }
    const int seconds = argc == 5 ? std::atoi(argv[4]) : 120;
    PGconn* conn = PQconnectdb(argv[1]);
    if (PQstatus(conn) != CONNECTION_OK) {
        std::fprintf(stderr, "store-wait: %s", PQerrorMessage(conn));
        PQfinish(conn);
        return 2;
    }
    std::string channels = argv[2];
    for (size_t from = 0; from <= channels.size();) {
        const size_t comma = std::min(channels.find(',', from), channels.size());
        const std::string name = channels.substr(from, comma - from);
        from = comma + 1;
        if (name.empty())
            continue;
        char* quoted = PQescapeIdentifier(conn, name.c_str(), name.size());
        PQclear(PQexec(conn, ("listen " + std::string(quoted)).c_str()));
        PQfreemem(quoted);
    }
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    int status = 1;
    while (Clock::now() < end) {
        if (QueryTrue(conn, argv[3])) {
            status = 0;
            break;
        }
        const int fd = PQsocket(conn);
        fd_set in;
        FD_ZERO(&in);
        FD_SET(fd, &in);
        timeval second{1, 0};
        if (select(fd + 1, &in, nullptr, nullptr, &second) < 0 && errno != EINTR)
            break;
        if (!PQconsumeInput(conn)) {
            std::fprintf(stderr, "store-wait: %s", PQerrorMessage(conn));
            status = 2;
            break;
        }
        while (PGnotify* n = PQnotifies(conn)) {
            std::printf("%s %s\n", n->relname, n->extra);
            PQfreemem(n);
        }
        std::fflush(stdout);
    }
    PQfinish(conn);
    return status;
}
