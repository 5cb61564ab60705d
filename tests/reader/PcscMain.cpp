// The PC/SC tests: one QApplication, and a /run of their own for their pcscd.
#include "TestPcscd.h"
#include "ui/OffscreenApp.h"

#include <gtest/gtest.h>

QString g_noPrivateRun;

int main(int argc, char** argv)
{
    g_noPrivateRun = TestPcscd::PrivateRun(); // before the application starts any thread
    COffscreenApp app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
