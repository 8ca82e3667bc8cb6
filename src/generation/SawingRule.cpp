/*
 * Judges by plane geometry whether sawn rectangles may stand where they are placed in a log.
 * CheckPattern shifts pieces stored relative to the inscribed centre into the log's coordinates
 * and passes them to CheckLayout, which turns each into a rectangle and tests it against the
 * allowance outline, the pieces before it and the piths. The outline is read from the log, so it
 * must have been built beforehand. InsideAllowance gives the verdict with a tolerance, while
 * Clearance only measures, so a piece can pass with a slightly negative clearance. No state is
 * kept between calls.
 */
#include "generation/SawingRule.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumbrevia {

namespace {

// Positions add up in doubles: what lies within this of a line lies on it.
constexpr Real Slack = 1e-7;

// Whether the segment A→B has a point in the closed rectangle (Liang–Barsky).
bool segmentInBox(const TAxis& a, const TAxis& b, const MemberBox& r)
{
    // t0..t1 is the part of the segment still inside the sides tried so far. For x running from 0
    // to 10 against a box from 4 to 6, the left side raises t0 to 0.4 and the right side lowers t1
    // to 0.6.
    Real t0 = 0, t1 = 1;
    const Real dx = b.x - a.x, dy = b.y - a.y;
    auto clip = [&](Real p, Real q) {
        // A segment parallel to this side never crosses it, so only its position counts; this also
        // avoids dividing by zero.
        if (p == 0) return q >= 0;
        const Real t = q / p;
        if (p < 0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
        }
        return true;
    };
    return clip(-dx, a.x - r.X0) && clip(dx, r.X1 - a.x) && clip(-dy, a.y - r.Y0) && clip(dy, r.Y1 - a.y) && t0 <= t1;
}

Real pointToSegment(Real px, Real py, const TAxis& a, const TAxis& b)
{
    const Real dx = b.x - a.x, dy = b.y - a.y;
    const Real len2 = dx * dx + dy * dy;
    // A segment of zero length has no direction: t stays 0 and the distance is that to its one
    // point.
    Real t = len2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / len2 : 0;
    t = std::clamp(t, Real{0}, Real{1});
    return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

Real pointToBox(Real px, Real py, const MemberBox& r)
{
    // At most one of the two differences is positive, and neither is when the point lies between
    // the sides, so a point inside the box gets distance 0.
    const Real dx = std::max({r.X0 - px, Real{0}, px - r.X1});
    const Real dy = std::max({r.Y0 - py, Real{0}, py - r.Y1});
    return std::hypot(dx, dy);
}

bool strictlyIn(Real px, Real py, const MemberBox& r)
{
    return px > r.X0 && px < r.X1 && py > r.Y0 && py < r.Y1;
}

}  // namespace

bool InsideOutline(const TDanmen& d, Real x, Real y)
{
    bool inside = false;
    for (std::size_t k = 1; k <= 36; ++k) {
        const TAxis& a = d[k];
        const TAxis& b = d[k + 1];
        // Counting one end as strictly above and the other as not makes a ray through a shared
        // vertex count once, and skips horizontal segments, which would divide by zero below.
        if ((a.y > y) != (b.y > y)) {
            const Real xi = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (x < xi) inside = !inside;
        }
    }
    return inside;
}

bool KindMayHoldPith(int kind, int shinmochi)
{
    switch (kind) {
    case 0:
    case -1:
    case -2:
    case -3:
        return SquaresMayHoldPith(shinmochi);
    case 1:
    case 2:
        return BeamsMayHoldPith(shinmochi);
    default:  // a square and a flat beam
        // Of the settings 0 to 3, only 3 satisfies both tests.
        return SquaresMayHoldPith(shinmochi) && BeamsMayHoldPith(shinmochi);
    }
}

MemberBox BoxOf(const TZaishu& zaishu, int kind, int muki, Real x, Real y)
{
    Real hx = zaishu[kind].t / 2, hy = zaishu[kind].b / 2;
    // Unturned, t runs along x and b along y; turning exchanges them about the same centre.
    if (muki != 0) std::swap(hx, hy);
    return {x - hx, x + hx, y - hy, y + hy};
}

std::vector<TBuzai> PiecesOf(const TZaishu& zaishu, int kind, int muki, Real x, Real y)
{
    std::vector<TBuzai> out;
    // Offsets run along the member's length, which is x when turned and y otherwise.
    auto piece = [&](int k, int m, Real along) {
        if (muki == 1) out.push_back({k, m, x + along, y});
        else out.push_back({k, m, x, y + along});
    };
    const Real b0 = zaishu[0].b;
    switch (kind) {
    case 0:
    case 1:
    case 2:
        out.push_back({kind, muki, x, y});
        break;
    case -1:
    case -2: {
        // Puts the outer edges of the two squares flush with the ends of the composite. With b
        // 242.5 and squares of 120, d is 61.25, which leaves 2.5 between them.
        const Real d = (zaishu[kind].b - b0) / 2;
        piece(0, 0, d);
        piece(0, 0, -d);
        break;
    }
    case -3:
        // The spacing here comes from the square and the gap, not from the composite's own b:
        // squares of 105 stand at 107.5, 0 and -107.5.
        piece(0, 0, b0 + CompositeGap);
        piece(0, 0, 0);
        piece(0, 0, -(b0 + CompositeGap));
        break;
    case -4:
    case -5: {
        const int m = kind == -4 ? 1 : 2;
        // The square ends flush at the positive end and the beam at the negative one. For b 362.5
        // with 120 and 240, the centres are 121.25 and -61.25, again 2.5 apart.
        piece(0, 0, (zaishu[kind].b - b0) / 2);
        piece(m, muki, -((zaishu[kind].b - zaishu[m].b) / 2));
        break;
    }
    default:
        break;
    }
    return out;
}

bool InsideAllowance(const TDanmen& outline, const MemberBox& box, Real touch)
{
    // No outline segment reaches inside the rectangle (shrunk, so that touching is allowed): the
    // rectangle then lies wholly on one side of the outline, the side of its centre.
    const Real m = touch;
    // With a touch of 0.05, an outline segment reaching 0.03 into the rectangle is accepted and
    // one reaching 0.06 is not.
    const MemberBox inner{box.X0 + m, box.X1 - m, box.Y0 + m, box.Y1 - m};
    for (std::size_t k = 1; k <= 36; ++k)
        if (segmentInBox(outline[k], outline[k + 1], inner)) return false;
    return InsideOutline(outline, (box.X0 + box.X1) / 2, (box.Y0 + box.Y1) / 2);
}

Real Clearance(const TDanmen& outline, const MemberBox& box)
{
    // Shrunk by the rounding slack only, not by touch: a piece lying 0.03 across the outline reads
    // as about -0.03 here although InsideAllowance accepts it.
    const MemberBox inner{box.X0 + Slack, box.X1 - Slack, box.Y0 + Slack, box.Y1 - Slack};
    bool crosses = false;
    for (std::size_t k = 1; k <= 36 && !crosses; ++k) crosses = segmentInBox(outline[k], outline[k + 1], inner);
    if (!crosses && InsideOutline(outline, (box.X0 + box.X1) / 2, (box.Y0 + box.Y1) / 2)) {
        Real least = std::numeric_limits<Real>::infinity();
        for (std::size_t k = 1; k <= 36; ++k) {
            const TAxis& a = outline[k];
            const TAxis& b = outline[k + 1];
            if (segmentInBox(a, b, box)) return 0;
            // Where a segment and a rectangle do not meet, their shortest distance starts at an
            // end of the segment or at a corner of the rectangle, so these two sets of distances
            // are enough.
            least = std::min({least, pointToBox(a.x, a.y, box), pointToBox(b.x, b.y, box)});
            for (const auto& [cx, cy] : {std::pair{box.X0, box.Y0}, std::pair{box.X1, box.Y0},
                                         std::pair{box.X1, box.Y1}, std::pair{box.X0, box.Y1}})
                least = std::min(least, pointToSegment(cx, cy, a, b));
        }
        return least;
    }
    // How far it pokes out: its corners outside the outline, and the outline's points inside it.
    Real most = 0;
    for (const auto& [cx, cy] : {std::pair{box.X0, box.Y0}, std::pair{box.X1, box.Y0}, std::pair{box.X1, box.Y1},
                                 std::pair{box.X0, box.Y1}}) {
        if (InsideOutline(outline, cx, cy)) continue;
        Real d = std::numeric_limits<Real>::infinity();
        for (std::size_t k = 1; k <= 36; ++k) d = std::min(d, pointToSegment(cx, cy, outline[k], outline[k + 1]));
        most = std::max(most, d);
    }
    // A corner of the outline can dent the rectangle while the rectangle's own corners stay
    // inside; its depth is the distance to the nearest side.
    for (std::size_t k = 1; k <= 36; ++k) {
        const TAxis& p = outline[k];
        if (strictlyIn(p.x, p.y, box))
            most = std::max(most, std::min({p.x - box.X0, box.X1 - p.x, p.y - box.Y0, box.Y1 - p.y}));
    }
    // A rectangle beside the outline altogether reads as its distance to it.
    if (most == 0) {
        most = std::numeric_limits<Real>::infinity();
        for (std::size_t k = 1; k <= 36; ++k) most = std::min(most, pointToBox(outline[k].x, outline[k].y, box));
    }
    return -most;
}

bool KeepsPitch(const MemberBox& a, const MemberBox& b, Real kerf)
{
    // Being apart along one axis is enough, so members may overlap in x when they are a kerf apart
    // in y. The slack keeps a gap of exactly one kerf from failing through rounding.
    return a.X1 + kerf <= b.X0 + Slack || b.X1 + kerf <= a.X0 + Slack || a.Y1 + kerf <= b.Y0 + Slack ||
           b.Y1 + kerf <= a.Y0 + Slack;
}

bool KeepsPitch(const MemberBox& box, const std::vector<MemberBox>& others, Real kerf)
{
    return std::all_of(others.begin(), others.end(), [&](const MemberBox& o) { return KeepsPitch(box, o, kerf); });
}

// With a pitch of 124 and a width of 120 the result is 2.5, not 4; a kerf of 4 would reject the
// composites' own pieces.
Real KerfOf(const TZaishu& zaishu) { return std::min(zaishu[0].ts - zaishu[0].t, CompositeGap); }

bool ClearOfPiths(const MemberBox& box, const std::vector<TAxis>& piths)
{
    // A member exactly at the margin is clear: positions stored relative to the inscribed centre
    // may bring it a rounding step inside.
    const Real m = PithMargin - Slack;
    const MemberBox grown{box.X0 - m, box.X1 + m, box.Y0 - m, box.Y1 + m};
    return std::none_of(piths.begin(), piths.end(), [&](const TAxis& p) { return strictlyIn(p.x, p.y, grown); });
}

std::vector<TAxis> PithsOf(const TLog& log)
{
    std::vector<TAxis> piths;
    for (int i = 0; i <= log.LNum; ++i) piths.push_back(log.Danmen[static_cast<std::size_t>(i)][0]);
    return piths;
}

bool PithAllowed(const MemberBox& box, int kind, int shinmochi, const std::vector<TAxis>& piths)
{
    // The piths are looked at only for kinds that may not hold one.
    return KindMayHoldPith(kind, shinmochi) || ClearOfPiths(box, piths);
}

LayoutSoundness CheckLayout(const TLog& log, const TZaishu& zaishu, int shinmochi, const std::vector<TBuzai>& pieces,
                            Real touch)
{
    LayoutSoundness s;
    const TDanmen& outline = log.Danmen.at(static_cast<std::size_t>(AllowanceSection(log)));
    const std::vector<TAxis> piths = PithsOf(log);
    const Real kerf = KerfOf(zaishu);
    std::vector<MemberBox> boxes;
    Real least = std::numeric_limits<Real>::infinity();
    // The loop goes on after a failure because the least clearance is taken over the whole layout.
    for (const TBuzai& p : pieces) {
        const MemberBox b = BoxOf(zaishu, p.Zaishu, p.Muki, p.X, p.Y);
        const Real c = Clearance(outline, b);
        least = std::min(least, c);
        if (!InsideAllowance(outline, b, touch) || !KeepsPitch(b, boxes, kerf) ||
            !PithAllowed(b, p.Zaishu, shinmochi, piths))
            s.Sound = false;
        // Added only after its own test, so a piece is not compared with itself and each pair is
        // tested once.
        boxes.push_back(b);
    }
    // An empty layout gets 0 rather than the infinite starting value, which the next test would
    // take as unsound.
    s.Clearance = pieces.empty() ? 0 : least;
    // An outline or sizes the distance cannot be measured against (a faulty file) saw nothing.
    if (!std::isfinite(s.Clearance)) s.Sound = false;
    return s;
}

LayoutSoundness CheckPattern(const TLog& log, const TZaishu& zaishu, int shinmochi, const TPtn& pattern, Real touch)
{
    std::vector<TBuzai> pieces;
    // The count comes from the pattern, so the second limit keeps the index within the member
    // table.
    for (int i = 0; i < pattern.BuzaiNum && i < MaxBuzai; ++i) {
        // A copy, so the shift to log coordinates leaves the stored pattern unchanged.
        TBuzai b = pattern.Buzai[static_cast<std::size_t>(i)];
        b.X = b.X + log.NaisetsuEn.x;
        b.Y = b.Y + log.NaisetsuEn.y;
        pieces.push_back(b);
    }
    return CheckLayout(log, zaishu, shinmochi, pieces, touch);
}

}  // namespace lumbrevia
