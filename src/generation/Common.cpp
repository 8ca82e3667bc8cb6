/*
 * Draws members, patterns and section outlines, and finds where a member's edges cross an outline.
 * DrawPattern hands each entry of a pattern to DrawMember, which splits a composite into its
 * pieces and calls itself for each one. MemberCrossings builds on SegmentIntersection.
 * SquaresWanted stands apart: it compares production counts with targets in integers.
 */
#include "generation/Common.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "core/Arith.h"

namespace lumbrevia {

namespace {

// Called with kinds 0 to 2 only, so the call back into DrawMember goes one level deep.
void drawPiece(TXYImage& image, const TZaishu& zaishu, int kind, int muki, Real x, Real y, Real along)
{
    if (muki == 1) DrawMember(image, zaishu, kind, 0, x + along, y);
    else DrawMember(image, zaishu, kind, 0, x, y + along);
}

// Products as 32-bit integers do them, wrapping on overflow.
std::int32_t mul32(std::int32_t a, std::int32_t b)
{
    // Signed overflow is undefined in C++, while unsigned products wrap modulo 2^32: 65536 × 65536
    // gives 0.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

}  // namespace

void DrawMember(TXYImage& image, const TZaishu& zaishu, int kind, int muki, Real x, Real y)
{
    if (kind >= 0) {
        switch (kind) {
        case 0:
            image.SetBrushColor(YELLOW_);
            image.SetBrushStyle(CROSS_);
            break;
        case 1:
            image.SetBrushColor(AQUA_);
            image.SetBrushStyle(CROSS_);
            break;
        default:
            image.SetBrushColor(AQUA_);
            image.SetBrushStyle(DIAGCROSS_);
            break;
        }
        Real w = zaishu[kind].t, h = zaishu[kind].b;
        if (muki == 1) std::swap(w, h);
        image.Rectangle(x + w / 2, y + h / 2, x - w / 2, y - h / 2);
        image.Line(x + w / 2, y + h / 2, x - w / 2, y - h / 2);
        image.Line(x - w / 2, y + h / 2, x + w / 2, y - h / 2);
        image.SetBrushStyle(CLEAR_);
        return;
    }
    // A composite is its pieces laid one after another along its b side, 2.5 apart.
    const Real b0 = zaishu[0].b, b1 = zaishu[1].b, b2 = zaishu[2].b;
    switch (kind) {
    case -1:
        // With b0 = 105 the centres lie at ±53.75, which leaves 2.5 between the inner edges.
        drawPiece(image, zaishu, 0, muki, x, y, (b0 + 2.5) / 2);
        drawPiece(image, zaishu, 0, muki, x, y, -(b0 + 2.5) / 2);
        break;
    case -2: {
        const Real bm2 = zaishu[-2].b;
        // The outer edges lie flush with the composite's ends, so the gap is whatever its b leaves
        // over.
        drawPiece(image, zaishu, 0, muki, x, y, (bm2 - b0) / 2);
        drawPiece(image, zaishu, 0, muki, x, y, -(bm2 - b0) / 2);
        break;
    }
    case -3:
        drawPiece(image, zaishu, 0, muki, x, y, b0 + 2.5);
        drawPiece(image, zaishu, 0, muki, x, y, 0);
        drawPiece(image, zaishu, 0, muki, x, y, -(b0 + 2.5));
        break;
    case -4:
        // Each piece is shifted by half the other's side plus half the gap: sides 105 and 240 put
        // the square at 121.25 and the beam at −53.75.
        drawPiece(image, zaishu, 0, muki, x, y, (b1 + 2.5) / 2);
        drawPiece(image, zaishu, 1, muki, x, y, -(b0 + 2.5) / 2);
        break;
    case -5:
        drawPiece(image, zaishu, 0, muki, x, y, (b2 + 2.5) / 2);
        drawPiece(image, zaishu, 2, muki, x, y, -(b0 + 2.5) / 2);
        break;
    default:
        break;
    }
}

void DrawPattern(TXYImage& image, const TZaishu& zaishu, const TPatterns& patterns, int ptnNo, Real x, Real y)
{
    const TPtn& p = patterns.Pattern.at(static_cast<std::size_t>(ptnNo));
    image.SetLineColor(GREEN_);
    image.SetLineWidth(0.4f);
    if (ptnNo < WorkPattern) {
        // Keikyu counts in centimetres: 30 gives a radius of 150.
        const Real r = 10.0 * p.Keikyu / 2;
        image.Circle(static_cast<float>(x), static_cast<float>(y), static_cast<float>(r), static_cast<float>(r));
    }
    const int n = std::min(p.BuzaiNum, MaxBuzai);
    for (int j = 0; j < n; ++j) {
        const TBuzai& m = p.Buzai[static_cast<std::size_t>(j)];
        DrawMember(image, zaishu, m.Zaishu, m.Muki, x + m.X, y + m.Y);
    }
    // The first cut: half a pitch beyond the right-most member; of equal x the first decides.
    Real right = -100, half = 0;
    for (int j = 0; j < n; ++j) {
        const TBuzai& m = p.Buzai[static_cast<std::size_t>(j)];
        // Members at an X of −100 or less are passed over; if none lies further right, the line
        // stands at x − 100.
        if (m.X > right) {
            right = m.X;
            half = zaishu[m.Zaishu].ts / 2;
        }
    }
    const Real xr = x + right + half;
    image.SetLineColor(RED_);
    image.SetLineWidth(1.2f);
    const float top = static_cast<float>(0.9 * image.GetMaxY());
    image.Line(static_cast<float>(xr), top, static_cast<float>(xr), static_cast<float>(-0.9 * image.GetMaxY()));
}

void DrawSection(TXYImage& image, const TDanmen& danmen, TJwColor color, Real width)
{
    image.SetLineColor(color);
    image.SetLineWidth(static_cast<float>(width));
    // Entry 0 is the pith, and Absent in its x means there is none, as BuildAllowanceOutline sets
    // it.
    if (danmen[0].x < Absent) image.Point(static_cast<float>(danmen[0].x), static_cast<float>(danmen[0].y));
    image.Move(static_cast<float>(danmen[1].x), static_cast<float>(danmen[1].y));
    for (std::size_t k = 2; k <= 36; ++k) image.Draw(static_cast<float>(danmen[k].x), static_cast<float>(danmen[k].y));
    image.Draw(static_cast<float>(danmen[1].x), static_cast<float>(danmen[1].y));
}

bool SegmentIntersection(Real& px, Real& py, Real ax, Real ay, Real bx, Real by, Real cx, Real cy, Real dx, Real dy)
{
    const Real d = (bx - ax) * (dy - cy) - (by - ay) * (dx - cx);
    // Catches parallel lines and zero-length segments before the division; px and py are written
    // only on success.
    if (std::fabs(d) < 1e-10) return false;
    // r is the position along A→B and s the one along C→D, each from 0 to 1. A(0, 0) B(10, 0)
    // against C(4, −5) D(4, 5) gives d = 100, r = 0.4, s = 0.5 and the point (4, 0).
    const Real r = ((ay - cy) * (dx - cx) - (ax - cx) * (dy - cy)) / d;
    if (r < 0 || r > 1) return false;
    const Real s = ((ay - cy) * (bx - ax) - (ax - cx) * (by - ay)) / d;
    if (s < 0 || s > 1) return false;
    px = ax + (bx - ax) * r;
    py = ay + (by - ay) * r;
    return true;
}

int MemberCrossings(const TDanmen& danmen, const TZaishu& zaishu, int kind, int muki, int finished, Real x, Real y,
                    TMarumiSection& points)
{
    Real hx, hy;
    if (finished == 0) {
        hx = zaishu[kind].t / 2;
        hy = zaishu[kind].b / 2;
    } else {
        hx = zaishu[kind].t1 / 2;
        hy = zaishu[kind].b1 / 2;
    }
    if (muki == 1) std::swap(hx, hy);
    const TAxis edges[4][2] = {
        {{x + hx, y - hy}, {x + hx, y + hy}},
        {{x + hx, y + hy}, {x - hx, y + hy}},
        {{x - hx, y + hy}, {x - hx, y - hy}},
        {{x - hx, y - hy}, {x + hx, y - hy}},
    };
    int total = 0;
    for (std::size_t g = 0; g < 4; ++g) {
        std::size_t n = 0;
        // Segment 36 ends at point 37, which has to repeat point 1 to close the outline. A
        // crossing exactly on a corner or an outline point can be counted for both segments that
        // share it.
        for (std::size_t k = 1; k <= 36; ++k) {
            Real px, py;
            if (SegmentIntersection(px, py, edges[g][0].x, edges[g][0].y, edges[g][1].x, edges[g][1].y, danmen[k].x,
                                    danmen[k].y, danmen[k + 1].x, danmen[k + 1].y)) {
                if (n < points[g].size()) points[g][n] = {px, py};
                ++n;
                ++total;
            }
        }
    }
    return total;
}

bool SquaresWanted(const TJoken& joken, const TPatterns& patterns, bool excludeWork)
{
    if (joken.YusenZaishu == 0) return true;
    if (joken.Komi != 1) return false;
    std::int32_t a = patterns.Ruikei[0];
    std::int32_t c = patterns.Ruikei[3];
    // Counting the work pattern lets the answer change while members are being placed.
    if (!excludeWork) {
        const TPtn& w = patterns.Pattern[WorkPattern];
        a = Add32(a, w.ZaishuNum[0]);
        c = Add32(Add32(Add32(c, w.ZaishuNum[0]), w.ZaishuNum[1]), w.ZaishuNum[2]);
    }
    // Compares Ruikei[0]/Ruikei[3] with Seisan[0]/Seisan[3] without dividing: 10 squares of 40
    // against a target of 30 of 100 gives 1000 < 1200, true. With nothing produced both sides are
    // 0 and the answer is false.
    return mul32(a, patterns.Seisan[3]) < mul32(c, patterns.Seisan[0]);
}

}  // namespace lumbrevia
