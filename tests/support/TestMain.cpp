#include <gtest/gtest.h>

#include "Forms.h"
#include "TestFiles.h"

#include <QTemporaryDir>

#include <cstdlib>
#include <optional>

namespace {

constexpr const char* kFoldersMade = "MINIATURAS_TEST_FOLDERS_MADE";

} // namespace

// Tests need no display: Qt runs on its offscreen platform, started as the program starts it.
int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt's dialogs keep their settings in the user's configuration: the tests' go to a folder of
    // their own, so no run changes the next one or the user's. Pictures loaded through the
    // desktop's thumbnail cache never touch the user's own. A death test's child, started anew,
    // uses its parent's folders: it may end without unwinding, which would leave its own behind.
    std::optional<QTemporaryDir> configuration;
    std::optional<testsupport::TempDir> cacheHome;
    if (!getenv(kFoldersMade)) {
        configuration.emplace();
        setenv("XDG_CONFIG_HOME", configuration->path().toLocal8Bit().constData(), 1);
        cacheHome.emplace();
        setenv("XDG_CACHE_HOME", cacheHome->Path().c_str(), 1);
        setenv(kFoldersMade, "1", 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    platform::SetCommandLine(argc, argv);
    platform::Application->Initialize();
    // The tests expect the platform's texts in English, whatever the machine speaks.
    platform::Application->LoadTranslations("C");
    return RUN_ALL_TESTS();
}
