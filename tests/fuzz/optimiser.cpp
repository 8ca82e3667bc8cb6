// The column optimiser on an outline and conditions made of the input: every layout it returns
// must pass the geometric rules, checked here with geometry of its own. Every member lies
// inside the outline (no corner outside, no edge of the outline across it), any two members lie
// a saw's kerf apart, each member holds the pith deep enough or keeps clear of it by the pith
// margin, exactly one member holds it when the pith may be held (of the kind that may), squares
// are in it where they must be mixed in and only there, no layout exceeds MaxBuzai members, and its area is
// its members' sections and lies within the optimiser's own upper bound.
//
// The input: 36 bytes of radii (60 to 315 mm, every 10 degrees from +x), then a byte each of the
// conditions, the pith's place and the grid; bytes left out read as 0.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "core/Arith.h"
#include "files/PatternFile.h"
#include "optimisation/ColumnOptimiser.h"
#include "optimisation/OutlineRegion.h"

using namespace lumbrevia;

namespace {

struct Box {
    Real x0, x1, y0, y1;
};

Box boxOf(const TZaishu& z, const TBuzai& m)
{
    Real w = z[m.Zaishu].t, h = z[m.Zaishu].b;
    if (m.Muki == 1) std::swap(w, h);
    return {m.X - w / 2, m.X + w / 2, m.Y - h / 2, m.Y + h / 2};
}

bool evenOdd(const std::vector<TAxis>& p, Real x, Real y)
{
    bool in = false;
    for (std::size_t k = 0; k + 1 < p.size(); ++k) {
        const TAxis a = p[k], b = p[k + 1];
        if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y)) in = !in;
    }
    return in;
}

// Whether the open segment from a to b passes through the inside of the box.
bool crosses(const Box& r, TAxis a, TAxis b)
{
    // Liang-Barsky clipping against the open box.
    Real t0 = 0, t1 = 1;
    const Real dx = b.x - a.x, dy = b.y - a.y;
    const Real p[4] = {-dx, dx, -dy, dy};
    const Real q[4] = {a.x - r.x0, r.x1 - a.x, a.y - r.y0, r.y1 - a.y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] <= 0) return false;
            continue;
        }
        const Real t = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 >= t1) return false;
    }
    return true;
}

int byteAt(const std::uint8_t* data, std::size_t size, std::size_t i) { return i < size ? data[i] : 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static TPatterns patterns;  // large: kept out of the stack
    static const TZaishu zaishu = [] {
        TZaishu z;
        if (!ReadPatterns(LUMBREVIA_DATA_DIR "/Lumbrevia.ptn", z, patterns).ok) fuzz::finding("shipped pattern file");
        return z;
    }();

    std::vector<TAxis> outline;
    for (int i = 0; i < 36; ++i) {
        const Real r = 60.0 + byteAt(data, size, static_cast<std::size_t>(i));
        const Real a = i * 10.0 * Pi / 180.0;
        outline.push_back({r * std::cos(a), r * std::sin(a)});
    }
    outline.push_back(outline.front());

    // Conditions the settings panel allows: with squares first only squares, none mixed in;
    // pith held by a square or the priority beam where the kinds in use allow it.
    LayoutRules rules;
    const int c = byteAt(data, size, 36);
    rules.Yusen = c % 3;
    rules.Komi = rules.Yusen > 0 ? (c / 3) % 2 : 0;
    const int shin = (c / 6) % 3;
    rules.Shinmochi = rules.Yusen == 0 ? shin % 2 : rules.Komi ? shin : (shin % 2) * 2;
    rules.Mawashi = (c / 18) % 2;
    rules.SquaresOptional = rules.Komi == 1 && (c / 36) % 2 == 1;
    rules.Pith = {(byteAt(data, size, 37) - 128) * 0.5, (byteAt(data, size, 38) - 128) * 0.5};
    const Real grids[4] = {0.25, 0.5, 2.5, 0.5};  // whole fractions of the pitch, 132.5 mm
    rules.Grid = grids[byteAt(data, size, 39) % 4];

    const OutlineRegion region(outline);
    const LayoutResult r = OptimiseLayout(region, zaishu, rules);
    if (!r.Found) return 0;

    if (r.Members.empty() || r.Members.size() > static_cast<std::size_t>(MaxBuzai)) fuzz::finding("member count");
    const Real kerf = zaishu[0].ts - zaishu[0].t;
    const Real eps = 1e-6;
    const int holderKind = rules.Shinmochi == 1 ? 0 : rules.Shinmochi == 2 ? rules.Yusen : -1;
    int holders = 0, squares = 0;
    Real area = 0;
    for (std::size_t i = 0; i < r.Members.size(); ++i) {
        const TBuzai& m = r.Members[i];
        if (m.Zaishu < 0 || m.Zaishu > 2 || (m.Zaishu != 0 && m.Zaishu != rules.Yusen)) fuzz::finding("member kind");
        fuzz::finite(m.X, "member position");
        fuzz::finite(m.Y, "member position");
        const Box b = boxOf(zaishu, m);
        area += (b.x1 - b.x0) * (b.y1 - b.y0);
        if (m.Zaishu == 0) ++squares;
        // Inside the outline: every corner, and no edge of the outline through the member.
        const Box inner{b.x0 + eps, b.x1 - eps, b.y0 + eps, b.y1 - eps};
        for (const Real x : {inner.x0, inner.x1})
            for (const Real y : {inner.y0, inner.y1})
                if (!evenOdd(outline, x, y)) fuzz::finding("member corner outside the outline");
        for (std::size_t k = 0; k + 1 < outline.size(); ++k)
            if (crosses(inner, outline[k], outline[k + 1])) fuzz::finding("outline across a member");
        // The pith: held with the margin to spare, or kept clear by the margin.
        const TAxis p = rules.Pith;
        const Real depth = std::min({p.x - b.x0, b.x1 - p.x, p.y - b.y0, b.y1 - p.y});
        const Real dx = std::max({b.x0 - p.x, 0.0, p.x - b.x1}), dy = std::max({b.y0 - p.y, 0.0, p.y - b.y1});
        if (depth >= rules.PithMargin - eps) {
            if (m.Zaishu != holderKind) fuzz::finding("pith held by a member that may not hold it");
            ++holders;
        } else if (std::hypot(dx, dy) < rules.PithMargin - eps) {
            fuzz::finding("member within the pith margin");
        }
        for (std::size_t j = 0; j < i; ++j) {
            const Box o = boxOf(zaishu, r.Members[j]);
            const Real gap = std::max({o.x0 - b.x1, b.x0 - o.x1, o.y0 - b.y1, b.y0 - o.y1});
            if (gap < kerf - eps) fuzz::finding("members closer than the kerf");
        }
    }
    if (holders != (holderKind >= 0 ? 1 : 0)) fuzz::finding("pith holders");
    if (rules.Komi == 1 && !rules.SquaresOptional && squares == 0) fuzz::finding("no square mixed in");
    if (rules.Yusen > 0 && rules.Komi == 0 && squares > 0) fuzz::finding("a square where none may be mixed in");
    if (std::fabs(area - r.Area) > 1e-6 * area) fuzz::finding("area is not the members' sections");
    // The bound of the layout's family, of the layouts with the priority kind where it holds it.
    if (r.Area > LayoutBound(region, zaishu, rules, r.HasPriority) * (1 + 1e-9) + 1e-6)
        fuzz::finding("layout above the upper bound");
    return 0;
}
