#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

// Tests need no display: Qt runs on its offscreen platform.
int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
