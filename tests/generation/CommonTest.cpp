/*
 * Tests the drawing of members, patterns and sections, and the geometry and production rules used
 * beside it. The drawing tests share a fixture whose image records canvas calls and also writes a
 * JWC file, which is read back and converted to world units. The recorded calls show brushes and
 * pens, the file shows coordinates and colours. The remaining tests pass hand-made segments,
 * outlines and counts straight to SegmentIntersection, MemberCrossings and SquaresWanted, with
 * expected results that can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "support/JwcReader.h"
#include "generation/Common.h"
#include "plot/DrawJwc.h"
#include "plot/XYImage.h"

using namespace lumbrevia;
namespace fs = std::filesystem;

namespace {

// Each row holds ts, bs, t, b, t1, b1 and one more value. A composite's b is the sum of its pieces
// and gaps: -3 is 3 * 105 + 2 * 2.5 = 320 and -4 is 105 + 2.5 + 240 = 347.5. For -2, 225 - 210
// leaves 15, the usual 2.5 plus the 12.5 in the last field.
TZaishu sizes()
{
    TZaishu z;
    z[0] = {110, 110, 105, 105, 100, 100, 0};
    z[1] = {130, 250, 120, 240, 115, 235, 0};
    z[2] = {130, 280, 120, 270, 115, 265, 0};
    // Composites: pieces along b, 2.5 apart (15 for −2).
    z[-1] = {110, 220, 105, 212.5, 0, 0, 0};
    z[-2] = {110, 230, 105, 225, 0, 0, 12.5};
    z[-3] = {110, 330, 105, 320, 0, 0, 0};
    z[-4] = {130, 360, 120, 347.5, 0, 0, 0};
    z[-5] = {130, 390, 120, 377.5, 0, 0, 0};
    return z;
}

struct Box {
    double x0, y0, x1, y1;  // min and max corners, world units
};

// Drawing on an A4 sheet whose world is the paper itself, recorded for the JWC file.
class CommonDrawTest : public ::testing::Test {
protected:
    // Also called inside the loops of some tests, once per case, so it has to start from scratch:
    // shared state is reset before the file is redirected, and recorded calls are dropped so that
    // a test sees its own drawing first.
    void SetUp() override
    {
        TXYImage::ResetSharedState();
        path_ = (fs::temp_directory_path() / ("common-test-" + std::to_string(::getpid()) + ".jwc")).string();
        TXYImage::RedirectJwc(path_);
        image_.InitGraph(A4_);
        image_.OpenGraph(JWC_);
        canvas_.calls.clear();
    }
    void TearDown() override
    {
        TXYImage::ResetSharedState();
        fs::remove(path_);
    }
    jwctest::File finish()
    {
        image_.CloseGraph();
        return jwctest::ReadFile(path_);
    }
    // Maps file units to the paper's millimetres: 518 units span the 297 mm width, so 0 gives
    // -148.5, 259 gives 0 and 518 gives 148.5. Heights use the same scale with half of 297 /
    // sqrt(2), about 105, as the offset. Coordinates arrive as floats, hence the tolerance of 1e-3
    // in the tests.
    static double wx(float jx) { return jx * 297.0 / 518.0 - 148.5; }
    static double wy(float jy) { return jy * 297.0 / 518.0 - 297.0 / 2 / std::sqrt(2.0); }
    // Each piece is a rectangle (four lines) and its two diagonals.
    static std::vector<Box> pieces(const jwctest::File& f)
    {
        std::vector<Box> out;
        // Steps a whole piece at a time and ignores an incomplete rest, so a red line after the
        // pieces does no harm: 19 lines give three boxes.
        for (std::size_t i = 0; i + 6 <= f.lines.size(); i += 6) {
            const double ax = wx(f.lines[i].x0), ay = wy(f.lines[i].y0);
            const double bx = wx(f.lines[i + 1].x1), by = wy(f.lines[i + 1].y1);
            out.push_back({std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)});
        }
        return out;
    }

    RecordingCanvas canvas_{1122, 794};
    TXYImage image_{canvas_};
    std::string path_;
    TZaishu zaishu_ = sizes();
};

}  // namespace

TEST_F(CommonDrawTest, SinglePieceIsAHatchedRectangleWithACross)
{
    struct Case {
        int kind, muki;
        Rgb brush;
        BrushStyle style;
        double w, h;
    };
    const Case cases[] = {
        {0, 0, {255, 255, 0}, BrushStyle::Cross, 105, 105},
        {1, 0, {0, 255, 255}, BrushStyle::Cross, 120, 240},
        {1, 1, {0, 255, 255}, BrushStyle::Cross, 240, 120},
        {2, 0, {0, 255, 255}, BrushStyle::DiagCross, 120, 270},
    };
    for (const Case& c : cases) {
        SetUp();
        DrawMember(image_, zaishu_, c.kind, c.muki, 20, -10);
        const auto& rect = canvas_.calls.at(0);
        ASSERT_EQ(rect.op, RecordingCanvas::Op::Rectangle);
        EXPECT_EQ(rect.brush, (Brush{c.brush, c.style})) << c.kind;
        EXPECT_EQ(canvas_.CurrentBrush().style, BrushStyle::Clear);
        const jwctest::File f = finish();
        ASSERT_EQ(f.lines.size(), 6u);
        // Corner (x + w/2, y + h/2) first; then the two diagonals.
        EXPECT_NEAR(wx(f.lines[0].x0), 20 + c.w / 2, 1e-3);
        EXPECT_NEAR(wy(f.lines[0].y0), -10 + c.h / 2, 1e-3);
        EXPECT_NEAR(wx(f.lines[1].x1), 20 - c.w / 2, 1e-3);
        EXPECT_NEAR(wy(f.lines[1].y1), -10 - c.h / 2, 1e-3);
        EXPECT_NEAR(wx(f.lines[4].x0), 20 + c.w / 2, 1e-3);
        EXPECT_NEAR(wy(f.lines[4].y1), -10 - c.h / 2, 1e-3);
        EXPECT_NEAR(wx(f.lines[5].x0), 20 - c.w / 2, 1e-3);
        EXPECT_NEAR(wx(f.lines[5].x1), 20 + c.w / 2, 1e-3);
        EXPECT_NEAR(wy(f.lines[5].y1), -10 - c.h / 2, 1e-3);
        TearDown();
    }
}

TEST_F(CommonDrawTest, CompositesFillTheirRectangleWithSpacedPieces)
{
    struct Case {
        int kind, muki;
        std::vector<int> kinds;  // pieces in drawing order
        double gap;
    };
    const Case cases[] = {
        {-1, 0, {0, 0}, 2.5},    {-1, 1, {0, 0}, 2.5},    {-2, 0, {0, 0}, 15},     {-2, 1, {0, 0}, 15},
        {-3, 0, {0, 0, 0}, 2.5}, {-3, 1, {0, 0, 0}, 2.5}, {-4, 0, {0, 1}, 2.5},    {-5, 0, {0, 2}, 2.5},
    };
    const double x = 12, y = -7;
    for (const Case& c : cases) {
        SetUp();
        DrawMember(image_, zaishu_, c.kind, c.muki, x, y);
        std::vector<BrushStyle> styles;
        for (const auto& call : canvas_.calls)
            if (call.op == RecordingCanvas::Op::Rectangle) styles.push_back(call.brush.style);
        const jwctest::File f = finish();
        const std::vector<Box> p = pieces(f);
        ASSERT_EQ(p.size(), c.kinds.size()) << c.kind;
        ASSERT_EQ(styles.size(), c.kinds.size());
        const bool alongX = c.muki == 1;
        for (std::size_t i = 0; i < p.size(); ++i) {
            const TZaishuItem& piece = zaishu_[c.kinds[i]];
            // Every piece stands unturned, t across x and b along y.
            EXPECT_NEAR(p[i].x1 - p[i].x0, piece.t, 1e-3) << c.kind << " piece " << i;
            EXPECT_NEAR(p[i].y1 - p[i].y0, piece.b, 1e-3) << c.kind << " piece " << i;
            EXPECT_EQ(styles[i], c.kinds[i] == 2 ? BrushStyle::DiagCross : BrushStyle::Cross);
            if (i > 0) {  // the first piece on the positive side, the next ones below it
                const double gap = alongX ? p[i - 1].x0 - p[i].x1 : p[i - 1].y0 - p[i].y1;
                EXPECT_NEAR(gap, c.gap, 1e-3) << c.kind << " piece " << i;
            }
            EXPECT_NEAR(alongX ? (p[i].y0 + p[i].y1) / 2 : (p[i].x0 + p[i].x1) / 2, alongX ? y : x, 1e-3);
        }
        // Pieces run from the positive side down, so the front one holds the upper end and the
        // last one the lower. For -3 unturned about y = -7 they cover 48 to 153, -59.5 to 45.5 and
        // -167 to -62: together 320, centred on -7.
        const double lo = alongX ? p.back().x0 : p.back().y0, hi = alongX ? p.front().x1 : p.front().y1;
        EXPECT_NEAR(hi - lo, zaishu_[c.kind].b, 1e-3) << c.kind;
        EXPECT_NEAR((hi + lo) / 2, alongX ? x : y, 1e-3) << c.kind;
        TearDown();
    }
}

TEST_F(CommonDrawTest, TurnedSquareAndBeamLaysItsPiecesAlongX)
{
    // The total of 347.5 runs from -173.75 to 173.75. The square takes the 105 at the positive
    // end, centred on 121.25, and the beam is centred in the remaining 240, on -53.75, although
    // unturned it is only 120 wide there. The span check of the loop above would therefore not
    // hold for this case.
    DrawMember(image_, zaishu_, -4, 1, 0, 0);
    const std::vector<Box> p = pieces(finish());
    ASSERT_EQ(p.size(), 2u);
    EXPECT_NEAR((p[0].x0 + p[0].x1) / 2, (240 + 2.5) / 2, 1e-3);
    EXPECT_NEAR((p[1].x0 + p[1].x1) / 2, -(105 + 2.5) / 2, 1e-3);
    EXPECT_NEAR(p[1].x1 - p[1].x0, 120, 1e-3);  // the beam stays unturned
    EXPECT_NEAR(p[1].y1 - p[1].y0, 240, 1e-3);
}

TEST_F(CommonDrawTest, PatternWithCircleMembersAndRedLine)
{
    TPatterns patterns;
    TPtn& p = patterns.Pattern[4];
    p.Keikyu = 30;
    p.BuzaiNum = 3;
    p.Buzai[0] = {0, 0, -60, 0};
    p.Buzai[1] = {1, 0, 60, 10};  // of two equal largest x the first decides the half pitch
    p.Buzai[2] = {0, 0, 60, -100};
    // The pattern's origin is placed at (5, 7), so the expected coordinates below carry that
    // shift, except the height of the red line. The circle's radius is 5 * 30 = 150.
    DrawPattern(image_, zaishu_, patterns, 4, 5, 7);
    const jwctest::File f = finish();
    ASSERT_EQ(f.circles.size(), 1u);
    EXPECT_NEAR(wx(f.circles[0].cx), 5, 1e-3);
    EXPECT_NEAR(wy(f.circles[0].cy), 7, 1e-3);
    EXPECT_NEAR(f.circles[0].rx * 297.0 / 518.0, 150, 1e-3);
    EXPECT_EQ(f.circles[0].colour, unsigned(GREEN_));
    ASSERT_EQ(f.lines.size(), 3u * 6 + 1);
    const std::vector<Box> b = pieces(f);
    EXPECT_NEAR(b[0].x0, 5 - 60 - 52.5, 1e-3);
    EXPECT_NEAR(b[1].y1, 7 + 10 + 120, 1e-3);
    const jwctest::Line& red = f.lines.back();
    EXPECT_EQ(red.colour, unsigned(RED_));
    // The red line stands at the largest member x plus half of that member's ts: 5 + 60 + 130 / 2
    // = 130. Taking the square at the same x would give 5 + 60 + 55 = 120.
    EXPECT_NEAR(wx(red.x0), 5 + 60 + 65, 1e-3);
    EXPECT_NEAR(wx(red.x1), 5 + 60 + 65, 1e-3);
    const double top = 0.9 * 297 / 2 / std::sqrt(2.0);
    EXPECT_NEAR(wy(red.y0), top, 1e-3);
    EXPECT_NEAR(wy(red.y1), -top, 1e-3);
    // Members take the caller's pen: the green of the circle.
    EXPECT_EQ(f.lines[0].colour, unsigned(GREEN_));
    EXPECT_EQ(canvas_.CurrentPen().width, std::lround(1.2 * TXYImage::State().DotsPerMm));
}

TEST_F(CommonDrawTest, WorkPatternHasNoCircleAndEmptyPatternsRuleAtMinus100)
{
    TPatterns patterns;
    patterns.Pattern[255].Keikyu = 30;
    patterns.Pattern[255].BuzaiNum = 1;
    patterns.Pattern[255].Buzai[0] = {0, 0, 0, 0};
    patterns.Pattern[7].Keikyu = 20;
    patterns.Pattern[8].Keikyu = 20;
    patterns.Pattern[8].BuzaiNum = 1;
    patterns.Pattern[8].Buzai[0] = {0, 0, -100, 0};  // not right of −100
    DrawPattern(image_, zaishu_, patterns, 255, 0, 0);
    DrawPattern(image_, zaishu_, patterns, 7, 3, 0);
    DrawPattern(image_, zaishu_, patterns, 8, 3, 0);
    const jwctest::File f = finish();
    EXPECT_EQ(f.circles.size(), 2u);
    ASSERT_EQ(f.lines.size(), 6u + 1 + 1 + 6 + 1);
    EXPECT_NEAR(wx(f.lines[6].x0), 55, 1e-3);
    EXPECT_NEAR(wx(f.lines[7].x0), 3 - 100, 1e-3);
    // Pattern 8 is ruled as if it were empty, at 3 - 100 = -97. Had its member counted, half its
    // ts would have moved the line to 3 - 100 + 55 = -42.
    EXPECT_NEAR(wx(f.lines[14].x0), 3 - 100, 1e-3);
}

TEST_F(CommonDrawTest, SectionOutlineAndPith)
{
    TDanmen s{};
    for (int k = 1; k <= 36; ++k) {
        const double a = (k - 1) * 10 * 3.14159265358979323846 / 180;
        s[k] = {100 * std::cos(a), 60 * std::sin(a)};
    }
    // The outline closes from point 36 back to point 1, so DrawSection must not use this entry; a
    // line to 777 would show up in the checks below.
    s[37] = {777, 777};  // not part of the outline
    s[0] = {5, 6};
    DrawSection(image_, s, BLUE_, 0.8);
    s[0] = {800, 0};  // the envelope's mark: no pith
    DrawSection(image_, s, BLACK_, 1.2);
    EXPECT_EQ(canvas_.CurrentPen().width, std::lround(1.2 * TXYImage::State().DotsPerMm));
    const jwctest::File f = finish();
    ASSERT_EQ(f.points.size(), 1u);
    EXPECT_NEAR(wx(f.points[0].x), 5, 1e-3);
    EXPECT_EQ(f.points[0].colour, unsigned(BLUE_));
    ASSERT_EQ(f.lines.size(), 72u);
    for (int i = 0; i < 36; ++i) {
        const jwctest::Line& l = f.lines[i];
        EXPECT_NEAR(wx(l.x0), s[i + 1].x, 1e-3) << i;
        EXPECT_NEAR(wy(l.y0), s[i + 1].y, 1e-3) << i;
        const TAxis& to = s[i == 35 ? 1 : i + 2];
        EXPECT_NEAR(wx(l.x1), to.x, 1e-3) << i;
        EXPECT_NEAR(wy(l.y1), to.y, 1e-3) << i;
        EXPECT_EQ(l.colour, unsigned(BLUE_));
        EXPECT_EQ(f.lines[36 + i].colour, unsigned(BLACK_));
    }
}

TEST(SegmentIntersection, Cases)
{
    struct Case {
        const char* name;
        double a[8];
        bool meet;
        double px, py;
    };
    // Meeting at an end point counts, while parallel and overlapping segments do not meet. The
    // last pair is not close to parallel in angle: the segments are 45 degrees apart and share
    // (1e-6, 0), but their cross product is only 1e-12, and a value this small is treated as
    // parallel.
    const Case cases[] = {
        {"crossing", {0, 0, 10, 10, 0, 10, 10, 0}, true, 5, 5},
        {"T at an end point of the second", {0, 0, 10, 0, 4, 0, 4, 8}, true, 4, 0},
        {"touching end points", {0, 0, 10, 0, 10, 0, 10, 5}, true, 10, 0},
        {"beyond the first's end", {0, 0, 10, 0, 11, -1, 11, 1}, false, 0, 0},
        {"beyond the second's end", {0, 0, 10, 0, 5, 1, 5, 3}, false, 0, 0},
        {"parallel", {0, 0, 10, 0, 0, 1, 10, 1}, false, 0, 0},
        {"collinear and overlapping", {0, 0, 10, 0, 5, 0, 15, 0}, false, 0, 0},
        {"nearly parallel", {0, 0, 1e-6, 0, 0, -1e-6, 1e-6, 0}, false, 0, 0},
    };
    for (const Case& c : cases) {
        Real px = -1, py = -1;
        const bool meet = SegmentIntersection(px, py, c.a[0], c.a[1], c.a[2], c.a[3], c.a[4], c.a[5], c.a[6], c.a[7]);
        EXPECT_EQ(meet, c.meet) << c.name;
        if (c.meet) {
            EXPECT_NEAR(px, c.px, 1e-12) << c.name;
            EXPECT_NEAR(py, c.py, 1e-12) << c.name;
        } else {
            EXPECT_EQ(px, -1) << c.name;  // untouched
        }
    }
}

namespace {

// A square outline of side 180 with its 36 points 20 apart, starting at its lower-right corner.
TDanmen squareOutline()
{
    TDanmen s{};
    int k = 1;
    for (int i = 0; i < 9; ++i) s[k++] = {90, -90.0 + 20 * i};
    for (int i = 0; i < 9; ++i) s[k++] = {90.0 - 20 * i, 90};
    for (int i = 0; i < 9; ++i) s[k++] = {-90, 90.0 - 20 * i};
    for (int i = 0; i < 9; ++i) s[k++] = {-90.0 + 20 * i, -90};
    // Repeats the first point, so the segment from 36 to 37 closes the outline for
    // MemberCrossings.
    s[37] = s[1];
    return s;
}

TMarumiSection emptySlots()
{
    TMarumiSection p;
    for (auto& edge : p)
        for (auto& slot : edge) slot = {Absent, Absent};
    return p;
}

}  // namespace

TEST(MemberCrossings, EdgesThroughOutlineVerticesCountTwice)
{
    TZaishu z;
    z[1] = {0, 0, 200, 60, 160, 80, 0};  // wider than the outline, so only top and bottom cross it
    TMarumiSection p = emptySlots();
    // The top edge runs along y = 30 and the outline has vertices at (90, 30) and (-90, 30), each
    // the end of two segments. Two edges, two sides and two segments make 8. The edges at x = 100
    // and -100 lie outside the outline and find nothing.
    const int n = MemberCrossings(squareOutline(), z, 1, 0, 0, 0, 0, p);
    EXPECT_EQ(n, 8);
    for (int g : {0, 2}) EXPECT_EQ(p[g][0].x, Absent) << g;
    // Each crossing lies on a vertex and is met by both neighbouring segments, in outline order.
    const double top[4][2] = {{90, 30}, {90, 30}, {-90, 30}, {-90, 30}};
    const double bottom[4][2] = {{90, -30}, {90, -30}, {-90, -30}, {-90, -30}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(p[1][i].x, top[i][0]);
        EXPECT_DOUBLE_EQ(p[1][i].y, top[i][1]);
        EXPECT_DOUBLE_EQ(p[3][i].x, bottom[i][0]);
        EXPECT_DOUBLE_EQ(p[3][i].y, bottom[i][1]);
    }
    EXPECT_EQ(p[1][4].x, Absent);

    // The finished section, turned: hx = 40, hy = 80; the left and right edges now cross.
    p = emptySlots();
    // The member spans -40 to 40 in x and 50 - 80 = -30 to 130 in y. Its top lies above the
    // outline and its bottom ends short of the sides, so only the upright edges cross y = 90,
    // between the vertices at 50 and 30, and each is counted once.
    EXPECT_EQ(MemberCrossings(squareOutline(), z, 1, 1, 1, 0, 50, p), 2);
    EXPECT_DOUBLE_EQ(p[0][0].x, 40);
    EXPECT_DOUBLE_EQ(p[0][0].y, 90);
    EXPECT_DOUBLE_EQ(p[2][0].x, -40);
    EXPECT_DOUBLE_EQ(p[2][0].y, 90);
    EXPECT_EQ(p[1][0].x, Absent);
}

TEST(MemberCrossings, CircleOutlineInOutlineOrder)
{
    TDanmen s{};
    for (int k = 1; k <= 37; ++k) {
        const double a = (k - 1) * 10 * 3.14159265358979323846 / 180 + 0.05;
        s[k] = {60 * std::cos(a), 60 * std::sin(a)};
    }
    TZaishu z;
    z[0] = {0, 0, 100, 100, 0, 0, 0};
    TMarumiSection p = emptySlots();
    EXPECT_EQ(MemberCrossings(s, z, 0, 0, 0, 0, 0, p), 8);
    EXPECT_DOUBLE_EQ(p[0][0].x, 50);
    EXPECT_GT(p[0][0].y, 0);  // met first going counter-clockwise from +x
    EXPECT_LT(p[0][1].y, 0);
    // The crossings lie on chords, not on the circle itself: a chord of 10 degrees dips to 60 *
    // cos(5°) = 59.77, within the tolerance of 0.5.
    for (int g = 0; g < 4; ++g)
        for (int i = 0; i < 2; ++i) EXPECT_NEAR(std::hypot(p[g][i].x, p[g][i].y), 60, 0.5) << g << " " << i;
}

TEST(MemberCrossings, MoreThanTenOnOneEdgeAreCountedButNotStored)
{
    TDanmen s{};
    // Teeth from x = -165 to 185, alternating between y = 10 and y = -10, so each segment crosses
    // y = 0 at its middle.
    for (int k = 1; k <= 36; ++k) s[k] = {-175.0 + 10 * k, k % 2 ? 10.0 : -10.0};
    s[37] = s[1];
    TZaishu z;
    z[0] = {0, 0, 400, 40, 0, 0, 0};
    TMarumiSection p = emptySlots();
    // The member's bottom edge runs along y = 0, through every tooth of the zigzag.
    const int n = MemberCrossings(s, z, 0, 0, 0, 0, 20, p);
    // The return value goes on counting past the ten slots of an edge, so it cannot serve as the
    // number of stored crossings.
    EXPECT_EQ(n, 36);  // 35 zigzag segments and the closing one
    for (int i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(p[3][i].y, 0) << i;
    EXPECT_NEAR(p[3][0].x, -165 + 5, 1e-9);
}

TEST(SquaresWanted, Cases)
{
    struct Case {
        const char* name;
        int yusen, komi;
        TProduction ruikei, seisan;
        std::array<int, 3> work;
        bool exclude, expected;
    };
    // With squares allowed in beside a beam, they are wanted when squares made times the target
    // total is less than target squares times the total made. Behind: 1 * 20 < 10 * 4. On target:
    // 40 < 40 fails. Two beams of the work pattern raise the total to 6, and 40 < 60 holds. In the
    // last case the left side wraps to 0, which is below 1.
    const Case cases[] = {
        {"squares have priority", 0, 0, {50, 0, 0, 50}, {0, 0, 0, 0}, {0, 0, 0}, true, true},
        {"squares may not be mixed in", 1, 0, {0, 0, 0, 0}, {10, 10, 0, 20}, {0, 0, 0}, true, false},
        {"no square target", 1, 1, {0, 5, 0, 5}, {0, 10, 0, 10}, {0, 0, 0}, true, false},
        {"nothing produced yet", 2, 1, {0, 0, 0, 0}, {10, 0, 10, 20}, {0, 0, 0}, true, false},
        {"squares behind", 1, 1, {1, 3, 0, 4}, {10, 10, 0, 20}, {0, 0, 0}, true, true},
        {"squares on target", 1, 1, {2, 2, 0, 4}, {10, 10, 0, 20}, {0, 0, 0}, true, false},
        {"work pattern counted", 1, 1, {2, 2, 0, 4}, {10, 10, 0, 20}, {0, 2, 0}, false, true},
        {"work pattern left out", 1, 1, {2, 2, 0, 4}, {10, 10, 0, 20}, {0, 2, 0}, true, false},
        {"work squares catch up", 1, 1, {1, 3, 0, 4}, {10, 10, 0, 20}, {2, 0, 0}, false, false},
        // 65536 × 65536 wraps to 0 in 32 bits.
        {"products are 32-bit", 1, 1, {65536, 0, 0, 1}, {1, 0, 0, 65536}, {0, 0, 0}, true, true},
    };
    for (const Case& c : cases) {
        TJoken j;
        j.YusenZaishu = c.yusen;
        j.Komi = c.komi;
        TPatterns p;
        p.Ruikei = c.ruikei;
        p.Seisan = c.seisan;
        p.Pattern[255].ZaishuNum = c.work;
        EXPECT_EQ(SquaresWanted(j, p, c.exclude), c.expected) << c.name;
    }
}

TEST(SquaresWanted, CountsNearTheirLimitWrapInsteadOfOverflowing)
{
    TJoken joken;
    joken.YusenZaishu = 1;
    joken.Komi = 1;
    auto patterns = std::make_unique<TPatterns>();
    patterns->Seisan = {1, 0, 0, 3};
    patterns->Pattern[WorkPattern].ZaishuNum = {1, 1, 1};
    // 2^31 - 1 squares made and as many in all: (2^31 - 1) * 3 wraps to 2^31 - 3, below
    // (2^31 - 1) * 1. With the work pattern's three members the counts wrap to -2^31 and
    // -2^31 + 2, and -2^31 * 3 wraps to -2^31, below -2^31 + 2.
    patterns->Ruikei = {2147483647, 0, 0, 2147483647};
    // Exact arithmetic would reverse all three answers of this test, since 3N is not below N,
    // while N is below 3N.
    EXPECT_TRUE(SquaresWanted(joken, *patterns, true));
    EXPECT_TRUE(SquaresWanted(joken, *patterns, false));
    patterns->Seisan = {3, 0, 0, 1};
    EXPECT_FALSE(SquaresWanted(joken, *patterns, true));  // 2^31 - 1 against 2^31 - 3
}
