/*
 * Checks printf-style formatting with typed arguments, including the errors for missing,
 * mismatched or unknown conversions, and the helpers that split paths and parse integers.
 */
#include "System.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Format, FillsIntegersAndStringsLikePrintf)
{
    struct Case {
        String got, expected;
    };
    // The width row shows padding on either side: 42 in five places gets three leading spaces, and
    // 7 in three places gets two trailing ones.
    const Case cases[] = {
        { Format("List index out of bounds (%d)", -1), "List index out of bounds (-1)" },
        { Format("Cannot assign a %s to a %s", "TPicture", String("TMiniaturaItem")),
            "Cannot assign a TPicture to a TMiniaturaItem" },
        { Format("Pos. actual= %d     Pos. Nueva=%d", 0, -261), "Pos. actual= 0     Pos. Nueva=-261" },
        { Format("(%d) - %s", 3, ""), "(3) - " },
        { Format("%5d|%-3d|%x|%%", 42, 7, 255u), "   42|7  |ff|%" },
        { Format("Unknown picture file extension (.%s)", "txt"), "Unknown picture file extension (.txt)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST(Format, RejectsMissingOrMismatchedArguments)
{
    EXPECT_THROW(Format("%d %d", 1), EConvertError);
    EXPECT_THROW(Format("%d", "text"), EConvertError);
    EXPECT_THROW(Format("%q", 1), EConvertError);
}

TEST(StringRoutines, PathsAndNumbers)
{
    EXPECT_EQ(ExtractFilePath("/opt/demo/bin/demo"), "/opt/demo/bin/");
    EXPECT_EQ(ExtractFilePath("demo"), "");
    EXPECT_EQ(ExtractFileExt("/a.b/photo.JPG"), ".JPG");
    // The dot belongs to a folder name, so the last part has no extension.
    EXPECT_EQ(ExtractFileExt("/a.b/folder"), "");
    int v = 0;
    EXPECT_TRUE(TryStrToInt(" -12 ", v));
    EXPECT_EQ(v, -12);
    EXPECT_FALSE(TryStrToInt("1x", v));
    EXPECT_FALSE(TryStrToInt("", v));
    // Both failed parses left the earlier -12 untouched.
    EXPECT_EQ(v, -12);
}
