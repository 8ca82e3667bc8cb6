#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <unistd.h>

#include "support/JwcReader.h"
#include "core/Arith.h"
#include "core/Cp932.h"
#include "plot/DrawJwc.h"
#include "plot/XYImage.h"
#include "selection/DrawResult.h"

using namespace lumbrevia;
namespace fs = std::filesystem;

namespace {

const double K = 518.0 / 297.0;              // JWC units per paper mm on A4
const double HalfHeight = 297.0 / 2 / std::sqrt(2.0);

TDanmen circle(double r, double px, double py)
{
    TDanmen s{};
    s[0] = {px, py};
    for (int k = 1; k <= 37; ++k) {
        const double a = (k - 1) * 10 * Pi / 180;
        s[k] = {r * std::cos(a), r * std::sin(a)};
    }
    return s;
}

// A short round log: four sections 75 mm apart, the bow's apex halfway.
TLog smallLog()
{
    TLog log;
    log.Zaicho = 300;
    log.LNum = 4;
    log.MagariZ = 150;
    for (int i = 0; i <= 4; ++i) log.Danmen[i] = circle(150 - 2 * i, 0, 0);
    log.Danmen[5] = circle(140, Absent, 0);
    log.SueCenter = {1, 2};
    log.SueKeiR = 148;
    log.MotoCenter = {-1, -2};
    log.MotoKeiR = 175;  // 175 / 50 + 1 = 4.5 rounds to 4: half window 200
    log.NaisetsuEn = {10, -5};
    log.KeiV = 280;
    log.KeiVAlw = 280;
    log.GaisetsuEn = {3, 4};
    log.GaisetsuKei = 152;
    log.HenpeiDir = 0.3;
    return log;
}

TZaishu sizes()
{
    TZaishu z;
    z[0] = {110, 110, 105, 105, 100, 100, 0};
    z[1] = {130, 250, 120, 240, 115, 235, 0};
    z[2] = {130, 280, 120, 270, 115, 265, 0};
    return z;
}

TPatterns patternTable()
{
    TPatterns p;
    p.Num = 4;
    p.YusenStr = {"正角", "平角24", "平角27"};
    p.ShinmochiStr = {"心去り", "正角心持ち", "平角心持ち"};
    p.NoYesStr = {"なし", "あり"};
    p.Selected = -1;
    for (int n : {3, 255}) {
        TPtn& t = p.Pattern[n];
        t.Keikyu = 30;
        t.BuzaiNum = 2;
        t.ZaishuNum = {2, 0, 0};
        t.Buzai[0] = {0, 0, -60, 0};
        t.Buzai[1] = {0, 0, 60, 0};
    }
    return p;
}

// Paper position of a world point in a viewport, as the whole drawing maps it.
struct View {
    double vx0, vy0, size;  // viewport lower-left corner and side, paper mm
    double wx0, wy0, side;  // world window's (min x, min y) corner and signed x side
    double jx(double x) const { return (vx0 + (x - wx0) * size / side + 148.5) * K; }
    double jy(double y) const { return (vy0 + (y - wy0) * size / std::fabs(side) + HalfHeight) * K; }
};

class DrawResultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TXYImage::ResetSharedState();
        path_ = (fs::temp_directory_path() / ("drawresult-test-" + std::to_string(::getpid()) + ".jwc")).string();
        TXYImage::RedirectJwc(path_);
    }
    void TearDown() override
    {
        TXYImage::ResetSharedState();
        fs::remove(path_);
    }
    jwctest::File draw(int ptnNo, const TLog& log, TPatterns& patterns, ResultTexts* texts = nullptr)
    {
        TXYImage image(canvas_);
        ResultTexts t = DrawResult(image, ptnNo, log, zaishu_, patterns);
        if (texts) *texts = t;
        return jwctest::ReadFile(path_);
    }
    static View topEnd(const TLog& log, double w, bool hanten)
    {
        const double cx = log.NaisetsuEn.x, cy = log.NaisetsuEn.y;
        return {55, 0, 90, hanten ? cx + w : cx - w, cy - w, hanten ? -2 * w : 2 * w};
    }
    static View wholeLog(const TLog& log, double w, bool hanten)
    {
        const double cx = log.NaisetsuEn.x, cy = log.NaisetsuEn.y;
        return {-135, -90, 180, hanten ? cx + w : cx - w, cy - w, hanten ? -2 * w : 2 * w};
    }

    RecordingCanvas canvas_{1122, 794};
    TZaishu zaishu_ = sizes();
    std::string path_;
};

void expectColours(const std::vector<jwctest::Line>& lines, std::size_t from, std::size_t n, TJwColor c)
{
    for (std::size_t i = from; i < from + n; ++i) ASSERT_EQ(lines.at(i).colour, unsigned(c)) << "line " << i;
}

}  // namespace

