#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "core/Arith.h"
#include "optimisation/ColumnOptimiser.h"
#include "optimisation/LineEvaluation.h"
#include "optimisation/OutlineRegion.h"

using namespace lumbrevia;

namespace {

std::vector<TAxis> outline(unsigned seed, Real radius)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<Real> jitter(-0.12, 0.12), off(-30, 30);
    const Real cx = off(rng), cy = off(rng);
    std::vector<TAxis> p;
    for (int k = 0; k < 36; ++k) {
        const Real a = k * Pi / 18, r = radius * (1 + jitter(rng));
        p.push_back({cx + r * std::cos(a), cy + r * std::sin(a) * 1.15});
    }
    return p;
}

}  // namespace

// A row's print is worked out again only where its sign under the limit changes: under every
// limit of one sign the print must be the same (the same parts, the same runs, the same touch
// of the limit, the same number), a row without a print must have no sign, and one of no parts the empty sign.
TEST(LineEvaluation, RowsOfOneSignHaveOnePrint)
{
    TZaishu z;
    z[0] = {132.5, 132.5, 130.0, 130.0, 120.0, 120.0, 0.0};
    z[1] = {132.5, 257.5, 130.0, 255.0, 120.0, 240.0, 0.0};
    int compared = 0;
    std::set<std::uint64_t> signs;
    for (const LineReading reading : {LineReading::AtPosition, LineReading::WithinStep})
    for (unsigned seed = 1; seed <= 4; ++seed) {
        const OutlineRegion region(outline(seed, 240.0 + 20 * seed));
        LayoutRules rules;
        rules.Yusen = 1;
        rules.Komi = 1;
        rules.SquaresOptional = true;
        rules.Mawashi = 1;
        rules.Grid = reading == LineReading::WithinStep ? 2.5 : 0.5;
        rules.ClearOf = std::vector<TAxis>{{0, 0}, {6, 4}, {12, 8}};
        LineEvaluator lines(region, z, rules, reading);
        const Real g = lines.Grid();
        for (Real u = FloorGrid(region.MinY(), g); u <= region.MaxY(); u += 4 * g) {
            const auto [a0, a1] = lines.BandAt(u);
            std::vector<Interval> band;
            region.RowInto(a0, a1, band);
            RowStretches s;
            lines.StretchesOf(u, band, s);
            ASSERT_TRUE(s.known);
            std::map<std::uint64_t, LinePrint> first;
            for (Real c = FloorGrid(region.MinX(), g); c <= region.MaxX() + g; c += g) {
                const Real limit = c - lines.Width() / 2 - lines.Kerf();
                LinePrint print = lines.RowPrintAt(s, limit);
                lines.NumberPrint(print);
                const std::uint64_t sign = lines.RowPrintSign(s, limit);
                signs.insert(sign);
                EXPECT_EQ(sign == LineEvaluator::NoSign, !print.plain) << u << ' ' << limit;
                if (sign == LineEvaluator::PlainEmpty) EXPECT_EQ(print.parts, 0) << u << ' ' << limit;
                if (sign == LineEvaluator::NoSign) continue;
                const auto [at, fresh] = first.emplace(sign, print);
                if (fresh) continue;
                const LinePrint& was = at->second;
                ++compared;
                EXPECT_TRUE(LineEvaluator::SamePrint(print, was)) << u << ' ' << limit;
                EXPECT_EQ(print.parts, was.parts);
                EXPECT_EQ(print.top, was.top);
                EXPECT_EQ(print.numbered, was.numbered);
                if (print.numbered && was.numbered) EXPECT_EQ(print.number, was.number);
                for (int i = 0; i < print.parts; ++i)
                    for (std::size_t st = 0; st < 4; ++st) {
                        const RunEntry& a = (*print.runs[static_cast<std::size_t>(i)])[st];
                        const RunEntry& b = (*was.runs[static_cast<std::size_t>(i)])[st];
                        EXPECT_TRUE(a.area == b.area && a.run.nb == b.run.nb && a.run.ns == b.run.ns) << u << ' ' << limit;
                    }
            }
        }
    }
    // The limits met many rows under one sign, and the signs tell many prints apart.
    EXPECT_GT(compared, 1000);
    EXPECT_GT(signs.size(), 10u);
}
