/*
 * Holds a commit open for tests, and wraps one write in a transaction unless one is already open.
 */
#include "store/StoreBackend.h"

#include "store/StoreOperation.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

void CStoreBackend::HoldBeforeCommit()
{
    static const bool hold = qEnvironmentVariableIsSet("KV_TEST_HOLD_BEFORE_COMMIT");
    if (!hold || !CStoreOperation::Current())
        return;
    std::fputs("holding before commit\n", stderr);
    std::fflush(stderr);
    char buffer[256];
    ssize_t n = 0;
    while ((n = ::read(STDIN_FILENO, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    }
}

int WriteInTransaction(CStoreBackend& store, const std::function<int()>& write)
{
    std::lock_guard guard(store.Lock());
    // Inside an open transaction, the caller's own Commit or Rollback decides; nothing here
    // commits.
    if (store.InTransaction())
        return write();
    if (!store.Begin()) {
        store.Rollback();
        return -1;
    }
    const int result = write();
    // A negative result keeps its own value; a failed commit reports -1.
    if (result < 0 || !store.Commit()) {
        store.Rollback();
        return result < 0 ? result : -1;
    }
    return result;
}