TEST_F(DrawResultTest, WithoutAPatternTheLogAndTheThreeMessages)
{
    const TLog log = smallLog();
    TPatterns patterns = patternTable();
    ResultTexts texts;
    const jwctest::File f = draw(-1, log, patterns, &texts);
    EXPECT_EQ(patterns.Selected, -1);
    EXPECT_EQ(texts.Status3, " 適用パターン: 該当なし");
    EXPECT_FALSE(texts.KakuteiEnabled);

    // Top end (36 + 2 axes), butt end (36 + 2), whole log: sections 1 and 3, both ends and the
    // envelope.
    ASSERT_EQ(f.lines.size(), 38u + 38 + 5 * 36);
    expectColours(f.lines, 0, 36, GREEN_);
    expectColours(f.lines, 36, 2, BLACK_);
    expectColours(f.lines, 38, 36, BLUE_);
    expectColours(f.lines, 74, 2, BLACK_);
    expectColours(f.lines, 76, 36, YELLOW_);  // section 1 lies before the bow's apex
    expectColours(f.lines, 112, 36, AQUA_);   // section 3 beyond it
    expectColours(f.lines, 148, 36, GREEN_);
    expectColours(f.lines, 184, 36, BLUE_);
    expectColours(f.lines, 220, 36, BLACK_);
    EXPECT_EQ(f.lines[220].layer, 1u);
    EXPECT_EQ(f.lines[0].layer, 2u);

    // Section 3 is section LNum − 1; its first outline point.
    const View whole = wholeLog(log, 200, false);
    EXPECT_NEAR(f.lines[112].x0, whole.jx(144), 1e-3);
    EXPECT_NEAR(f.lines[112].y0, whole.jy(0), 1e-3);

    // End circles and both envelope circles.
    ASSERT_EQ(f.circles.size(), 4u);
    const View top = topEnd(log, 200, false);
    EXPECT_NEAR(f.circles[0].cx, top.jx(1), 1e-3);
    EXPECT_NEAR(f.circles[0].cy, top.jy(2), 1e-3);
    EXPECT_NEAR(f.circles[0].rx, 148 * 90.0 / 400 * K, 1e-3);
    EXPECT_NEAR(f.circles[2].cx, whole.jx(10), 1e-3);
    EXPECT_NEAR(f.circles[2].rx, 140 * 180.0 / 400 * K, 1e-3);
    EXPECT_NEAR(f.circles[3].cx, whole.jx(3), 1e-3);
    EXPECT_NEAR(f.circles[3].rx, 152 * 180.0 / 400 * K, 1e-3);
    for (const auto& c : f.circles) EXPECT_EQ(c.colour, unsigned(RED_));

    // Piths of the five drawn sections that have one, and the mark at the envelope's centre.
    ASSERT_EQ(f.points.size(), 7u);
    EXPECT_EQ(f.points[6].colour, unsigned(RED_));
    EXPECT_NEAR(f.points[6].x, whole.jx(10), 1e-3);

    ASSERT_EQ(f.texts.size(), 3u);
    const char* messages[3] = {"最適木取りは存在しません.", "製材条件を変更してください.",
                               "　　あるいは「自動生成」をお試しください."};
    const double heights[3] = {5.9, 5, 4}, drops[3] = {2, 4.5, 8.5};
    const unsigned classes[3] = {7, 6, 5};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f.texts[i].bytes, ToCp932(messages[i]));
        EXPECT_EQ(f.texts[i].sizeClass, classes[i]);
        // Centred below the origin of the log axis, in the whole-log view.
        EXPECT_NEAR((f.texts[i].x0 + f.texts[i].x1) / 2, whole.jx(0), 1e-3) << i;
        EXPECT_NEAR(f.texts[i].y0, whole.jy(0) - drops[i] * heights[i] * K, 1e-3) << i;
        EXPECT_GT(f.texts[i].x1, f.texts[i].x0);
    }
}

TEST_F(DrawResultTest, ButtEndRadiusSetsTheWindow)
{
    TLog log = smallLog();
    log.MotoKeiR = 180;  // 4.6 rounds to 5: half window 250
    TPatterns patterns = patternTable();
    const jwctest::File f = draw(-1, log, patterns);
    EXPECT_NEAR(f.circles[0].rx, 148 * 90.0 / 500 * K, 1e-3);
    EXPECT_NEAR(f.circles[0].cx, topEnd(log, 250, false).jx(1), 1e-3);
}

