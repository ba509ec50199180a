#include <gtest/gtest.h>

#include "Forms.h"
#include "TestFiles.h"

#include <cstdlib>

// Tests need no display: Qt runs on its offscreen platform, started as the program starts it.
int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Pictures loaded through the desktop's thumbnail cache never touch the user's own.
    const testsupport::TempDir cacheHome;
    setenv("XDG_CACHE_HOME", cacheHome.Path().c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    platform::SetCommandLine(argc, argv);
    platform::Application->Initialize();
    return RUN_ALL_TESTS();
}
