#include <gtest/gtest.h>

#include "files/NumberReader.h"

using lumbrevia::InputError;
using lumbrevia::NumberReader;

TEST(NumberReader, NumbersAreSeparatedByBlanksTabsAndLineEnds)
{
    NumberReader r("1\t2.5  -3\r\n\r\n 4e2 .5 6.\n+7");
    EXPECT_EQ(r.ReadInteger(), 1);
    EXPECT_DOUBLE_EQ(r.ReadReal(), 2.5);
    EXPECT_EQ(r.ReadInteger(), -3);
    EXPECT_DOUBLE_EQ(r.ReadReal(), 400.0);
    EXPECT_DOUBLE_EQ(r.ReadReal(), 0.5);
    EXPECT_DOUBLE_EQ(r.ReadReal(), 6.0);
    EXPECT_EQ(r.ReadInteger(), 7);
    EXPECT_TRUE(r.AtEnd());
}

TEST(NumberReader, NumbersMissingAtTheEndReadAsZero)
{
    NumberReader r("5 \r\n");
    EXPECT_EQ(r.ReadInteger(), 5);
    EXPECT_EQ(r.ReadInteger(), 0);
    EXPECT_DOUBLE_EQ(r.ReadReal(), 0.0);
}

TEST(NumberReader, SkipLineDropsTheRestOfTheLine)
{
    NumberReader r("1 two three\r\n2 : comment 9\r\n3");
    EXPECT_EQ(r.ReadInteger(), 1);
    r.SkipLine();
    EXPECT_EQ(r.ReadInteger(), 2);
    r.SkipLine();
    EXPECT_FALSE(r.AtEnd());
    EXPECT_EQ(r.ReadInteger(), 3);
    EXPECT_TRUE(r.AtEnd());
}

TEST(NumberReader, MalformedTokensAreInputErrors)
{
    for (const char* text : {"abc", "3650mm", "1,5", "nan", "inf", "1e", "--1", ".", "0x10", "1e999"}) {
        NumberReader r(text);
        EXPECT_THROW(r.ReadReal(), InputError) << text;
    }
    for (const char* text : {"2.5", "1e3", "99999999999", "+-1"}) {
        NumberReader r(text);
        EXPECT_THROW(r.ReadInteger(), InputError) << text;
    }
}
