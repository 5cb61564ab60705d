#include "store/StoreOperation.h"

#include "store/StoreBackend.h"

namespace {
thread_local CStoreOperation* t_current = nullptr;
}

CStoreOperation* CStoreOperation::Current()
{
    return t_current;
}

bool CStoreOperation::Pass(const std::function<bool()>& body, bool careful)
{
    CStoreBackend& store = Store();
    m_careful = careful;
    m_broken = false;
    m_refused = 0;
    if (!store.Begin()) {
        store.Rollback();
        return false;
    }
    m_abandoned = !body();
    const bool kept = !m_abandoned && !m_broken;
    if (!kept || (m_refused > 0 && !careful)) {
        store.Rollback();
        return false;
    }
    if (!store.Commit()) {
        store.Rollback();
        m_broken = true;
        return false;
    }
    return true;
}

CStoreOperation::Result CStoreOperation::Run(const QString& name, const std::function<bool()>& body)
{
    CStoreBackend& store = Store();
    std::lock_guard guard(store.Lock());
    if (CStoreOperation* outer = t_current) {
        // Joins the running operation: what this body refuses counts there, and
        // whether a body that gave up ends that one is its own body's choice.
        const int before = outer->m_refused;
        const bool kept = body();
        return Result{kept && !outer->m_broken, outer->m_refused - before};
    }
    CStoreOperation op(name);
    t_current = &op;
    Result result;
    if (store.InTransaction()) {
        // Inside a transaction its caller opened and will end: every record
        // under a savepoint at once, as no pass can be rolled back and run again.
        op.m_careful = true;
        const bool kept = body();
        t_current = nullptr;
        return Result{kept && !op.m_broken, op.m_refused};
    }
    if (op.Pass(body, false)) {
        result.Stored = true;
    } else if (op.m_refused > 0 && !op.m_broken && !op.m_abandoned && op.Pass(body, true)) {
        result.Stored = true;
        result.Undone = op.m_refused;
    }
    t_current = nullptr;
    return result;
}

bool CStoreOperation::Record(const std::function<bool()>& statements)
{
    CStoreOperation* op = t_current;
    if (!op)
        return statements();
    if (op->m_broken)
        return false;
    CStoreBackend& store = Store();
    // A record the store itself failed under (the server gone, the disk full)
    // ends the operation: the transaction is lost, and a second pass would
    // store a part of it on a connection made afresh.
    const auto refuse = [&] {
        if (store.StoreFailed() || !store.InTransaction())
            op->m_broken = true;
        ++op->m_refused;
        return false;
    };
    if (!op->m_careful) {
        // The first refusal ends this pass: the careful one follows.
        if (op->m_refused > 0)
            return false;
        return statements() || refuse();
    }
    if (store.Execute(QStringLiteral("savepoint kvrecord")) != 0) {
        op->m_broken = true;
        return false;
    }
    if (statements()) {
        if (store.Execute(QStringLiteral("release savepoint kvrecord")) != 0)
            op->m_broken = true;
        return !op->m_broken;
    }
    refuse();
    if (!op->m_broken && (store.Execute(QStringLiteral("rollback to savepoint kvrecord")) != 0 ||
                          store.Execute(QStringLiteral("release savepoint kvrecord")) != 0))
        op->m_broken = true;
    return false;
}
