/*
 * Holds the store's lock for the object's whole life and begins its own transaction only when none
 * runs and Begin succeeds; destruction rolls back one not committed.
 */
#include "store/StoreBatch.h"

#include "store/StoreBackend.h"

CStoreBatch::CStoreBatch() : m_store(&Store())
{
    m_store->Lock().lock();
    m_open = !m_store->InTransaction() && m_store->Begin();
}

CStoreBatch::~CStoreBatch()
{
    if (m_open)
        m_store->Rollback();
    m_store->Lock().unlock();
}

bool CStoreBatch::Commit()
{
    if (!m_open)
        return true;
    m_open = false;
    if (m_store->Commit())
        return true;
    m_store->Rollback();
    return false;
}
