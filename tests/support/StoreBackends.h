#pragma once
#include "store/StoreBackend.h"
#include "support/PgTestServer.h"
#include "support/TestProgramDir.h"

#include <QStringList>
#include <gtest/gtest.h>

// The two stores a suite runs on: the program directory's database file and
// an empty database on this process's own PostgreSQL server. A suite derives
// from BackendTest and is instantiated with KV_ON_EVERY_BACKEND; its cases
// are named .../Sqlite and .../Postgres.
enum class Backend { Sqlite, Postgres };

class BackendTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        if (GetParam() == Backend::Postgres) {
            const QString error = OpenStoreAt(PgTestServer::Get().FreshDatabase());
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        }
    }
    bool OnServer() const { return GetParam() == Backend::Postgres; }
    // What a command line is given to work on this store: the file needs nothing.
    QStringList StoreArgs() const
    {
        if (!OnServer())
            return {};
        return {QStringLiteral("--store"), PgTestServer::Get().Url(QStringLiteral("kvtest"))};
    }

    TestProgramDir dir;
};

#define KV_ON_EVERY_BACKEND(Suite)                                                                 \
    INSTANTIATE_TEST_SUITE_P(Store, Suite, ::testing::Values(Backend::Sqlite, Backend::Postgres),  \
                             [](const ::testing::TestParamInfo<Backend>& info) {                   \
                                 return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";     \
                             })
