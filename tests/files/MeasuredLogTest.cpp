#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/Arith.h"
#include "files/MeasuredLog.h"
#include "support/LogText.h"
#include "support/TempDir.h"

using namespace lumbrevia;
using lumbrevia::test::TempDir;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

// Entries 0 to 35 are the top end and 36 to 71 the butt end. The values lie between 143 and 157
// for the first and between 173 and 187 for the second, so ends that were swapped or read out of
// step would show.
std::array<double, 72> unevenRadii()
{
    std::array<double, 72> r{};
    for (int i = 0; i < 72; ++i) r[static_cast<std::size_t>(i)] = 150 + 7 * std::sin(i * 0.7) + (i >= 36 ? 30 : 0);
    return r;
}

// Files that no device writes any more: none is waited for.
const LogSettling QuickSettling{std::chrono::milliseconds(20), 5, std::chrono::milliseconds(0)};

}  // namespace

TEST(MeasuredLog, RadiiOnePerLineAndAllOnOneLineLoadAlike)
{
    TempDir dir;
    const auto radii = unevenRadii();
    TLog a, b;
    // The last argument of logText sets how many radii stand on a line: 1 here, 36 below. The
    // reader must not care.
    ASSERT_TRUE(ReadMeasuredLog(dir.write("a.dat", test::logText(30, 1700, 3650, radii, 1)), {}, a).ok);
    ASSERT_TRUE(ReadMeasuredLog(dir.write("b.dat", test::logText(30, 1700, 3650, radii, 36)), {}, b).ok);
    EXPECT_EQ(a.LNum, 37);
    EXPECT_EQ(b.LNum, 37);
    // Sections 0 and LNum are the two measured ends. In each, point 0 is the pith and points 1 to
    // 36 go round the outline in steps of 10 degrees.
    for (int s : {0, 37})
        for (int k = 0; k <= 36; ++k) {
            EXPECT_EQ(a.Danmen[s][k].x, b.Danmen[s][k].x);
            EXPECT_EQ(a.Danmen[s][k].y, b.Danmen[s][k].y);
        }
    // The measured polygon around the pith at the origin.
    EXPECT_EQ(a.Danmen[0][0].x, 0.0);
    EXPECT_NEAR(a.Danmen[0][1].x, radii[0], 1e-12);
    EXPECT_NEAR(a.Danmen[0][10].y, radii[9], 1e-12);  // 90 degrees
    // Point 19 lies at 18 x 10 = 180 degrees, and the butt end's radii start at 36, hence index 36
    // + 18 = 54 and a negative x.
    EXPECT_NEAR(a.Danmen[37][19].x, -radii[54], 1e-12);  // 180 degrees at the butt end
    EXPECT_DOUBLE_EQ(a.MagariR, 30);
    EXPECT_DOUBLE_EQ(a.MagariZ, 1700);
}

TEST(MeasuredLog, CorrectionShiftsThePithAndScalesTheRadii)
{
    TempDir dir;
    const auto radii = test::circleRadii(100, 200);
    ShapeCorrection c;
    c.SueX = 10;
    c.SueY = -20;
    c.MotoX = 5;
    c.SueScale = 1.5;
    c.MotoScale = 0.5;
    TLog log;
    ASSERT_TRUE(ReadMeasuredLog(dir.write("c.dat", test::logText(0, 0, 1000, radii)), c, log).ok);
    // The radius is scaled first and the shift taken off afterwards: 100 x 1.5 - 10 = 140.
    // Shifting before scaling would give 135.
    EXPECT_NEAR(log.Danmen[0][1].x, 150 - 10, 1e-12);
    EXPECT_NEAR(log.Danmen[0][1].y, 0 + 20, 1e-12);
    // The butt end has its own factor: 200 x 0.5 = 100, with no shift in y because MotoY is left
    // at its default.
    EXPECT_NEAR(log.Danmen[log.LNum][10].y, 100, 1e-12);
    EXPECT_NEAR(log.Danmen[log.LNum][10].x, 100 * std::cos(Pi / 2) - 5, 1e-12);
    EXPECT_EQ(log.Danmen[0][0].x, 0.0);  // the pith stays at the origin; the outline moves
}

