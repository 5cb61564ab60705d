/*
 * Lays out a temporary program directory from the schema and pictures, makes it the program's
 * directory and opens its database file as the store, which destruction closes again.
 */
#include "support/TestProgramDir.h"

#include "base/ProgramDir.h"
#include "store/CppSQLite3DB.h"
#include "store/ProgramLayout.h"
#include "store/SqliteStore.h"
#include "store/StoreBackend.h"

#include <gtest/gtest.h>

TestProgramDir::TestProgramDir()
    : m_dir(QDir::tempPath() + QStringLiteral("/kestrovane-test-XXXXXX"))
{
    const QString error =
        LayoutProgramDir(m_dir.path(), QStringLiteral(KV_SCHEMA), QStringLiteral(KV_PICTURES));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    SetProgramDir(m_dir.path());
    CSqliteStore::OpenFile(DbPath());
}

TestProgramDir::~TestProgramDir()
{
    CloseStore();
}
