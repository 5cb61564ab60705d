#pragma once
#include <QString>
#include <functional>

// One operation of the user's on the store (an import, a copy, a pull, a
// removal, a site-wide grant...): everything it writes is one transaction,
// stored whole or not at all when the store fails under it (server gone, disk
// full, the process killed).
//
// A record refused for its own fields is still skipped and the others stored:
// the body runs once inside one transaction; when a record of it failed, that
// transaction is rolled back and the body runs again with every record under a
// savepoint of its own, so the refused ones are left out and the rest is
// committed together. The body must therefore be repeatable (it reads its
// input again) and reset what it counts.
class CStoreOperation {
public:
    struct Result {
        bool Stored = false; // committed; false: nothing of the operation is stored
        int Undone = 0;      // records refused for their own fields (when stored)
    };

    // Runs `body` as the operation `name` (the window's button or the command
    // line's command). The body returns false to abandon the operation: then
    // nothing of it is stored. Inside a running operation the body simply
    // joins that one's transaction (Stored then says whether the body kept
    // on; the running one's body decides what a nested failure means). So it
    // does in a transaction the caller opened itself, with every record under
    // a savepoint.
    static Result Run(const QString& name, const std::function<bool()>& body);

    // Inside a body: one record's statements, true when they were done. False
    // when the record was refused (it is left out and counted in Undone).
    // Outside any operation the record's statements run on their own.
    static bool Record(const std::function<bool()>& statements);

    // The operation running on this thread, or null.
    static CStoreOperation* Current();
    // True inside the pass that puts every record under a savepoint of its own,
    // where many records are not to be stored at once.
    static bool Careful() { return Current() && Current()->m_careful; }

    const QString& Name() const { return m_name; }

private:
    explicit CStoreOperation(QString name) : m_name(std::move(name)) {}
    bool Pass(const std::function<bool()>& body, bool careful);

    QString m_name;
    bool m_careful = false;   // each record under a savepoint
    bool m_broken = false;    // the store itself failed: nothing can be kept
    bool m_abandoned = false; // the body gave up: nothing is kept
    int m_refused = 0;
};

// Runs `op` (true when its record was stored) on every record of the chain as
// records of the running operation, or of one of its own when none runs.
// Returns how many records were left undone.
template <class Record, class Op> int StoreEachRecord(Record* list, Op op)
{
    int undone = 0;
    const auto each = [&] {
        undone = 0;
        for (Record* c = list; c; c = c->next)
            undone += CStoreOperation::Record([&] { return op(*c); }) ? 0 : 1;
        return true;
    };
    if (CStoreOperation::Current())
        each();
    else if (const CStoreOperation::Result r = CStoreOperation::Run(QString(), each); !r.Stored) {
        undone = 0;
        for (Record* c = list; c; c = c->next)
            ++undone;
    }
    return undone;
}
