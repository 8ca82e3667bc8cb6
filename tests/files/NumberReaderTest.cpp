/*
 * Pins down how NumberReader takes numbers out of a text held in memory, which the file readers
 * depend on. Calls advance through the text: ReadInteger and ReadReal take the next token across
 * line ends, and SkipLine drops what is left of the current line. What happens when the numbers
 * run out depends on the mode given at construction.
 */
#include <gtest/gtest.h>

#include <cmath>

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

// The end is reported on every further call, for integers and reals alike, even when blank lines
// follow the last number.
TEST(NumberReader, ForAFileThatMustHoldAllItsNumbersAMissingOneIsAnError)
{
    NumberReader r("5 \r\n\r\n", lumbrevia::MissingAtEnd::IsFaulty);
    EXPECT_EQ(r.ReadInteger(), 5);
    EXPECT_THROW(r.ReadInteger(), InputError);
    EXPECT_THROW(r.ReadReal(), InputError);
}

TEST(NumberReader, LinesEndInCrLfLfOrALoneCr)
{
    NumberReader r("1 a\r2 b\n3 c\r\n4 d\r\r6");
    for (const int expected : {1, 2, 3, 4}) {
        EXPECT_EQ(r.ReadInteger(), expected);
        r.SkipLine();
    }
    r.SkipLine();  // the empty line between the two CRs
    EXPECT_EQ(r.ReadInteger(), 6);
    EXPECT_TRUE(r.AtEnd());
}

TEST(NumberReader, NumbersBeyondTheRangeOfARealAreErrorsAndThoseBelowItZero)
{
    // The value counts, not the exponent: 0.0001e313 and 100000e304 are both 1e309, above the
    // largest double of about 1.8e308.
    for (const char* text : {"1e309", "-1e309", "0.0001e313", "100000e304", "1e999999999999999999"}) {
        NumberReader r(text);
        EXPECT_THROW(r.ReadReal(), InputError) << text;
    }
    // 1000e-330 is 1e-327, below the smallest subnormal of about 4.9e-324. The result is zero but
    // keeps its sign.
    for (const char* text : {"1e-400", "-1e-400", "123e-999", "0.0000e99999", "1000e-330"}) {
        NumberReader r(text);
        const double v = r.ReadReal();
        EXPECT_EQ(v, 0.0) << text;
        EXPECT_EQ(std::signbit(v), text[0] == '-') << text;
    }
    NumberReader r("1e-310 1.7976931348623157e308");
    EXPECT_EQ(r.ReadReal(), 1e-310) << "a subnormal number is kept";
    EXPECT_EQ(r.ReadReal(), 1.7976931348623157e308);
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
    // nan, inf and 0x10 are forms that the C library's strtod would accept, so they guard the
    // reader's stricter grammar.
    for (const char* text : {"abc", "3650mm", "1,5", "nan", "inf", "1e", "--1", ".", "0x10", "1e999"}) {
        NumberReader r(text);
        EXPECT_THROW(r.ReadReal(), InputError) << text;
    }
    // An integer takes neither a fraction nor an exponent, even where the value is whole as in
    // 1e3, and 99999999999 does not fit 32 bits.
    for (const char* text : {"2.5", "1e3", "99999999999", "+-1"}) {
        NumberReader r(text);
        EXPECT_THROW(r.ReadInteger(), InputError) << text;
    }
}
