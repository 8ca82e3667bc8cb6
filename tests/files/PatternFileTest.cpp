/*
 * Feeds pattern files built as text to ReadPatterns and checks the sizes, patterns and messages
 * that come back. The helpers stack up one layout, and load writes it to a temporary file and
 * reads it into fresh tables. Two outcomes are kept apart: a faulty file gives ok false with a
 * message, while one that merely ends early gives ok true with a notice. WritePatterns is tested
 * by reading its output back through the same reader.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>

#include "core/Arith.h"
#include "files/PatternFile.h"
#include "support/TempDir.h"

using namespace lumbrevia;
using lumbrevia::test::TempDir;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

std::string freeLines(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) s += "説明 " + std::to_string(i) + "\r\n";
    return s;
}

// Each record is the kind, then ts, bs, t, b, t1 and b1, then a name. The gap between ts and t,
// 132.5 - 130 = 2.5, returns in the composite sizes expected below.
std::string sizes()
{
    return "0 132.5 132.5 130 130 120 120  正角\r\n"
           "1 132.5 257.5 130 255 120 240  平角24\r\n"
           "2 132.5 287.5 130 285 120 270  平角27\r\n";
}

std::string ptnFile(const std::string& patterns) { return freeLines(12) + sizes() + freeLines(14) + patterns; }

std::string member(int kind, double x, double y) { return std::to_string(kind) + " 0 " + std::to_string(x) + " " + std::to_string(y) + "\r\n"; }

// The header holds Keikyu, the pith direction in degrees, four conditions and the member count.
// Members cycle through kinds 0, 1 and 2, so member 1 is "1 0 10.000000 -5.000000"; tests below
// search for pieces of this text, so its format matters.
std::string patternWith(int members)
{
    std::string p = "30 90 1 1 0 0 " + std::to_string(members) + "\r\n";
    for (int i = 0; i < members; ++i) p += member(i % 3, i * 10.0, -i * 5.0);
    return p;
}

struct Loaded {
    ReadResult result;
    TZaishu zaishu;
    TPatterns patterns;
};

Loaded load(const std::string& content)
{
    TempDir dir;
    Loaded l;
    l.result = ReadPatterns(dir.write("Lumbrevia.ptn", content), l.zaishu, l.patterns);
    return l;
}

}  // namespace

TEST(PatternFile, ReadsSizesPatternsAndDerivesComposites)
{
    Loaded l = load(ptnFile("30 90 1 1 0 0 2\r\n0 0 -70 0\r\n1 1 70 0 end of member\r\n"
                            "40 270 2 0 2 1 1 2 0 0 0\r\n"));
    ASSERT_TRUE(l.result.ok) << l.result.message;
    EXPECT_EQ(l.patterns.Num, 2);
    const TPtn& p = l.patterns.Pattern[0];
    EXPECT_EQ(p.Keikyu, 30);
    EXPECT_DOUBLE_EQ(p.ShinDir, Pi / 2);
    EXPECT_EQ(p.Joken.YusenZaishu, 1);
    EXPECT_EQ(p.Joken.Komi, 1);
    EXPECT_EQ(p.BuzaiNum, 2);
    // The file has no counts per kind; the reader tallies them from the members, here one of kind
    // 0 and one of kind 1.
    EXPECT_EQ(p.ZaishuNum, (std::array<int, 3>{1, 1, 0}));
    EXPECT_EQ(p.Buzai[1].Muki, 1);
    EXPECT_DOUBLE_EQ(p.Buzai[1].X, 70);
    // Header and member on one line load the same as on separate lines.
    EXPECT_EQ(l.patterns.Pattern[1].BuzaiNum, 1);
    EXPECT_EQ(l.patterns.Pattern[1].Buzai[0].Zaishu, 2);
    EXPECT_EQ(l.patterns.Pattern[1].Joken.Mawashi, 1);
    EXPECT_EQ(l.patterns.YusenStr[1], "平角24");

    // Indices below 0 are composites worked out from records 0 to 2, not read. With the 2.5 gap,
    // -1 is two squares, 130 + 2.5 + 130 = 262.5, and -3 is three, 3 * 130 + 2 * 2.5 = 395. For -2
    // the pitch is 12.5 wider than two squares, 277.5, and b is that less 2.5.
    EXPECT_DOUBLE_EQ(l.zaishu[-1].t, 130);
    EXPECT_DOUBLE_EQ(l.zaishu[-1].b, 262.5);
    EXPECT_DOUBLE_EQ(l.zaishu[-2].b, 275);
    EXPECT_DOUBLE_EQ(l.zaishu[-2].bs, 2 * 132.5 + 12.5);
    EXPECT_DOUBLE_EQ(l.zaishu[-3].b, 395);
    EXPECT_DOUBLE_EQ(l.zaishu[-4].b, 255 + 130 + 2.5);
    EXPECT_DOUBLE_EQ(l.zaishu[-5].bs, 287.5 + 132.5);
    EXPECT_DOUBLE_EQ(l.zaishu[-5].t1, 0);
}

// patternWith ends its own last line, so the extra line end makes an empty one. It is read as a
// header whose missing numbers are 0, which raises Num from 1 to 2.
TEST(PatternFile, AnEmptyLineAfterTheLastPatternIsOneMorePattern)
{
    Loaded l = load(ptnFile(patternWith(1) + "\r\n"));
    ASSERT_TRUE(l.result.ok);
    EXPECT_EQ(l.patterns.Num, 2);
    EXPECT_EQ(l.patterns.Pattern[1].Keikyu, 0);
    EXPECT_EQ(l.patterns.Pattern[1].BuzaiNum, 0);
}

TEST(PatternFile, Limits)
{
    std::string many;
    for (int i = 0; i < 256; ++i) many += patternWith(1);
    struct Case {
        std::string content;
        bool ok;
    };
    // Limits are tested on both sides: 20 members load and 21 do not, 10000 loads and 10000.5 does
    // not. The cases with a bad size drop record 0 from sizes() and put their own in its place, so
    // there are still three records.
    const Case cases[] = {
        {ptnFile(patternWith(20)), true},
        {ptnFile(patternWith(21)), false},
        {ptnFile(many), true},
        {ptnFile(many + patternWith(1)), false},
        {ptnFile("30 90 1 1 0 0 1\r\n3 0 0 0\r\n"), false},    // member kind outside 0..2
        {ptnFile("30 90 1 1 0 0 1\r\n-1 0 0 0\r\n"), false},   // composites are not read
        {ptnFile("30 ninety 1 1 0 0 0\r\n"), false},
        {freeLines(12) + "3 1 1 1 1 1 1\r\n" + sizes() + freeLines(14), false},  // size index outside -5..2
        {ptnFile("30 90 1 1 0 0 -2\r\n"), true},  // no members are read for a count below 1
        // Sizes, positions and the pith direction within ten metres (degrees) are read, however
        // far outside the log; beyond, or too large for a real, the file is faulty.
        {ptnFile("30 -10000 1 1 0 0 1\r\n1 0 10000 -10000\r\n"), true},
        {ptnFile("30 90 1 1 0 0 1\r\n1 0 10000.5 0\r\n"), false},
        {ptnFile("30 90 1 1 0 0 1\r\n1 0 0 -1e300\r\n"), false},
        {ptnFile("30 1e300 1 1 0 0 0\r\n"), false},
        {ptnFile("30 90 1 1 0 0 1\r\n1 0 1e400 0\r\n"), false},
        {freeLines(12) + "0 132.5 132.5 130 1e300 120 120\r\n" + sizes().substr(sizes().find('\n') + 1) + freeLines(14), false},
        {freeLines(12) + "0 132.5 132.5 130 -10001 120 120\r\n" + sizes().substr(sizes().find('\n') + 1) + freeLines(14), false},
        {ptnFile("30 90 1 1 0 0 99999999999\r\n"), false},  // a count beyond an integer
    };
    for (const Case& c : cases) {
        Loaded l = load(c.content);
        EXPECT_EQ(l.result.ok, c.ok) << c.content.substr(c.content.size() > 60 ? c.content.size() - 60 : 0);
        if (!c.ok) {
            // The fixed text, then the file and the line with the reason.
            EXPECT_THAT(l.result.message, StartsWith("パターンファイル 'Lumbrevia.ptn' に異常があります.\r\n("));
            EXPECT_THAT(l.result.message, HasSubstr("行目: "));
            // Even 256 good patterns ahead of the faulty one must not stay in the table.
            EXPECT_EQ(l.patterns.Num, 0) << "no partial load";
        }
    }
    Loaded l = load(ptnFile(many));
    EXPECT_EQ(l.patterns.Num, 256);
}

TEST(PatternFile, ASizeRecordGivenTwiceLeavesTheOtherKindZero)
{
    // Three records are read whatever their kinds, each stored under its own index. The second
    // record for kind 1 overwrites b = 4 with 255, and kind 2 keeps its zeros.
    Loaded l = load(freeLines(12) + "0 132.5 132.5 130 130 120 120\r\n1 1 2 3 4 5 6\r\n1 132.5 257.5 130 255 120 240\r\n" +
                    freeLines(14) + patternWith(1));
    ASSERT_TRUE(l.result.ok);
    EXPECT_DOUBLE_EQ(l.zaishu[1].b, 255);
    EXPECT_DOUBLE_EQ(l.zaishu[2].t, 0);
}

TEST(PatternFile, AFolderOrAPathThroughAFileIsNoPatternFile)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("Lumbrevia.ptn"));
    TZaishu z;
    TPatterns p;
    ReadResult r = ReadPatterns(dir.file("Lumbrevia.ptn"), z, p);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "パターンファイル 'Lumbrevia.ptn' に異常があります.\r\n(" + dir.file("Lumbrevia.ptn") +
                             ": フォルダです)");
    r = ReadPatterns(dir.write("plain", "1") + "/Lumbrevia.ptn", z, p);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "パターンファイル 'Lumbrevia.ptn' が見つかりません.");
}

TEST(PatternFile, MissingFile)
{
    TZaishu z;
    TPatterns p;
    const ReadResult r = ReadPatterns("/nonexistent/Lumbrevia.ptn", z, p);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "パターンファイル 'Lumbrevia.ptn' が見つかりません.");
}

TEST(PatternFile, WhatTheWriterWritesReadsBackAsIt)
{
    TZaishu z;
    z[0] = {132.5, 132.5, 130, 130, 120, 120, 0};
    z[1] = {132.5, 257.5, 130, 255, 120, 240, 0};
    z[2] = {132.5, 287.5, 130, 285, 120, 270, 0};
    auto patterns = std::make_unique<TPatterns>();
    // Directions as the reader makes them from degrees that decimals do not hold briefly,
    // positions with many digits, a pattern of 20 members and one without any.
    const Real dirs[] = {100.0 / 3 / 180 * Pi, 90.0 / 180 * Pi, -137.25 / 180 * Pi, 1e-9 / 180 * Pi};
    for (int j = 0; j < 4; ++j) {
        TPtn& p = patterns->Pattern[static_cast<std::size_t>(j)];
        p.Keikyu = 24 + 12 * j;
        p.ShinDir = dirs[j];
        p.Joken = {j % 3, j % 2, (j + 1) % 3, j / 2, 0, {}};
        p.BuzaiNum = j == 3 ? 0 : (j == 2 ? 20 : j + 1);
        for (int i = 0; i < p.BuzaiNum; ++i) {
            p.Buzai[static_cast<std::size_t>(i)] = {i % 3, i % 2, -131.25 + i / 3.0, 1e-7 * i - 0.1};
            // Tallied as the reader does it, since the counts are not in the file but are compared
            // below; 20 members give 7, 7 and 6.
            ++p.ZaishuNum[static_cast<std::size_t>(i % 3)];
        }
    }
    patterns->Num = 4;
    PatternFileText text;
    // One head line and three notes are far fewer than the 12 and 14 free lines the reader skips,
    // so the writer has to make up the rest or the numbers would be read from the wrong lines.
    text.Head = {"見出し 正角・平角"};
    text.Notes = {"一つ目", "", "三つ目"};
    TempDir dir;
    const std::string path = dir.file("Lumbrevia.ptn");
    ASSERT_TRUE(WritePatterns(path, z, *patterns, text));
    Loaded l;
    l.result = ReadPatterns(path, l.zaishu, l.patterns);
    ASSERT_TRUE(l.result.ok) << l.result.message;
    ASSERT_EQ(l.patterns.Num, 4);
    for (int k = 0; k <= 2; ++k) {
        EXPECT_EQ(l.zaishu[k].ts, z[k].ts);
        EXPECT_EQ(l.zaishu[k].bs, z[k].bs);
        EXPECT_EQ(l.zaishu[k].t1, z[k].t1);
        EXPECT_EQ(l.zaishu[k].b1, z[k].b1);
    }
    for (int j = 0; j < 4; ++j) {
        const TPtn& a = patterns->Pattern[static_cast<std::size_t>(j)];
        const TPtn& b = l.patterns.Pattern[static_cast<std::size_t>(j)];
        SCOPED_TRACE(j);
        EXPECT_EQ(b.Keikyu, a.Keikyu);
        // Exact equality, not nearness: the degrees written must turn back into the very same
        // radians.
        EXPECT_EQ(b.ShinDir, a.ShinDir);
        EXPECT_EQ(b.Joken.YusenZaishu, a.Joken.YusenZaishu);
        EXPECT_EQ(b.Joken.Komi, a.Joken.Komi);
        EXPECT_EQ(b.Joken.Shinmochi, a.Joken.Shinmochi);
        EXPECT_EQ(b.Joken.Mawashi, a.Joken.Mawashi);
        EXPECT_EQ(b.BuzaiNum, a.BuzaiNum);
        EXPECT_EQ(b.ZaishuNum, a.ZaishuNum);
        for (int i = 0; i < a.BuzaiNum; ++i) {
            const TBuzai& ma = a.Buzai[static_cast<std::size_t>(i)];
            const TBuzai& mb = b.Buzai[static_cast<std::size_t>(i)];
            EXPECT_EQ(mb.Zaishu, ma.Zaishu);
            EXPECT_EQ(mb.Muki, ma.Muki);
            EXPECT_EQ(mb.X, ma.X);
            EXPECT_EQ(mb.Y, ma.Y);
        }
    }
}

// Minus zero loses its sign, and 1e-7 is spelled out where common formatting would give 1e-07.
TEST(PatternFile, ExactNumbersAreShortAndWithoutExponent)
{
    const struct {
        double v;
        const char* text;
    } cases[] = {{0.0, "0"}, {-0.0, "0"}, {132.5, "132.5"}, {-35.75, "-35.75"}, {1e-7, "0.0000001"}, {0.1, "0.1"}};
    for (const auto& c : cases) EXPECT_EQ(ExactNumber(c.v), c.text);
}

TEST(PatternFile, AFileThatEndsEarlyLoadsAsReadAndSaysWhere)
{
    const std::string whole = ptnFile(patternWith(2) + patternWith(3));
    // Whole, and with the line end after its last number gone only: nothing to say of the first;
    // the second may have lost digits of its last number.
    EXPECT_TRUE(load(whole).result.notice.empty());
    // Only the two bytes of the line end are gone, yet the reader cannot know that -10.000000 was
    // complete, so it warns. Patterns are numbered from 0: pattern 1 is the second.
    const Loaded noLineEnd = load(whole.substr(0, whole.size() - 2));
    ASSERT_TRUE(noLineEnd.result.ok);
    EXPECT_THAT(noLineEnd.result.notice, HasSubstr("パターン 1 の数値が欠けているか途中で切れている"));
    // Cut inside the second pattern's members: its missing numbers read as 0, and said.
    const std::string cut = whole.substr(0, whole.rfind("1 0 "));
    // The last "1 0 " starts member 1 of the second pattern, so the header still promises 3
    // members and one is left. The others become zeros, hence X is 0 instead of 10.
    const Loaded l = load(cut);
    ASSERT_TRUE(l.result.ok) << l.result.message;
    EXPECT_EQ(l.patterns.Num, 2);
    EXPECT_EQ(l.patterns.Pattern[1].Buzai[1].X, 0.0);
    EXPECT_THAT(l.result.notice, StartsWith("パターンファイル '"));
    EXPECT_THAT(l.result.notice, HasSubstr("パターン 1 の数値が欠けている"));
    // Cut among the lumber sizes.
    const Loaded sizesCut = load(freeLines(12) + sizes().substr(0, 40));
    // 40 bytes hold record 0 with its line end, 39 bytes in UTF-8, and the leading 1 of the next
    // record. The load still counts as ok.
    ASSERT_TRUE(sizesCut.result.ok);
    EXPECT_THAT(sizesCut.result.notice, HasSubstr("材種の寸法の数値が欠けている"));
}

TEST(PatternFile, NumbersHoldingControlCharactersAndFilesBeyondTheLimitAreFaulty)
{
    std::string text = ptnFile(patternWith(2));
    // Splits the 10.000000 of member 1 into 1, NUL, 0.000000. Taken as a separator, the NUL would
    // silently give X = 1 and Y = 0 instead of 10 and -5.
    text.insert(text.rfind("10.0") + 1, std::string(1, '\0'));
    Loaded l = load(text);
    EXPECT_FALSE(l.result.ok);
    EXPECT_THAT(l.result.message, HasSubstr("数値の中に制御文字があります"));

    TempDir dir;
    const std::string path = dir.write("Lumbrevia.ptn", ptnFile(patternWith(2)));
    std::filesystem::resize_file(path, 1LL << 30);  // sparse: no block of it on the disk
    TZaishu z;
    TPatterns p;
    const ReadResult r = ReadPatterns(path, z, p);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "パターンファイル 'Lumbrevia.ptn' に異常があります.\r\n(" + path +
                             ": ファイルが大きすぎます (上限 16 MiB))");
}
