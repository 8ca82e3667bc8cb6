/*
 * Checks how plotting calls in world coordinates become canvas calls in pixels and, on the JWC
 * device, records in a drawing file. A test creates a RecordingCanvas and a TXYImage on it, calls
 * InitGraph and OpenGraph, draws, and lets CloseGraph write the file, which it then reads back.
 * Mapping, colours, current point and recording flags live in one state shared by all TXYImage
 * objects, so the fixture resets it around each test and redirects the file into a temporary
 * folder. Expected values come from the paper size: millimetres times DotsPerMm give pixels, and
 * millimetres times JwcScale give file units.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <unistd.h>

#include "support/JwcReader.h"
#include "core/Cp932.h"
#include "plot/DrawJwc.h"
#include "plot/XYImage.h"

using namespace lumbrevia;
namespace fs = std::filesystem;

namespace {

const double Sqrt2 = std::sqrt(2.0);
// The long side of the paper is 518 file units on every sheet size, so one millimetre on A4 is
// about 1.744 units.
const double JwcPerMmA4 = 518.0 / 297.0;

std::string fullWidthSpaces(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) s += "\x81\x40";
    return s;
}

// Gives each test a reset plot state and its own output file. Redirecting matters because
// CloseGraph would otherwise write GR_TEMP.JWC into the current directory.
class XYImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TXYImage::ResetSharedState();
        dir_ = fs::temp_directory_path() / ("xyimage-test-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        jwc_ = (dir_ / "out.jwc").string();
        TXYImage::RedirectJwc(jwc_);
    }
    void TearDown() override
    {
        TXYImage::ResetSharedState();
        fs::remove_all(dir_);
    }
    // A drawing opened on the JWC device on an A4 sheet.
    void open(TXYImage& image)
    {
        image.InitGraph(A4_);
        image.OpenGraph(JWC_);
    }
    // CloseGraph throws when it can't write, so the file read here is the one just written and not
    // an older one.
    jwctest::File close(TXYImage& image)
    {
        image.CloseGraph();
        return jwctest::ReadFile(jwc_);
    }
    // Keeps the order of the calls. Each recorded call carries the pen, brush and font in force
    // when it was made, so tests can check these after later changes.
    static std::vector<RecordingCanvas::Call> callsOf(const RecordingCanvas& c, RecordingCanvas::Op op)
    {
        std::vector<RecordingCanvas::Call> out;
        for (const auto& call : c.calls)
            if (call.op == op) out.push_back(call);
        return out;
    }

    fs::path dir_;
    std::string jwc_;
};

}  // namespace

TEST_F(XYImageTest, PaperIsFittedAndCentred)
{
    struct Case {
        int w, h;
        double usedWidth;  // pixels of the paper's long side
    };
    // Paper is √2 times as wide as high. At 1000x500 the height limits it to 707.1 pixels of
    // width, at 600x600 the width does. The last two lie just either side of the switch: 1414 is
    // below 1414.2, and 849 is above 848.5.
    const Case cases[] = {{1000, 500, 500 * Sqrt2}, {600, 600, 600}, {1414, 1000, 1414}, {849, 600, 600 * Sqrt2}};
    for (const Case& c : cases) {
        RecordingCanvas canvas(c.w, c.h);
        TXYImage image(canvas);
        image.InitGraph(A4_);
        const TPlotState& s = TXYImage::State();
        const double dpm = c.usedWidth / 297;
        EXPECT_NEAR(s.DotsPerMm, dpm, 1e-5) << c.w << "x" << c.h;
        // Margins are kept in millimetres: at 1000x500, 146.4 spare pixels on each side at 2.381
        // dots per millimetre give 61.5.
        EXPECT_NEAR(s.MarginX, (c.w - c.usedWidth) / 2 / dpm, 1e-3) << c.w << "x" << c.h;
        EXPECT_NEAR(s.MarginY, (c.h - c.usedWidth / Sqrt2) / 2 / dpm, 1e-3) << c.w << "x" << c.h;
        // A wider control gets only a horizontal margin, a taller one only a vertical one.
        if (c.w > Sqrt2 * c.h) EXPECT_EQ(s.MarginY, 0.0f);
        else EXPECT_EQ(s.MarginX, 0.0f);

        // The paper's corners land on the centred paper-shaped area.
        EXPECT_EQ(TXYImage::PixelX(-148.5f), std::lround((c.w - c.usedWidth) / 2));
        EXPECT_EQ(TXYImage::PixelX(148.5f), std::lround((c.w + c.usedWidth) / 2));
        // Pixel rows grow downwards while y grows upwards, so the largest y belongs to the top
        // row.
        EXPECT_EQ(TXYImage::PixelY(s.PaperMaxY), std::lround((c.h - c.usedWidth / Sqrt2) / 2));
        EXPECT_EQ(TXYImage::PixelY(s.PaperMinY), std::lround((c.h + c.usedWidth / Sqrt2) / 2));
    }
}

TEST_F(XYImageTest, PaperSizesAndDefaults)
{
    const std::pair<TPaperSize, double> sizes[] = {{A0_, 1189}, {A1_, 841}, {A2_, 594}, {A3_, 420}, {A4_, 297}};
    for (const auto& [ps, l] : sizes) {
        RecordingCanvas canvas(800, 500);
        TXYImage image(canvas);
        image.InitGraph(ps);
        const TPlotState& s = TXYImage::State();
        EXPECT_FLOAT_EQ(s.PaperMaxX, l / 2);
        EXPECT_FLOAT_EQ(s.PaperMinY, -l / 2 / Sqrt2);  // 840.7 mm for A0, not 841
        // The scale shrinks as the sheet grows, which keeps the drawing 518 units wide on A0 as on
        // A4.
        EXPECT_FLOAT_EQ(s.JwcScale, 518 / l);
        // Until World is called, one world unit is one millimetre and the origin is the middle of
        // the sheet.
        EXPECT_FLOAT_EQ(image.GetXfactor(), 1.0f);
        EXPECT_FLOAT_EQ(image.GetMinX(), -l / 2);
        EXPECT_EQ(s.LineColor, BLACK_);
        EXPECT_EQ(s.LineStyle, SOLID_);
        EXPECT_FLOAT_EQ(s.SymbolHeight, 3.5f);
        EXPECT_FLOAT_EQ(s.SymbolSpace, 1.75f);
        EXPECT_EQ(s.JwcLayer, 16);
        EXPECT_EQ(s.JwcPath, "GR_TEMP.JWC");
        EXPECT_EQ(canvas.CurrentBrush().style, BrushStyle::Clear);
        // The default line is one millimetre wide. On this control that is 2.4 pixels for A4,
        // rounded to 2, and 0.6 for A0, rounded to 1.
        EXPECT_EQ(canvas.CurrentPen().width, std::lround(s.DotsPerMm));
    }
}

TEST_F(XYImageTest, PaperEdgesInJwcUnits)
{
    RecordingCanvas canvas(1000, 600);
    TXYImage image(canvas);
    open(image);
    const TPlotState& s = TXYImage::State();
    image.Line(s.PaperMinX, s.PaperMinY, s.PaperMaxX, s.PaperMaxY);
    const jwctest::File f = close(image);
    ASSERT_EQ(f.lines.size(), 1u);
    // File coordinates start at the lower left corner of the paper, not at its middle as world
    // coordinates do here.
    EXPECT_NEAR(f.lines[0].x0, 0, 1e-4);
    EXPECT_NEAR(f.lines[0].y0, 0, 1e-4);
    EXPECT_NEAR(f.lines[0].x1, 518, 1e-3);
    EXPECT_NEAR(f.lines[0].y1, 518 / Sqrt2, 1e-3);
}

TEST_F(XYImageTest, WorldDiscardsTheViewport)
{
    RecordingCanvas canvas(900, 600);
    TXYImage image(canvas);
    image.InitGraph(A4_);
    image.World(0, 0, 10, 10);
    // Fits the 10 by 10 world into a rectangle of 10 by 20 millimetres, hence factors of 1 and 2.
    image.Viewport(0, 0, 10, 20);
    EXPECT_FLOAT_EQ(image.GetXfactor(), 1.0f);
    EXPECT_FLOAT_EQ(image.GetYfactor(), 2.0f);
    image.World(0, 0, 10, 10);
    // World spreads its range over the whole sheet again: 297 / 10 = 29.7 across. A program that
    // wants a viewport has to set it after World.
    EXPECT_FLOAT_EQ(image.GetXfactor(), 29.7f);
    EXPECT_NEAR(image.GetYfactor(), 297 / Sqrt2 / 10, 1e-4);
    EXPECT_EQ(TXYImage::PixelX(0), std::lround(TXYImage::State().MarginX * TXYImage::State().DotsPerMm));
    EXPECT_NEAR(TXYImage::JwcX(10), 518, 1e-3);
    EXPECT_NEAR(TXYImage::JwcX(0), 0, 1e-4);
}

TEST_F(XYImageTest, MirroredWorld)
{
    RecordingCanvas canvas(900, 600);
    TXYImage image(canvas);
    open(image);
    // The x range runs from 100 down to -100 across 200 millimetres, which makes the factor -1.
    // World x = 100 is then at the left edge.
    image.World(100, -50, -100, 50);
    image.Viewport(-100, -50, 100, 50);
    EXPECT_LT(image.GetXfactor(), 0);
    EXPECT_GT(TXYImage::PixelX(-80), TXYImage::PixelX(80));  // columns grow leftwards
    EXPECT_FLOAT_EQ(TXYImage::JwcX(100), TXYImage::JwcX(-100) - 200 * static_cast<float>(JwcPerMmA4));
    // GetX gives the world position of a pixel column, and mapping that back must hit the same
    // column even with a negative factor.
    for (int c : {100, 333, 450, 700}) EXPECT_EQ(TXYImage::PixelX(image.GetX(c)), c);

    // Texts still run left to right on paper; point rings keep their size.
    image.Move(20, 0);
    image.Symbol("abc");
    // Three characters advance 5.25 millimetres to the right on paper, which is towards smaller x
    // here.
    EXPECT_NEAR(TXYImage::State().CurX, 20 - 3 * 1.75, 1e-5);
    image.Point(0, 0);
    image.World(-100, -50, 100, 50);
    image.Viewport(-100, -50, 100, 50);
    image.Point(0, 0);
    // Two rings from each Point call: the first pair was drawn mirrored, the second in a normal
    // world. Sizes are compared without sign because mirroring swaps the corners of the boxes.
    const auto arcs = callsOf(canvas, RecordingCanvas::Op::Arc);
    ASSERT_EQ(arcs.size(), 4u);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(std::abs(arcs[k].args[2] - arcs[k].args[0]), std::abs(arcs[k + 2].args[2] - arcs[k + 2].args[0]));
        EXPECT_EQ(std::abs(arcs[k].args[3] - arcs[k].args[1]), std::abs(arcs[k + 2].args[3] - arcs[k + 2].args[1]));
    }
    const jwctest::File f = close(image);
    ASSERT_EQ(f.texts.size(), 1u);
    EXPECT_NEAR(f.texts[0].x1 - f.texts[0].x0, 3 * 1.75 * JwcPerMmA4, 1e-3);
    EXPECT_NEAR(f.texts[0].y1, f.texts[0].y0, 1e-4);
}

TEST_F(XYImageTest, GetXAndGetYInvertThePixelMapping)
{
    // The fixed seed repeats the same cases on every run, so a failure can be reproduced.
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<float> pick(-400, 400);
    const std::pair<int, int> controls[] = {{900, 600}, {640, 800}, {1300, 500}};
    for (const auto& [w, h] : controls) {
        RecordingCanvas canvas(w, h);
        TXYImage image(canvas);
        image.InitGraph(A4_);
        for (int trial = 0; trial < 200; ++trial) {
            float x0 = pick(rng), x1 = pick(rng), y0 = pick(rng), y1 = pick(rng);
            // Narrow ranges would give huge factors, and equal ends would divide by zero.
            if (std::fabs(x1 - x0) < 10 || std::fabs(y1 - y0) < 10) continue;
            image.World(x0, y0, x1, y1);
            // Odd trials also test a viewport, possibly mirrored or partly off the sheet; even
            // ones keep the full-sheet mapping of World.
            if (trial % 2) image.Viewport(pick(rng) / 4, pick(rng) / 4, pick(rng) / 4, pick(rng) / 4);
            const TPlotState& s = TXYImage::State();
            if (std::fabs(s.Xfactor) < 1e-3 || std::fabs(s.Yfactor) < 1e-3) continue;
            const float x = pick(rng), y = pick(rng);
            // Half a pixel, in world units, plus the float's own rounding.
            const double tolX = 0.5 / (s.DotsPerMm * std::fabs(s.Xfactor)) * 1.001 + std::fabs(x) * 1e-6;
            const double tolY = 0.5 / (s.DotsPerMm * std::fabs(s.Yfactor)) * 1.001 + std::fabs(y) * 1e-6;
            EXPECT_NEAR(image.GetX(TXYImage::PixelX(x)), x, tolX);
            EXPECT_NEAR(image.GetY(TXYImage::PixelY(y)), y, tolY);
        }
    }
}

TEST_F(XYImageTest, LinesRectanglesAndCircles)
{
    RecordingCanvas canvas(900, 600);
    TXYImage image(canvas);
    open(image);
    // A world of the sheet's own size makes units millimetres measured from the lower left corner,
    // so file values are simply coordinates times k.
    image.World(0, 0, 297, 297 / Sqrt2);
    image.SetLineColor(RED_);
    image.SetLineStyle(DASHDOT_);
    image.Line(10, 20, 30, 40);
    // Starts where the previous line ended, at (30, 40); the second file record confirms it.
    image.Draw(50, 20);
    image.SetLineStyle(LDASH_);
    // One call on the canvas but four lines in the file, running round from the first corner. The
    // current point ends on the opposite corner, not back at the start.
    image.Rectangle(100, 10, 60, 50);
    EXPECT_FLOAT_EQ(TXYImage::State().CurX, 60);
    EXPECT_FLOAT_EQ(TXYImage::State().CurY, 50);
    image.SetLineColor(BLUE_);
    image.Circle(150, 60, 20, 10);
    EXPECT_FLOAT_EQ(TXYImage::State().CurX, 60);  // circles leave the current point

    const auto rects = callsOf(canvas, RecordingCanvas::Op::Rectangle);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].args, (std::vector<int>{TXYImage::PixelX(100), TXYImage::PixelY(10), TXYImage::PixelX(60),
                                               TXYImage::PixelY(50)}));
    EXPECT_EQ(rects[0].pen.style, PenStyle::Dash);  // the long dash looks like the short one on screen
    const auto arcs = callsOf(canvas, RecordingCanvas::Op::Arc);
    ASSERT_EQ(arcs.size(), 1u);
    const int ax = TXYImage::PixelX(130), ay = TXYImage::PixelY(50);
    // The first four numbers are the corners of the bounding box. Start and end of the arc are the
    // same point, which asks for the full ellipse.
    EXPECT_EQ(arcs[0].args, (std::vector<int>{ax, ay, TXYImage::PixelX(170), TXYImage::PixelY(70), ax, ay, ax, ay}));
    EXPECT_EQ(arcs[0].pen.colour, (Rgb{0, 0, 255}));

    const jwctest::File f = close(image);
    const double k = JwcPerMmA4;
    ASSERT_EQ(f.lines.size(), 6u);
    const float expected[6][4] = {{10, 20, 30, 40}, {30, 40, 50, 20}, {100, 10, 60, 10},
                                  {60, 10, 60, 50}, {60, 50, 100, 50}, {100, 50, 100, 10}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(f.lines[i].x0, expected[i][0] * k, 1e-3) << i;
        EXPECT_NEAR(f.lines[i].y0, expected[i][1] * k, 1e-3) << i;
        EXPECT_NEAR(f.lines[i].x1, expected[i][2] * k, 1e-3) << i;
        EXPECT_NEAR(f.lines[i].y1, expected[i][3] * k, 1e-3) << i;
        EXPECT_EQ(f.lines[i].colour, unsigned(RED_));
        EXPECT_EQ(f.lines[i].layer, 3u);
        // The file keeps the long dash as a style of its own, although the screen can't tell it
        // from the short one.
        EXPECT_EQ(f.lines[i].style, i < 2 ? unsigned(DASHDOT_) : unsigned(LDASH_));
    }
    ASSERT_EQ(f.circles.size(), 1u);
    EXPECT_NEAR(f.circles[0].cx, 150 * k, 1e-3);
    EXPECT_NEAR(f.circles[0].rx, 20 * k, 1e-4);
    // Radii 20 and 10 give 10 / 20 * 10000.
    EXPECT_EQ(f.circles[0].flatness, 5000);
    EXPECT_EQ(f.circles[0].layer, 7u);
}

TEST_F(XYImageTest, PointIsOnePointRecordDrawnAsTwoRings)
{
    RecordingCanvas canvas(900, 600);
    TXYImage image(canvas);
    open(image);
    image.World(-10, -10, 10, 10);
    image.SetLineColor(GREEN_);
    image.Move(3, 4);
    image.Point(1, 2);
    EXPECT_FLOAT_EQ(TXYImage::State().CurX, 3);
    // The rings must not reach the file as circles, yet recording has to be on again once Point
    // returns.
    EXPECT_TRUE(TXYImage::State().JwcRecording);
    const auto arcs = callsOf(canvas, RecordingCanvas::Op::Arc);
    ASSERT_EQ(arcs.size(), 2u);
    const double dpm = TXYImage::State().DotsPerMm;
    // The rings have radii of 0.64 and 0.96 millimetres whatever the world scale. Both edges of a
    // box are rounded to whole pixels, which can change its width by up to one.
    EXPECT_NEAR(arcs[0].args[2] - arcs[0].args[0], 2 * 0.64 * dpm, 1.01);
    EXPECT_NEAR(arcs[1].args[2] - arcs[1].args[0], 2 * 0.96 * dpm, 1.01);
    const jwctest::File f = close(image);
    EXPECT_TRUE(f.circles.empty());
    ASSERT_EQ(f.points.size(), 1u);
    EXPECT_NEAR(f.points[0].x, TXYImage::JwcX(1), 1e-4);
    EXPECT_EQ(f.points[0].colour, unsigned(GREEN_));
    EXPECT_EQ(f.points[0].layer, 10u);
}

TEST_F(XYImageTest, SymbolAdvancesAndRecordsOneText)
{
    RecordingCanvas canvas(900, 600);
    TXYImage image(canvas);
    open(image);
    image.World(0, 0, 100, 100);
    const float xf = image.GetXfactor();
    image.SetSymbol(5, 5, 4, 0);
    image.Move(10, 20);
    image.Symbol("");  // nothing at all
    EXPECT_FLOAT_EQ(TXYImage::State().CurX, 10);
    // An empty text moves nothing, not even by the offsets of 3 that are passed along.
    image.SymbolXY("", MIDDLE_, 3, 3);
    EXPECT_FLOAT_EQ(TXYImage::State().CurX, 10);
    image.Symbol("abc");
    // Spacing is in millimetres, the current point in world units. With a factor of 2.97, three
    // steps of 4 millimetres move it by 4.04.
    EXPECT_NEAR(TXYImage::State().CurX, 10 + 3 * 4 / xf, 1e-4);
    EXPECT_FLOAT_EQ(TXYImage::State().CurY, 20);
    image.Symbol("丸身");  // full-width characters count one each
    EXPECT_NEAR(TXYImage::State().CurX, 10 + 5 * 4 / xf, 1e-4);

    const auto texts = callsOf(canvas, RecordingCanvas::Op::TextOut);
    // The two empty texts made no canvas call.
    ASSERT_EQ(texts.size(), 2u);
    const double dpm = TXYImage::State().DotsPerMm;
    EXPECT_EQ(texts[0].text, "abc");
    EXPECT_EQ(texts[0].args[0], TXYImage::PixelX(10));
    // The canvas places a text by its top, while the current point is at its foot. The start is
    // therefore raised by 1.25 text heights: 5 * 2.857 * 1.25 = 17.9, rounded to 18 pixels.
    EXPECT_EQ(texts[0].args[1], TXYImage::PixelY(20) - std::lround(5 * dpm * 1.25));
    EXPECT_EQ(texts[0].font.pointSize, std::lround(5 * dpm * 0.88));
    EXPECT_EQ(texts[0].font.orientation, 0);

    const jwctest::File f = close(image);
    ASSERT_EQ(f.texts.size(), 2u);
    EXPECT_NEAR(f.texts[0].x0, TXYImage::JwcX(10), 1e-4);
    EXPECT_NEAR(f.texts[0].x1, TXYImage::JwcX(10 + 3 * 4 / xf), 1e-3);
    EXPECT_EQ(f.texts[0].bytes, "abc");
    EXPECT_EQ(f.texts[1].bytes, ToCp932("丸身"));
    // The size class follows the height on paper, 5 millimetres, and not the world scale.
    EXPECT_EQ(f.texts[0].sizeClass, 6u);
}

TEST_F(XYImageTest, TurnedText)
{
    RecordingCanvas canvas(900, 600);
    TXYImage image(canvas);
    open(image);
    image.SetSymbol(4, 4, 3, 90);
    image.Move(0, 0);
    image.Symbol("ab");
    const TPlotState& s = TXYImage::State();
    EXPECT_NEAR(s.CurX, 0, 1e-5);
    // Turned by 90 degrees, the text advances upwards: two characters of 3 millimetres each.
    EXPECT_NEAR(s.CurY, 6, 1e-5);
    const auto texts = callsOf(canvas, RecordingCanvas::Op::TextOut);
    ASSERT_EQ(texts.size(), 1u);
    // The font takes its angle in tenths of a degree.
    EXPECT_EQ(texts[0].font.orientation, 900);
    // The shift by 1.25 text heights turns with the text and now goes to the left instead of up.
    EXPECT_EQ(texts[0].args[0], TXYImage::PixelX(0) - std::lround(4 * s.DotsPerMm * 1.25));
    EXPECT_EQ(texts[0].args[1], TXYImage::PixelY(0));
}

TEST_F(XYImageTest, SymbolXYAnchorsTheText)
{
    RecordingCanvas canvas(900, 600);
    TXYImage image(canvas);
    open(image);
    image.World(-50, -50, 50, 50);
    // 120 millimetres for 100 units gives a factor of 1.2 in both directions.
    image.Viewport(-60, -60, 60, 60);
    const float xf = image.GetXfactor(), yf = image.GetYfactor();
    image.SetSymbol(5, 5, 5, 0);
    image.Move(7, 3);
    image.SymbolXY("abcd", LAST_, 0, 0);
    // With LAST_ the text starts its own length to the left, so the advance brings the current
    // point back to 7.
    EXPECT_NEAR(TXYImage::State().CurX, 7, 1e-4);
    EXPECT_NEAR(TXYImage::State().CurY, 3, 1e-5);
    image.Move(7, 3);
    image.SymbolXY("abcd", MIDDLE_, 0, -2);
    // Four steps of 5 millimetres make a text 20 long. Centred, it ends 10 to the right of the
    // anchor, at 7 + 10 / 1.2 = 15.33.
    EXPECT_NEAR(TXYImage::State().CurX, 7 + 2 * 5 / xf, 1e-4);
    EXPECT_NEAR(TXYImage::State().CurY, 3 - 2 * 5 / yf, 1e-4);
    image.Move(7, 3);
    image.SymbolXY("ab", FIRST_, 1.5f, 1);
    const jwctest::File f = close(image);
    ASSERT_EQ(f.texts.size(), 3u);
    EXPECT_NEAR(f.texts[0].x1, TXYImage::JwcX(7), 1e-3);
    // Centred on the point, two text heights lower.
    EXPECT_NEAR((f.texts[1].x0 + f.texts[1].x1) / 2, TXYImage::JwcX(7), 1e-3);
    EXPECT_NEAR(f.texts[1].y0, TXYImage::JwcY(3) - 10 * JwcPerMmA4, 1e-3);
    // The offsets count in text sizes, not in world units: 1.5 times 5 millimetres to the right
    // and 1 times 5 up.
    EXPECT_NEAR(f.texts[2].x0, TXYImage::JwcX(7) + 7.5 * JwcPerMmA4, 1e-3);
    EXPECT_NEAR(f.texts[2].y0, TXYImage::JwcY(3) + 5 * JwcPerMmA4, 1e-3);
}

TEST_F(XYImageTest, SymbolBoxIsDrawnButNeverRecorded)
{
    RecordingCanvas canvas(900, 600);
    TXYImage image(canvas);
    open(image);
    image.SetLineColor(BLUE_);
    image.SetLineStyle(DOT_);
    image.SymbolBox(true);
    image.Move(0, 0);
    image.Symbol("ab");
    const TPlotState& s = TXYImage::State();
    // The box is drawn in red with a solid line, so the caller's colour, style and recording flag
    // all have to be put back afterwards.
    EXPECT_EQ(s.LineColor, BLUE_);
    EXPECT_EQ(s.LineStyle, DOT_);
    EXPECT_TRUE(s.JwcRecording);
    // The current point has advanced by 2 * 1.75 as if no box had been drawn, though the box
    // returns to the start of the text.
    EXPECT_NEAR(s.CurX, 3.5, 1e-5);
    const auto lines = callsOf(canvas, RecordingCanvas::Op::LineTo);
    ASSERT_EQ(lines.size(), 4u);
    for (const auto& l : lines) {
        EXPECT_EQ(l.pen.colour, (Rgb{255, 0, 0}));
        EXPECT_EQ(l.pen.style, PenStyle::Solid);
    }
    EXPECT_EQ(lines[3].args, (std::vector<int>{TXYImage::PixelX(0), TXYImage::PixelY(0)}));  // back at the start
    // The canvas pen has to be restored too, not just the shared state, or the next line would
    // still come out solid.
    EXPECT_EQ(canvas.CurrentPen().style, PenStyle::Dot);
    const jwctest::File f = close(image);
    EXPECT_TRUE(f.lines.empty());
    EXPECT_EQ(f.texts.size(), 1u);
}

TEST_F(XYImageTest, MemoNormalisation)
{
    // Resetting first matters because an empty memo would otherwise leave the result of the
    // previous case in place.
    auto memoOf = [](const std::string& memo) {
        TXYImage::ResetSharedState();
        RecordingCanvas canvas(10, 10);
        TXYImage image(canvas);
        image.SetJwc("", memo);
        return TXYImage::State().JwcMemo;
    };
    std::string fortyWide;
    for (int i = 0; i < 40; ++i) fortyWide += "木";
    std::string fifteen;
    for (int i = 0; i < 15; ++i) fifteen += "木";
    std::string halfKana31, aThenKana;
    for (int i = 0; i < 31; ++i) halfKana31 += "ｱ";
    aThenKana = "a";
    for (int i = 0; i < 30; ++i) aThenKana += "ｱ";
    std::string aThenWide = "a";
    for (int i = 0; i < 20; ++i) aThenWide += "木";

    // A memo is cut to 30 bytes in code page 932, gets one plain space if its length is odd, and
    // is filled to 32 with full-width spaces. So 29 letters become 29 + 1 + 2, and a memo of any
    // length ends in at least one full-width space.
    const std::pair<std::string, std::string> cases[] = {
        {fortyWide, ToCp932(fifteen) + fullWidthSpaces(1)},
        {std::string(29, 'm'), std::string(29, 'm') + " " + fullWidthSpaces(1)},
        {"《Ｇｒａｐｈｉｃ》 出力図面", ToCp932("《Ｇｒａｐｈｉｃ》 出力図面") + " " + fullWidthSpaces(2)},
        {std::string(35, 'm'), std::string(30, 'm') + fullWidthSpaces(1)},
        // The cut would split the fifteenth kanji: it goes too.
        {aThenWide, ToCp932("a" + fifteen.substr(0, 14 * 3)) + " " + fullWidthSpaces(1)},
        // Half-width katakana bytes count as first bytes of pairs.
        {halfKana31, std::string(30, '\xb1') + fullWidthSpaces(1)},
        {aThenKana, "a" + std::string(28, '\xb1') + " " + fullWidthSpaces(1)},
    };
    for (const auto& [memo, expected] : cases) {
        const std::string m = memoOf(memo);
        EXPECT_EQ(m.size(), 32u) << memo;
        EXPECT_EQ(m, expected) << memo;
    }

    // An empty memo keeps the one set before; an empty path keeps the path.
    TXYImage::ResetSharedState();
    RecordingCanvas canvas(10, 10);
    TXYImage image(canvas);
    image.SetJwc("a.jwc", "xy");
    image.SetJwc("", "");
    EXPECT_EQ(TXYImage::State().JwcPath, "a.jwc");
    EXPECT_EQ(TXYImage::State().JwcMemo, "xy" + fullWidthSpaces(15));
}

TEST_F(XYImageTest, MemoReachesTheFileHeader)
{
    RecordingCanvas canvas(900, 600);
    TXYImage image(canvas);
    open(image);
    // No memo was set, so the default one must arrive, already padded to the 32 bytes of the
    // header field.
    const jwctest::File f = close(image);
    EXPECT_EQ(f.bytes.size(), 4725u);
    EXPECT_EQ(f.bytes.substr(40, 32), ToCp932("《Ｇｒａｐｈｉｃ》 出力図面") + " " + fullWidthSpaces(2));
    EXPECT_EQ(f.bytes.substr(72, 4), "\x81\x40" "A4");
}

TEST_F(XYImageTest, LayersFixedOrChosen)
{
    RecordingCanvas canvas(900, 600);
    TXYImage image(canvas);
    open(image);
    image.SetJwcLayer(5);
    image.Line(0, 0, 1, 1);
    image.Circle(0, 0, 1, 1);
    image.Point(0, 0);
    image.Symbol("a");
    image.SetJwcLayer(16);
    EXPECT_EQ(TXYImage::State().JwcLayer, 16);
    // Numbers outside 0 to 15 mean a chosen layer: -1 still reads back as 16, and after 40 the
    // black line goes to layer 1, picked by its colour.
    image.SetJwcLayer(-1);
    EXPECT_EQ(TXYImage::State().JwcLayer, 16);
    image.SetJwcLayer(40);
    image.Line(0, 0, 1, 1);
    const jwctest::File f = close(image);
    EXPECT_EQ(f.lines[0].layer, 5u);
    EXPECT_EQ(f.circles[0].layer, 5u);
    EXPECT_EQ(f.points[0].layer, 5u);
    EXPECT_EQ(f.texts[0].layer, 5u);
    EXPECT_EQ(f.lines[1].layer, 1u);  // black line
}

TEST_F(XYImageTest, RecordingStates)
{
    RecordingCanvas canvas(900, 600);
    TXYImage image(canvas);

    // Closed or on the screen only: drawn, not recorded.
    image.InitGraph(A4_);
    image.Line(0, 0, 1, 1);
    image.OpenGraph(CRT_);
    image.Line(0, 0, 1, 1);
    image.CloseGraph();
    // Neither a drawing that was never opened nor one on the screen device may create a file.
    EXPECT_FALSE(fs::exists(jwc_));

    // JwcDraw pauses and resumes; a second OpenGraph continues the recording.
    image.OpenGraph(JWC_);
    image.Line(0, 0, 1, 1);
    image.JwcDraw(false);
    image.Line(0, 0, 2, 2);
    image.JwcDraw(true);
    // Opening again must not start afresh, or the line drawn before the pause would be lost.
    image.OpenGraph(JWC_);
    image.Line(0, 0, 3, 3);
    jwctest::File f = close(image);
    // The line to (2, 2) was drawn during the pause and is missing, so index 1 is the line to (3,
    // 3).
    ASSERT_EQ(f.lines.size(), 2u);
    EXPECT_NEAR(f.lines[1].x1, TXYImage::JwcX(3), 1e-4);
    EXPECT_EQ(TXYImage::State().BackColor, WHITE_);
    EXPECT_FALSE(TXYImage::State().GraphOpen);

    // After closing nothing is recorded until the next OpenGraph.
    image.Line(0, 0, 4, 4);
    image.OpenGraph(JWC_);
    image.Line(0, 0, 5, 5);
    f = close(image);
    // The line to (4, 4) was drawn after closing, and the two of the first file were released when
    // it was written.
    ASSERT_EQ(f.lines.size(), 1u);
    EXPECT_NEAR(f.lines[0].x1, TXYImage::JwcX(5), 1e-4);

    // InitGraph drops a recording that was never written.
    image.OpenGraph(JWC_);
    image.Line(0, 0, 6, 6);
    image.InitGraph(A4_);
    image.OpenGraph(JWC_);
    f = close(image);
    EXPECT_TRUE(f.lines.empty());

    // CloseGraph of a closed drawing does nothing.
    fs::remove(jwc_);
    image.CloseGraph();
    EXPECT_FALSE(fs::exists(jwc_));
}

TEST_F(XYImageTest, ClearGraphPaintsTheWholeControl)
{
    RecordingCanvas canvas(900, 600);
    TXYImage image(canvas);
    open(image);
    image.SetBackColor(YELLOW_);
    image.ClearGraph();
    // One rectangle covers the control including the margins around the paper; opening the drawing
    // had made no canvas call.
    ASSERT_EQ(canvas.calls.size(), 1u);
    const auto& c = canvas.calls[0];
    EXPECT_EQ(c.op, RecordingCanvas::Op::Rectangle);
    EXPECT_EQ(c.args, (std::vector<int>{0, 0, 900, 600}));
    EXPECT_EQ(c.brush, (Brush{{255, 255, 0}, BrushStyle::Solid}));
    EXPECT_EQ(c.pen.colour, (Rgb{255, 255, 255}));
    EXPECT_EQ(canvas.CurrentBrush().style, BrushStyle::Clear);
    // The line colour stays white after clearing, so a caller has to choose a colour again before
    // drawing visible lines on a white ground.
    EXPECT_EQ(TXYImage::State().LineColor, WHITE_);
    const jwctest::File f = close(image);
    // The rectangle is for the screen alone; recorded, it would show up as four lines.
    EXPECT_TRUE(f.lines.empty());
}

TEST_F(XYImageTest, CanvasSettings)
{
    RecordingCanvas canvas(900, 600);
    TXYImage image(canvas);
    image.InitGraph(A4_);
    const double dpm = TXYImage::State().DotsPerMm;
    image.SetLineWidth(0.8f);
    EXPECT_EQ(canvas.CurrentPen().width, std::lround(0.8 * dpm));
    image.SetLineStyle(DASHDOTDOT_);
    // This style has no pen of its own and leaves the one set just before in place.
    image.SetLineStyle(NONLINE_);
    EXPECT_EQ(canvas.CurrentPen().style, PenStyle::DashDotDot);
    const std::pair<int, Rgb> colours[] = {{WHITE_, {255, 255, 255}}, {AQUA_, {0, 255, 255}}, {BLACK_, {0, 0, 0}},
                                           {GREEN_, {0, 128, 0}},     {YELLOW_, {255, 255, 0}}, {RED_, {255, 0, 0}},
                                           {BLUE_, {0, 0, 255}},      {7, {0, 0, 0}},           {0x80 + RED_, {255, 0, 0}}};
    // The 0x80 bit is ignored, so 0x80 + RED_ is still red, and the unassigned number 7 gives
    // black.
    for (const auto& [col, rgb] : colours) EXPECT_EQ(ScreenColour(col), rgb) << col;
    const std::pair<int, BrushStyle> brushes[] = {
        {BSOLID_, BrushStyle::Solid},         {CLEAR_, BrushStyle::Clear},         {BDIAGONAL_, BrushStyle::BDiagonal},
        {FDIAGONAL_, BrushStyle::FDiagonal},  {CROSS_, BrushStyle::Cross},         {DIAGCROSS_, BrushStyle::DiagCross},
        {HORIZONTAL_, BrushStyle::Horizontal}, {VERTICAL_, BrushStyle::Vertical},  {8, BrushStyle::Clear},
        {0x80 + CROSS_, BrushStyle::Cross}};
    // Brushes follow the same rule for 0x80, while the unassigned number 8 turns the filling off.
    for (const auto& [sty, expected] : brushes) {
        image.SetBrushStyle(static_cast<TBrStyle>(sty));
        EXPECT_EQ(canvas.CurrentBrush().style, expected) << sty;
    }
    image.SetSymbolColor(RED_);
    EXPECT_EQ(canvas.CurrentFont().colour, (Rgb{255, 0, 0}));
}

TEST_F(XYImageTest, EverySurfaceSharesOneState)
{
    RecordingCanvas a(900, 600), b(450, 300);
    TXYImage ia(a), ib(b);
    ia.InitGraph(A4_);
    ia.World(0, 0, 10, 10);
    ia.SetLineColor(RED_);
    // The mapping belongs to the program; the pen to the canvas it was set on.
    ib.Line(0, 0, 10, 10);
    // A line is a move followed by a LineTo, so index 1 holds the end point. The second canvas is
    // half the size but still gets pixels computed for the first, because InitGraph was called on
    // that one.
    ASSERT_EQ(b.calls.size(), 2u);
    EXPECT_EQ(b.calls[1].args, (std::vector<int>{TXYImage::PixelX(10), TXYImage::PixelY(10)}));
    EXPECT_EQ(b.calls[1].pen.colour, (Rgb{0, 0, 0}));
    EXPECT_FLOAT_EQ(ia.GetX(TXYImage::PixelX(5)), ib.GetX(TXYImage::PixelX(5)));
}

TEST_F(XYImageTest, RedirectedOrSuppressedJwc)
{
    RecordingCanvas canvas(900, 600);
    TXYImage image(canvas);
    const fs::path cwd = fs::current_path();
    // The unredirected file goes to the current directory, so that is moved into the temporary
    // folder for this test.
    fs::current_path(dir_);

    // An empty path suppresses the file altogether, whereas std::nullopt below removes the
    // redirection and brings back the name from the state.
    TXYImage::RedirectJwc("");
    open(image);
    image.Line(0, 0, 1, 1);
    image.CloseGraph();
    EXPECT_TRUE(fs::is_empty(dir_));
    EXPECT_FALSE(TXYImage::State().JwcStarted);

    TXYImage::RedirectJwc(std::nullopt);
    open(image);
    image.CloseGraph();
    EXPECT_EQ(fs::file_size(dir_ / "GR_TEMP.JWC"), 4725u);
    // Go back before TearDown deletes the folder that is current now.
    fs::current_path(cwd);
}

TEST_F(XYImageTest, FailedWriteLeavesTheDrawingOpen)
{
    RecordingCanvas canvas(900, 600);
    TXYImage image(canvas);
    TXYImage::RedirectJwc((dir_ / "no-such-folder" / "x.jwc").string());
    open(image);
    image.Line(0, 0, 1, 1);
    // The exception has to reach the caller, and nothing may be released on the way, because a
    // second CloseGraph is the means to save the drawing.
    EXPECT_THROW(image.CloseGraph(), JwcWriteError);
    EXPECT_TRUE(TXYImage::State().GraphOpen);
    EXPECT_TRUE(TXYImage::State().JwcRecording);
    // Once the path is fixed, the same recording can still be written.
    TXYImage::RedirectJwc(jwc_);
    const jwctest::File f = close(image);
    EXPECT_EQ(f.lines.size(), 1u);
}