TEST_F(DrawResultTest, PatternOnEveryViewWithAxesAndBow)
{
    TLog log = smallLog();
    log.Rotation = Pi / 2;
    TPatterns patterns = patternTable();
    patterns.Selected = 3;
    patterns.DrawTanjiku = true;
    patterns.DrawMagari = true;
    ResultTexts texts;
    const jwctest::File f = draw(-1, log, patterns, &texts);  // −1 draws the selected pattern
    EXPECT_EQ(patterns.Selected, 3);
    EXPECT_TRUE(texts.KakuteiEnabled);
    EXPECT_NE(texts.Status3.find("(3)"), std::string::npos);
    EXPECT_TRUE(texts.Counts.has_value());

    // Per view: the class circle, two members of six lines and the red line.
    const std::size_t pattern = 2 * 6 + 1;
    ASSERT_EQ(f.lines.size(), 256u + 3 * pattern + 1 + 7);
    ASSERT_EQ(f.circles.size(), 4u + 3);
    EXPECT_TRUE(f.texts.empty());
    EXPECT_EQ(f.points.size(), 7u);

    const View top = topEnd(log, 200, false), whole = wholeLog(log, 200, false);
    EXPECT_EQ(f.circles[0].colour, unsigned(GREEN_));
    EXPECT_NEAR(f.circles[0].cx, top.jx(10), 1e-3);
    EXPECT_NEAR(f.circles[0].rx, 150 * 90.0 / 400 * K, 1e-3);
    // The first member's first corner, relative to the envelope's centre, in the top view.
    EXPECT_NEAR(f.lines[0].x0, top.jx(10 - 60 + 52.5), 1e-3);
    EXPECT_NEAR(f.lines[0].y0, top.jy(-5 + 52.5), 1e-3);
    const jwctest::Line& red = f.lines[12];
    EXPECT_EQ(red.colour, unsigned(RED_));
    EXPECT_NEAR(red.x0, top.jx(10 + 60 + 55), 1e-3);
    EXPECT_NEAR(red.y0, top.jy(0.9 * (-5 + 200)), 1e-3);

    // The short axis through the origin, then the bow arrow turned with the log.
    const std::size_t axis = f.lines.size() - 8;
    const double a = 0.3 + Pi / 2;
    EXPECT_EQ(f.lines[axis].colour, unsigned(BLUE_));
    EXPECT_NEAR(f.lines[axis].x0, whole.jx(210 * std::cos(a)), 1e-3);
    EXPECT_NEAR(f.lines[axis].y1, whole.jy(-210 * std::sin(a)), 1e-3);
    EXPECT_EQ(f.lines[axis + 1].colour, unsigned(GREEN_));
    EXPECT_NEAR(f.lines[axis + 1].x0, whole.jx(-0.92 * 200), 1e-3);  // (−0.03W, 0.92W) turned by 90°
    EXPECT_NEAR(f.lines[axis + 1].y0, whole.jy(-0.03 * 200), 1e-3);
    EXPECT_NEAR(f.lines[axis + 4].x1, whole.jx(-1.01 * 200), 1e-3);  // the tip
    EXPECT_NEAR(f.lines.back().x1, f.lines[axis + 1].x0, 1e-4);     // closed
}

TEST_F(DrawResultTest, GeneratedPatternHasNoCircles)
{
    const TLog log = smallLog();
    TPatterns patterns = patternTable();
    ResultTexts texts;
    const jwctest::File f = draw(255, log, patterns, &texts);
    EXPECT_EQ(patterns.Selected, 255);
    EXPECT_EQ(f.lines.size(), 256u + 3 * 13);
    ASSERT_EQ(f.circles.size(), 2u);  // the two end circles only
    const View top = topEnd(log, 200, false);
    EXPECT_NEAR(f.circles[0].cx, top.jx(1), 1e-3);
    EXPECT_EQ(f.points.size(), 7u);
    EXPECT_TRUE(f.texts.empty());
}