TEST(MeasuredLog, AFileCutShortIsFaultyButItsLineEndsAreFree)
{
    struct Case {
        const char* what;
        std::string text;
        bool ok;
    };
    const std::string whole = test::logText(30, 1700, 3650, test::circleRadii(100, 120));
    std::string noFinalLineEnd = whole;
    noFinalLineEnd.erase(noFinalLineEnd.size() - 2);
    std::string crOnly;
    for (const char ch : whole)
        if (ch != '\n') crOnly += ch;
    std::string lfOnly;
    for (const char ch : whole)
        if (ch != '\r') lfOnly += ch;
    const Case cases[] = {
        {"whole", whole, true},
        {"blank lines after the last number", whole + "\r\n\r\n  \r\n", true},
        {"no line end after the last number", noFinalLineEnd + "  ", true},
        {"CR line ends", crOnly, true},
        {"LF line ends", lfOnly, true},
        {"last butt radius missing", whole.substr(0, whole.rfind("120")), false},
        {"butt end missing", whole.substr(0, whole.find("butt end")), false},
        {"cut inside the header", whole.substr(0, whole.find("3650")), false},
        {"empty", "", false},
        // 120 cut after its 12, or after its 1: a radius of 12 or 1 mm if it were read.
        {"cut inside the last number", noFinalLineEnd.substr(0, noFinalLineEnd.size() - 1), false},
        {"cut after the first digit of the last number", noFinalLineEnd.substr(0, noFinalLineEnd.size() - 2), false},
        {"cut right after the last number", noFinalLineEnd, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.write("log.dat", c.text);
        TLog log;
        const ReadResult r = ReadMeasuredLog(path, {}, log, QuickSettling);
        EXPECT_EQ(r.ok, c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(log.LNum, 37) << c.what;
            EXPECT_NEAR(log.Danmen[37][36].x, 120 * std::cos(350 * Pi / 180), 1e-9) << c.what;
        } else {
            EXPECT_THAT(r.message, StartsWith(FaultyLogMessage(path) + "\r\n(")) << c.what;
            EXPECT_THAT(r.message, testing::AnyOf(HasSubstr("途中で終わって"), HasSubstr("途中で切れて"))) << c.what;
        }
    }
}

TEST(MeasuredLog, RadiiAndBowBeyondTenMetresOrNotFiniteAreFaulty)
{
    struct Case {
        std::string radius;  // the text of the first top-end radius
        std::string bow;     // the text of the bow height
        bool ok;
    };
    const Case cases[] = {
        {"10000", "30", true},        {"-10000", "30", true},    {"0", "0", true},
        {"-5", "-10000", true},       {"1e-400", "30", true},    {"10000.001", "30", false},
        {"-10001", "30", false},      {"1e308", "30", false},    {"1e400", "30", false},
        {"nan", "30", false},         {"inf", "30", false},      {"-infinity", "30", false},
        {"150", "10000.5", false},    {"150", "1e300", false},   {"150", "NaN", false},
    };
    for (const Case& c : cases) {
        std::string text = test::logText(30, 1700, 3650, test::circleRadii(150, 160));
        text.replace(text.find("150"), 3, c.radius);
        text.replace(text.find("30 1700"), 2, c.bow);
        TempDir dir;
        const std::string path = dir.write("log.dat", text);
        TLog log;
        const ReadResult r = ReadMeasuredLog(path, {}, log);
        EXPECT_EQ(r.ok, c.ok) << c.radius << " " << c.bow;
        if (!c.ok) {
            EXPECT_THAT(r.message, StartsWith(FaultyLogMessage(path) + "\r\n(")) << c.radius << " " << c.bow;
        }
    }
}

TEST(MeasuredLog, FreeTextLinesMayHoldAnyBytes)
{
    std::string text = test::logText(30, 1700, 3650, test::circleRadii(150, 160));
    // Code page 932 ("原木データ 計測"), a lone high byte and a NUL in the two free lines.
    text.replace(0, text.find("\r\n"), "\x8c\xb4\x96\xd8\x83\x66\x81\x5b\x83\x5e \x8c\x76\x91\xaa \xff");
    // The NUL is built as a string of length one, since a literal "\0" would be taken as an empty
    // C string.
    text.insert(text.find("free line") + 4, std::string(1, '\0'));
    TempDir dir;
    TLog log;
    ASSERT_TRUE(ReadMeasuredLog(dir.write("log.dat", text), {}, log).ok);
    EXPECT_EQ(log.LNum, 37);
    EXPECT_NEAR(log.Danmen[0][1].x, 150, 1e-12);
}

TEST(MeasuredLog, LengthLimits)
{
    struct Case {
        double zaicho;
        bool ok;
        int lnum;
    };
    // 3650 mm gives 37 sections; 4999 the longest log whose envelope, allowance outline and wane
    // table all fit; from 5000 mm the log is refused with a message that says why, and from
    // 5200 mm (53 sections) the file is faulty.
    for (const Case& c : {Case{3650, true, 37}, Case{0, true, 1}, Case{4999, true, 50}, Case{5000, false, 0},
                          Case{5100, false, 0}, Case{5200, false, 0}, Case{-150, false, 0}, Case{1e300, false, 0}}) {
        TempDir dir;
        const std::string path = dir.write("len.dat", test::logText(10, 500, c.zaicho, test::circleRadii(100, 110)));
        TLog log;
        const ReadResult r = ReadMeasuredLog(path, {}, log);
        EXPECT_EQ(r.ok, c.ok) << c.zaicho;
        if (c.ok) {
            EXPECT_EQ(log.LNum, c.lnum);
        } else {
            EXPECT_EQ(log.LNum, 0) << "no section index is stored for a refused log";
        }
        if (c.zaicho >= 5000 && c.zaicho < 5200) {
            EXPECT_NE(r.message.find("長すぎます"), std::string::npos) << r.message;
            EXPECT_NE(r.message.find("5000 mm 未満"), std::string::npos) << r.message;
        } else if (!c.ok) {
            EXPECT_EQ(r.message, FaultyLogMessage(path, "材長が範囲外です"));
        }
    }
}

TEST(MeasuredLog, FaultyFileGivesTheFixedMessageAndKeepsWhatWasStored)
{
    TempDir dir;
    std::string text = test::logText(30, 1700, 3650, test::circleRadii(100, 120));
    const std::size_t at = text.find("100");
    text.replace(at, 3, "1O0");
    const std::string path = dir.write("bad.dat", text);
    TLog log;
    const ReadResult r = ReadMeasuredLog(path, {}, log);
    EXPECT_FALSE(r.ok);
    // The fixed text, then the reason with the line of the number.
    EXPECT_EQ(r.message, "計測データ\r\n  '" + path + "'\r\nに異常があります.\r\n(5 行目: 数値として読めない値 '1O0')");
    EXPECT_DOUBLE_EQ(log.Zaicho, 3650);  // stored before the fault
    EXPECT_EQ(log.LNum, 0);
}

TEST(MeasuredLog, WhatIsNoReadableFileIsAnError)
{
    TempDir dir;
    const std::string file = dir.write("file.dat", "x");
    std::filesystem::create_directory(dir.file("folder.dat"));
    // A path through a regular file as if it were a folder cannot be opened, even by the
    // superuser; neither can a folder be read as a file.
    for (const std::string& path : {std::string("/nonexistent/none.dat"), file + "/inner.dat", dir.file("folder.dat")}) {
        TLog log;
        EXPECT_THROW(ReadMeasuredLog(path, {}, log), std::runtime_error) << path;
    }
}

TEST(MeasuredLog, ANumberHoldingAControlCharacterIsFaultyNeverSplit)
{
    // 1 NUL 50 read as two numbers would shift every radius after it by one.
    const std::string whole = test::logText(30, 1700, 3650, test::circleRadii(150, 160));
    const std::size_t first = whole.find("150");
    for (const std::string& bytes : {std::string(1, '\0'), std::string("\x01"), std::string("\x1b"), std::string("\x7f"),
                                    std::string("\x0b"), std::string("\x0c")}) {
        for (const std::size_t offset : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
            std::string text = whole;
            text.insert(first + offset, bytes);
            TempDir dir;
            const std::string path = dir.write("log.dat", text);
            TLog log;
            const ReadResult r = ReadMeasuredLog(path, {}, log, QuickSettling);
            EXPECT_FALSE(r.ok) << int(bytes[0]) << " at " << offset;
            EXPECT_THAT(r.message, StartsWith(FaultyLogMessage(path) + "\r\n(5 行目: 数値の中に制御文字があります"))
                << int(bytes[0]) << " at " << offset;
        }
    }
    // A control character standing between numbers is no separator either.
    std::string text = whole;
    text.insert(first + 3, std::string(" \0 ", 3));
    TempDir dir;
    TLog log;
    EXPECT_FALSE(ReadMeasuredLog(dir.write("log.dat", text), {}, log, QuickSettling).ok);
}

TEST(MeasuredLog, AFileBeyondAMebibyteIsRefusedByItsSize)
{
    TempDir dir;
    const std::string whole = test::logText(30, 1700, 3650, test::circleRadii(150, 160));
    const std::string path = dir.write("big.dat", whole);
    TLog log;
    std::filesystem::resize_file(path, MaxMeasuredLogBytes);  // a log with a long tail of NULs after its lines
    EXPECT_TRUE(ReadMeasuredLog(path, {}, log, QuickSettling).ok);
    // A gigabyte without a block on the disk: refused at once, nothing of it read.
    std::filesystem::resize_file(path, 1LL << 30);
    const ReadResult r = ReadMeasuredLog(path, {}, log, QuickSettling);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, FaultyLogMessage(path, "ファイルが大きすぎます (上限 1 MiB)"));
}

