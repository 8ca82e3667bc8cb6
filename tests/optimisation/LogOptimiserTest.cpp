#include <gtest/gtest.h>

#include <vector>

#include "optimisation/LogOptimiser.h"

using namespace lumbrevia;

// Which kinds each run must hold and the tier it falls in, for every priority kind, 正角込み and
// whether the production asks for squares. A layout of an earlier tier beats any later one.
TEST(LogOptimiser, KindPrecedenceFromConditionsToTiers)
{
    struct Row {
        int yusen, komi;
        bool squaresWanted;
        std::vector<RunKinds> runs;
    };
    const RunKinds squares{0, 0, false, false, 0};
    const std::vector<Row> table = {
        {0, 0, false, {squares}},
        {0, 0, true, {squares}},
        {0, 1, true, {squares}},
        // A flat beam first: the beam is required, without squares.
        {1, 0, false, {{1, 0, false, true, 0}}},
        {1, 0, true, {{1, 0, false, true, 0}}},  // squares wanted, but not mixed in
        // 27 cm first gives way to 24 cm in the next tier.
        {2, 0, false, {{2, 0, false, true, 0}, {1, 0, false, true, 1}}},
        // Squares mixed in: the beam with or without squares, then squares alone.
        {1, 1, false, {{1, 1, true, true, 0}, {0, 0, false, false, 2}}},
        {2, 1, false, {{2, 1, true, true, 0}, {1, 1, true, true, 1}, {0, 0, false, false, 2}}},
        // Squares mixed in and wanted: squares lead, with or without the beam, all of one tier.
        {1, 1, true, {{1, 1, false, false, 0}, {0, 0, false, false, 0}}},
        {2, 1, true, {{2, 1, false, false, 0}, {0, 0, false, false, 0}}},
    };
    for (const Row& r : table) {
        const std::vector<RunKinds> got = KindPrecedence(r.yusen, r.komi, r.squaresWanted);
        ASSERT_EQ(got.size(), r.runs.size()) << r.yusen << r.komi << r.squaresWanted;
        for (std::size_t i = 0; i < got.size(); ++i) {
            const RunKinds &g = got[i], &w = r.runs[i];
            EXPECT_EQ(g, w) << r.yusen << r.komi << r.squaresWanted << " run " << i << ": " << g.Yusen << g.Komi
                            << g.SquaresOptional << g.NeedBeam << g.Tier;
        }
    }
}

// The pith rule of one run: none where every kind of the run may hold the pith; otherwise the
// piths kept clear of, with the kind that may hold them exempt.
TEST(LogOptimiser, PithRuleOfARunByItsKinds)
{
    const std::vector<TAxis> piths = {{1, 2}, {3, 4}};
    struct Row {
        int yusen, komi, shin;
        bool rule;
        int exempt;
    };
    const std::vector<Row> table = {
        {0, 0, 0, true, -1}, {0, 0, 1, false, -1}, {0, 0, 2, true, -1}, {0, 0, 3, false, -1},
        {1, 0, 0, true, -1}, {1, 0, 1, true, -1},  {1, 0, 2, false, -1}, {2, 0, 3, false, -1},
        {1, 1, 0, true, -1}, {1, 1, 1, true, 0},   {2, 1, 2, true, 2},   {2, 1, 3, false, -1},
    };
    for (const Row& r : table) {
        LayoutRules rules;
        rules.Yusen = r.yusen;
        rules.Komi = r.komi;
        ApplyPithRule(rules, r.shin, piths);
        ASSERT_TRUE(rules.ClearOf.has_value());
        EXPECT_EQ(!rules.ClearOf->empty(), r.rule) << r.yusen << r.komi << r.shin;
        EXPECT_EQ(rules.ClearExempt, r.exempt) << r.yusen << r.komi << r.shin;
        EXPECT_EQ(rules.Shinmochi, 0);
    }
}
