#include <gtest/gtest.h>

#include <cmath>

#include "core/Arith.h"
#include "files/MeasuredLog.h"
#include "support/LogText.h"
#include "support/TempDir.h"

using namespace lumbrevia;
using lumbrevia::test::TempDir;

namespace {

std::array<double, 72> unevenRadii()
{
    std::array<double, 72> r{};
    for (int i = 0; i < 72; ++i) r[static_cast<std::size_t>(i)] = 150 + 7 * std::sin(i * 0.7) + (i >= 36 ? 30 : 0);
    return r;
}

}  // namespace

TEST(MeasuredLog, RadiiOnePerLineAndAllOnOneLineLoadAlike)
{
    TempDir dir;
    const auto radii = unevenRadii();
    TLog a, b;
    ASSERT_TRUE(ReadMeasuredLog(dir.write("a.dat", test::logText(30, 1700, 3650, radii, 1)), {}, a).ok);
    ASSERT_TRUE(ReadMeasuredLog(dir.write("b.dat", test::logText(30, 1700, 3650, radii, 36)), {}, b).ok);
    EXPECT_EQ(a.LNum, 37);
    EXPECT_EQ(b.LNum, 37);
    for (int s : {0, 37})
        for (int k = 0; k <= 36; ++k) {
            EXPECT_EQ(a.Danmen[s][k].x, b.Danmen[s][k].x);
            EXPECT_EQ(a.Danmen[s][k].y, b.Danmen[s][k].y);
        }
    // The measured polygon around the pith at the origin.
    EXPECT_EQ(a.Danmen[0][0].x, 0.0);
    EXPECT_NEAR(a.Danmen[0][1].x, radii[0], 1e-12);
    EXPECT_NEAR(a.Danmen[0][10].y, radii[9], 1e-12);  // 90 degrees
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
    EXPECT_NEAR(log.Danmen[0][1].x, 150 - 10, 1e-12);
    EXPECT_NEAR(log.Danmen[0][1].y, 0 + 20, 1e-12);
    EXPECT_NEAR(log.Danmen[log.LNum][10].y, 100, 1e-12);
    EXPECT_NEAR(log.Danmen[log.LNum][10].x, 100 * std::cos(Pi / 2) - 5, 1e-12);
    EXPECT_EQ(log.Danmen[0][0].x, 0.0);  // the pith stays at the origin; the outline moves
}

TEST(MeasuredLog, MissingNumbersAtTheEndReadAsZero)
{
    TempDir dir;
    std::string text = test::logText(30, 1700, 3650, test::circleRadii(100, 120));
    text = text.substr(0, text.rfind("120"));  // the file ends before the last butt radius
    TLog log;
    ASSERT_TRUE(ReadMeasuredLog(dir.write("short.dat", text), {}, log).ok);
    EXPECT_NEAR(log.Danmen[37][35].x, 120 * std::cos(340 * Pi / 180), 1e-9);
    EXPECT_EQ(log.Danmen[37][36].x, 0.0);
    EXPECT_EQ(log.Danmen[37][36].y, 0.0);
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
            EXPECT_EQ(r.message, FaultyLogMessage(path));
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
    EXPECT_EQ(r.message, "計測データ\r\n  '" + path + "'\r\nに異常があります.");
    EXPECT_DOUBLE_EQ(log.Zaicho, 3650);  // stored before the fault
    EXPECT_EQ(log.LNum, 0);
}

TEST(MeasuredLog, UnopenableFileIsAnError)
{
    TLog log;
    EXPECT_THROW(ReadMeasuredLog("/nonexistent/none.dat", {}, log), std::runtime_error);
}