TEST_F(DrawResultTest, MirroredForTheOperatorBehind)
{
    TLog log = smallLog();
    TPatterns patterns = patternTable();
    const jwctest::File plain = draw(3, log, patterns);
    log.Hanten = true;
    const jwctest::File mirrored = draw(3, log, patterns);
    ASSERT_EQ(plain.lines.size(), mirrored.lines.size());
    ASSERT_EQ(plain.circles.size(), mirrored.circles.size());

    // Left and right swap within each viewport; heights stay.
    const View top = topEnd(log, 200, true);
    EXPECT_NEAR(mirrored.circles[1].cx, top.jx(1), 1e-3);  // the top end's circle
    const double topMiddle = (100 + 148.5) * K;
    EXPECT_NEAR(plain.circles[1].cx + mirrored.circles[1].cx, 2 * topMiddle, 1e-3);
    EXPECT_NEAR(plain.circles[1].cy, mirrored.circles[1].cy, 1e-4);
    EXPECT_NEAR(mirrored.circles[1].rx, -plain.circles[1].rx, 1e-4);  // the sign comes with the axis
    const double wholeMiddle = (-45 + 148.5) * K;
    for (std::size_t i = 0; i < plain.lines.size(); ++i) {
        // Top and butt end share the viewport columns: 13 pattern, 36 outline and 2 axis lines each.
        const double middle = i < 2 * (13 + 36 + 2) ? topMiddle : wholeMiddle;
        EXPECT_NEAR(plain.lines[i].x0 + mirrored.lines[i].x0, 2 * middle, 2e-3) << i;
        EXPECT_NEAR(plain.lines[i].y0, mirrored.lines[i].y0, 1e-3) << i;
    }

    // The messages still read left to right.
    log.Hanten = true;
    patterns.Selected = -1;
    const jwctest::File none = draw(-1, log, patterns);
    ASSERT_EQ(none.texts.size(), 3u);
    for (const auto& t : none.texts) EXPECT_GT(t.x1, t.x0);
    EXPECT_NEAR((none.texts[0].x0 + none.texts[0].x1) / 2, wholeLog(log, 200, true).jx(0), 1e-3);
}

TEST_F(DrawResultTest, ScreenDrawingAndDefaultFile)
{
    const TLog log = smallLog();
    TPatterns patterns = patternTable();
    TXYImage::RedirectJwc(std::nullopt);
    const fs::path dir = fs::temp_directory_path() / ("drawresult-cwd-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path cwd = fs::current_path();
    fs::current_path(dir);
    TXYImage image(canvas_);
    DrawResult(image, 3, log, zaishu_, patterns);
    fs::current_path(cwd);
    EXPECT_TRUE(fs::exists(dir / "GR_TEMP.JWC"));
    fs::remove_all(dir);

    // The screen got the same drawing: the whole control cleared first, then the primitives.
    ASSERT_FALSE(canvas_.calls.empty());
    EXPECT_EQ(canvas_.calls[0].op, RecordingCanvas::Op::Rectangle);
    EXPECT_EQ(canvas_.calls[0].args, (std::vector<int>{0, 0, 1122, 794}));
    int rectangles = 0, arcs = 0;
    for (const auto& c : canvas_.calls) {
        rectangles += c.op == RecordingCanvas::Op::Rectangle;
        arcs += c.op == RecordingCanvas::Op::Arc;
    }
    EXPECT_EQ(rectangles, 1 + 3 * 2);
    EXPECT_EQ(arcs, 3 + 4 + 2 * 7);  // class circles, log circles, two rings per point
    EXPECT_FALSE(TXYImage::State().GraphOpen);
}

TEST_F(DrawResultTest, DxfExportRedrawsTheShownDrawing)
{
    const TLog log = smallLog();
    TPatterns patterns = patternTable();
    patterns.Selected = 3;
    TXYImage shown(canvas_);
    DrawResult(shown, -1, log, zaishu_, patterns);
    const std::string jwcBefore = jwctest::ReadBytes(path_);
    const jwctest::File f = jwctest::ReadFile(path_);
    const float x = shown.GetX(345), y = shown.GetY(210);

    const std::string dxf = path_ + ".dxf";
    WriteResultDxf(dxf, shown, log, zaishu_, patterns);
    const std::string d = jwctest::ReadBytes(dxf);
    fs::remove(dxf);
    // The outline lines of the drawing, one for one with the JWC file's; the hatching besides.
    std::size_t lines = 0, hatch = 0;
    for (std::size_t at = d.find("\r\n  0\r\nLINE\r\n"); at != std::string::npos;
         at = d.find("\r\n  0\r\nLINE\r\n", at + 1)) {
        const std::size_t end = d.find("\r\n  0\r\n", at + 1);
        (d.substr(at, end - at).find("\r\n  8\r\nハッチング\r\n") == std::string::npos ? lines : hatch)++;
    }
    EXPECT_EQ(lines, f.lines.size());
    EXPECT_GT(hatch, 0u);
    EXPECT_EQ(jwctest::ReadBytes(path_), jwcBefore) << "the JWC file of the same drawing";
    EXPECT_EQ(shown.GetX(345), x) << "the shown drawing's mapping stays for the mouse";
    EXPECT_EQ(shown.GetY(210), y);
    EXPECT_EQ(patterns.Selected, 3);

    // Later redraws write no DXF file, and a failed export is an error that leaves none.
    DrawResult(shown, -1, log, zaishu_, patterns);
    EXPECT_FALSE(fs::exists(dxf));
    EXPECT_THROW(WriteResultDxf(path_ + ".missing/x.dxf", shown, log, zaishu_, patterns), JwcWriteError);
    DrawResult(shown, -1, log, zaishu_, patterns);
    EXPECT_FALSE(fs::exists(dxf));
}