TEST(MeasuredLog, AFileStillBeingWrittenIsWaitedForAndRefusedWhileItChanges)
{
    const std::string whole = test::logText(30, 1700, 3650, test::circleRadii(150, 160));
    const LogSettling settling{std::chrono::milliseconds(100), 4, std::chrono::milliseconds(1000)};
    {
        // The device writes half, then the rest a moment later: the whole log is read.
        TempDir dir;
        const std::string path = dir.write("measured.dat", whole.substr(0, whole.size() / 2));
        std::thread device([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            std::ofstream(path, std::ios::binary | std::ios::app) << whole.substr(whole.size() / 2);
        });
        TLog log;
        const ReadResult r = ReadMeasuredLog(path, {}, log, settling);
        device.join();
        EXPECT_TRUE(r.ok) << r.message;
        EXPECT_NEAR(log.Danmen[log.LNum][36].x, 160 * std::cos(350 * Pi / 180), 1e-9);
    }
    {
        // A device that goes on writing a byte at a time: refused as still being written.
        TempDir dir;
        const std::string path = dir.write("measured.dat", whole.substr(0, 300));
        std::atomic<bool> stop{false};
        std::thread device([&] {
            for (std::size_t i = 300; i < whole.size() && !stop; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(15));
                std::ofstream(path, std::ios::binary | std::ios::app) << whole[i];
            }
        });
        TLog log;
        const ReadResult r = ReadMeasuredLog(path, {}, log, settling);
        stop = true;
        device.join();
        EXPECT_FALSE(r.ok);
        EXPECT_THAT(r.message, StartsWith(FaultyLogMessage(path) + "\r\n(書き込み中のファイルです"));
    }
}
