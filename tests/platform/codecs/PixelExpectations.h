#pragma once
// Expectations on decoded pixels shared by the codec tests.

#include <gtest/gtest.h>

#include <QColor>

namespace codectest {

// Each channel within a JPEG's rounding of the expected colour.
inline void ExpectNear(QRgb actual, QRgb expected)
{
    constexpr int kTolerance = 8;
    EXPECT_NEAR(qRed(actual), qRed(expected), kTolerance);
    EXPECT_NEAR(qGreen(actual), qGreen(expected), kTolerance);
    EXPECT_NEAR(qBlue(actual), qBlue(expected), kTolerance);
}

} // namespace codectest
