#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>

#include "files/PatternFile.h"
#include "files/Settings.h"
#include "pipeline/StartUp.h"
#include "planning/Plan.h"

using namespace lumbrevia;

namespace {

using Batch = std::vector<std::vector<TPlanOption>>;

// Sets just the members and the volume, the two things that figures and searches here look at.
TPlanOption option(int n0, int n1, int n2, Real volume)
{
    TPlanOption o;
    o.Members = {n0, n1, n2};
    o.Volume = volume;
    return o;
}

// The plans' order, written here apart from the solver: the shares of the targets missing, the
// largest first, compared as exact fractions, then more volume.
bool better(const TPlanFigures& a, const TPlanFigures& b, const TPlanTargets& targets)
{
    auto shares = [&](const TPlanFigures& f) {
        std::vector<std::pair<long long, long long>> s;
        for (std::size_t k = 0; k < 3; ++k)
            s.emplace_back(targets[k] ? std::max(0, targets[k] - f.Counts[k]) : 0, targets[k] ? targets[k] : 1);
        std::sort(s.begin(), s.end(), [](auto x, auto y) { return x.first * y.second > y.first * x.second; });
        return s;
    };
    const auto sa = shares(a), sb = shares(b);
    for (std::size_t i = 0; i < 3; ++i)
        if (sa[i].first * sb[i].second != sb[i].first * sa[i].second) return sa[i].first * sb[i].second < sb[i].first * sa[i].second;
    return a.Volume > b.Volume + 1e-12;
}

// Every combination of one option per log.
TPlanFigures exhaustive(const Batch& batch, const TPlanTargets& targets)
{
    std::vector<int> chosen(batch.size(), -1);
    TPlanFigures best;
    bool any = false;
    std::function<void(std::size_t)> visit = [&](std::size_t l) {
        if (l == batch.size()) {
            const TPlanFigures f = PlanFigures(batch, chosen, targets);
            if (!any || better(f, best, targets)) {
                best = f;
                any = true;
            }
            return;
        }
        if (batch[l].empty()) {
            visit(l + 1);
            return;
        }
        for (std::size_t i = 0; i < batch[l].size(); ++i) {
            chosen[l] = static_cast<int>(i);
            visit(l + 1);
        }
        chosen[l] = -1;
    };
    visit(0);
    return best;
}

// For batches too large to try every combination: log by log, the most volume for each count of
// pieces up to the targets (more pieces than the target count as the target).
TPlanFigures byCounts(const Batch& batch, const TPlanTargets& targets)
{
    const int a = targets[0] + 1, b = targets[1] + 1, c = targets[2] + 1;
    const Real none = -1.0;
    std::vector<Real> best(static_cast<std::size_t>(a * b * c), none), next;
    best[0] = 0.0;
    for (const auto& log : batch) {
        if (log.empty()) continue;
        next.assign(best.size(), none);
        for (int i = 0; i < a; ++i)
            for (int j = 0; j < b; ++j)
                for (int k = 0; k < c; ++k) {
                    const Real v = best[static_cast<std::size_t>((i * b + j) * c + k)];
                    if (v < 0) continue;
                    for (const TPlanOption& o : log) {
                        const int i2 = std::min(a - 1, i + o.Members[0]), j2 = std::min(b - 1, j + o.Members[1]),
                                  k2 = std::min(c - 1, k + o.Members[2]);
                        Real& to = next[static_cast<std::size_t>((i2 * b + j2) * c + k2)];
                        to = std::max(to, v + o.Volume);
                    }
                }
        best.swap(next);
    }
    TPlanFigures f;
    bool any = false;
    for (int i = 0; i < a; ++i)
        for (int j = 0; j < b; ++j)
            for (int k = 0; k < c; ++k) {
                const Real v = best[static_cast<std::size_t>((i * b + j) * c + k)];
                if (v < 0) continue;
                TPlanFigures g;
                g.Counts = {i, j, k};
                g.Shortfall = (a - 1 - i) + (b - 1 - j) + (c - 1 - k);
                g.Volume = v;
                if (!any || better(g, f, targets)) {
                    f = g;
                    any = true;
                }
            }
    return f;
}

void expectOptimal(const Batch& batch, const TPlanTargets& targets, const std::string& what, bool tryAll = true,
                   const TPlanLimits& limits = {})
{
    const TPlan plan = PlanBatch(batch, targets, limits);
    const TPlanFigures best = tryAll ? exhaustive(batch, targets) : byCounts(batch, targets);
    ASSERT_EQ(plan.Chosen.size(), batch.size()) << what;
    for (std::size_t l = 0; l < batch.size(); ++l) {
        if (batch[l].empty()) {
            EXPECT_EQ(plan.Chosen[l], -1) << what;
        } else {
            EXPECT_GE(plan.Chosen[l], 0) << what;
            EXPECT_LT(plan.Chosen[l], static_cast<int>(batch[l].size())) << what;
        }
    }
    const TPlanFigures f = PlanFigures(batch, plan.Chosen, targets);
    EXPECT_EQ(plan.Figures.Counts, f.Counts) << what;
    EXPECT_EQ(plan.Figures.Shortfall, f.Shortfall) << what;
    EXPECT_EQ(plan.Figures.Volume, f.Volume) << what;
    EXPECT_TRUE(plan.Optimal) << what;
    EXPECT_EQ(plan.Bound, plan.Figures.Volume) << what;
    EXPECT_FALSE(better(best, f, targets) || better(f, best, targets))
        << what << ": " << f.Counts[0] << "," << f.Counts[1] << "," << f.Counts[2] << " " << f.Volume << " against "
        << best.Counts[0] << "," << best.Counts[1] << "," << best.Counts[2] << " " << best.Volume;
    EXPECT_NEAR(f.Volume, best.Volume, 1e-9) << what;
}

const std::string ProgramDir = std::string(LUMBREVIA_PROGRAM_DIR) + "/";

}  // namespace

TEST(Plan, FiguresCountPiecesShortfallAndVolumeOfTheChosenOptions)
{
    const Batch batch = {{option(3, 0, 0, 0.2), option(1, 1, 0, 0.3)}, {}, {option(0, 0, 2, 0.25)}};
    // Option 1 of the first log and option 0 of the third give 1, 1 and 2 pieces and 0.3 + 0.25
    // m³. Against {2, 0, 5} the surplus piece of the second size does not offset the missing ones.
    const TPlanFigures f = PlanFigures(batch, {1, -1, 0}, {2, 0, 5});
    EXPECT_EQ(f.Counts, (std::array<int, 3>{1, 1, 2}));
    EXPECT_EQ(f.Shortfall, 1 + 0 + 3) << "more pieces than the target make up for nothing";
    EXPECT_DOUBLE_EQ(f.Volume, 0.55);
}

TEST(Plan, MeetsTheTargetsFirstAndThenSawsTheMostTimber)
{
    // By volume alone both logs give a flat beam and the squares fall short; meeting the
    // targets costs the least timber when the second log gives the squares.
    const Batch batch = {{option(2, 0, 0, 0.20), option(0, 1, 0, 0.30)}, {option(2, 0, 0, 0.25), option(0, 1, 0, 0.26)}};
    // Two flat beams would give 0.56 m³ but leave 2 squares missing. Of the two choices that meet
    // the targets, {0, 1} gives 0.46 and {1, 0} gives 0.55.
    const TPlan plan = PlanBatch(batch, {2, 1, 0});
    EXPECT_EQ(plan.Chosen, (std::vector<int>{1, 0}));
    EXPECT_EQ(plan.Figures.Shortfall, 0);
    EXPECT_DOUBLE_EQ(plan.Figures.Volume, 0.55);
    EXPECT_TRUE(plan.Optimal);
}

TEST(Plan, IsOptimalOnRandomBatchesByExhaustiveSearch)
{
    std::mt19937 rng(20121003);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int withShortfall = 0, volumeGivenAway = 0;
    for (int trial = 0; trial < 400; ++trial) {
        Batch batch(static_cast<std::size_t>(uniform(0, 8)));
        for (auto& log : batch) {
            const int n = uniform(0, 9) == 0 ? 0 : uniform(1, 4);
            for (int i = 0; i < n; ++i) {
                if (i > 0 && uniform(0, 5) == 0) {
                    log.push_back(log[static_cast<std::size_t>(uniform(0, i - 1))]);  // the same option twice
                    continue;
                }
                // Volumes on a coarse grid, so that equal totals occur.
                log.push_back(option(uniform(0, 4), uniform(0, 3), uniform(0, 2), uniform(5, 40) * 0.0125));
            }
        }
        const TPlanTargets targets = {uniform(0, 14), uniform(0, 8), uniform(0, 5)};
        expectOptimal(batch, targets, "trial " + std::to_string(trial));
        if (trial % 4 == 0) {
            TPlanLimits byCountsAlone;
            byCountsAlone.FirstNodes = 0;
            expectOptimal(batch, targets, "trial " + std::to_string(trial) + " by counts", true, byCountsAlone);
        }

        const TPlanFigures best = exhaustive(batch, targets);
        const TPlanFigures loose = exhaustive(batch, {0, 0, 0});
        if (best.Shortfall > 0) ++withShortfall;
        if (best.Volume < loose.Volume - 1e-9) ++volumeGivenAway;
    }
    // The batches reach both rounds of the solver, not only the plan by volume alone.
    EXPECT_GT(withShortfall, 50);
    EXPECT_GT(volumeGivenAway, 50);
}

// By value the plan meets the targets as before, then takes the most value, whatever the
// volume: checked against every combination, with values that do not follow the volumes.
TEST(Plan, ByValueIsOptimalOnRandomBatchesByExhaustiveSearch)
{
    std::mt19937 rng(29);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int valueOverVolume = 0;
    for (int trial = 0; trial < 300; ++trial) {
        Batch batch(static_cast<std::size_t>(uniform(0, 7)));
        for (auto& log : batch) {
            const int n = uniform(0, 9) == 0 ? 0 : uniform(1, 4);
            for (int i = 0; i < n; ++i) {
                TPlanOption o = option(uniform(0, 4), uniform(0, 3), uniform(0, 2), uniform(5, 40) * 0.0125);
                o.Value = uniform(0, 12) * 2500;  // coarse, so that equal totals occur
                log.push_back(o);
            }
        }
        const TPlanTargets targets = {uniform(0, 12), uniform(0, 6), uniform(0, 4)};
        const std::string what = "trial " + std::to_string(trial);
        const TPlan plan = PlanBatch(batch, targets, {}, PlanAim::Value);
        // The exhaustive search by volume, on volumes that are the values.
        Batch asVolume = batch;
        for (auto& log : asVolume)
            for (TPlanOption& o : log) o.Volume = static_cast<Real>(o.Value);
        const TPlanFigures best = exhaustive(asVolume, targets);
        const TPlanFigures f = PlanFigures(batch, plan.Chosen, targets);
        EXPECT_EQ(plan.Figures.Value, f.Value) << what;
        EXPECT_EQ(plan.Figures.Volume, f.Volume) << what;
        EXPECT_EQ(f.Value, static_cast<std::int64_t>(best.Volume)) << what;
        EXPECT_EQ(f.Shortfall, best.Shortfall) << what;
        EXPECT_TRUE(plan.Optimal) << what;
        EXPECT_EQ(plan.Bound, static_cast<Real>(f.Value)) << what;
        // The same shares short and the same value as the best: neither comes before the other.
        TPlanFigures asBest = f;
        asBest.Volume = static_cast<Real>(f.Value);
        EXPECT_FALSE(PlanPrecedes(best, asBest, targets) || PlanPrecedes(asBest, best, targets)) << what;
        EXPECT_FALSE(PlanPrecedes(f, f, targets, PlanAim::Value));
        const TPlan byVolume = PlanBatch(batch, targets);
        if (PlanFigures(batch, byVolume.Chosen, targets).Value < f.Value) ++valueOverVolume;
    }
    EXPECT_GT(valueOverVolume, 30) << "the value changes the plan on many batches";
}

TEST(Plan, IsOptimalOnLargerBatchesByTheBestVolumePerCount)
{
    std::mt19937 rng(4242);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int trial = 0; trial < 30; ++trial) {
        Batch batch(static_cast<std::size_t>(uniform(30, 80)));
        for (auto& log : batch)
            for (int i = uniform(1, 6); i > 0; --i)
                log.push_back(option(uniform(0, 5), uniform(0, 2), uniform(0, 1), uniform(40, 400) * 0.001));
        const TPlanTargets targets = {uniform(0, 150), uniform(0, 40), uniform(0, 25)};
        // Check the per-count search itself against trying everything on a part of the batch.
        const Batch part(batch.begin(), batch.begin() + 6);
        const TPlanFigures all = exhaustive(part, targets), counted = byCounts(part, targets);
        ASSERT_EQ(all.Shortfall, counted.Shortfall);
        ASSERT_NEAR(all.Volume, counted.Volume, 1e-9);
        expectOptimal(batch, targets, "trial " + std::to_string(trial), false);
        // The volume round proved by counts of pieces alone, after the first solution found.
        TPlanLimits byCountsAlone;
        byCountsAlone.FirstNodes = 0;
        expectOptimal(batch, targets, "trial " + std::to_string(trial) + " by counts", false, byCountsAlone);
    }
}

TEST(Plan, IsOptimalOnTheSamplesOptionsUnderRandomTargets)
{
    auto start = std::make_unique<TKidoriRecords>();
    TKidoriControls controls;
    SettingsHandler handler(controls.Panel, start->SetJoken, &start->Log);
    ASSERT_TRUE(StartUp(*start, handler, ProgramDir, ProgramDir + SettingsFileName, ProgramDir + PatternFileName).ok);
    Batch samples;
    for (int n = 1; n <= 5; ++n) {
        auto records = std::make_unique<TKidoriRecords>(*start);
        const TLogOptions o = LoadLogOptions(*records, controls, ProgramDir + "kara0" + std::to_string(n) + ".dat");
        ASSERT_TRUE(o.Ok) << o.Error;
        samples.push_back(o.Options);
    }
    std::mt19937 rng(7);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int trial = 0; trial < 60; ++trial) {
        Batch batch;
        for (int l = uniform(1, 8); l > 0; --l) batch.push_back(samples[static_cast<std::size_t>(uniform(0, 4))]);
        const TPlanTargets targets = {uniform(0, 30), uniform(0, 6), uniform(0, 4)};
        expectOptimal(batch, targets, "trial " + std::to_string(trial));
        TPlanLimits byCountsAlone;
        byCountsAlone.FirstNodes = 0;
        expectOptimal(batch, targets, "trial " + std::to_string(trial) + " by counts", true, byCountsAlone);
    }
}

TEST(Plan, TargetsOutOfReachGiveEveryKindAShareOfItsTarget)
{
    // Four logs, each 3 squares or one 27 cm beam, against 10 squares and 2 beams. The most
    // pieces (all squares) leave the beams with nothing; two beams leave the squares 40 % short
    // and no kind further behind.
    const Batch four(4, {option(3, 0, 0, 0.3), option(0, 0, 1, 0.3)});
    const TPlan plan = PlanBatch(four, {10, 0, 2});
    EXPECT_EQ(plan.Figures.Counts, (std::array<int, 3>{6, 0, 2}));
    EXPECT_TRUE(plan.Optimal);
    EXPECT_DOUBLE_EQ(ShortShare(plan.Figures, {10, 0, 2}, 0), 0.4);
    EXPECT_EQ(ShortShare(plan.Figures, {10, 0, 2}, 2), 0.0);

    const Batch batch = {{option(4, 0, 0, 0.3), option(1, 1, 0, 0.35)}, {option(0, 0, 1, 0.4), option(3, 0, 0, 0.2)}};
    EXPECT_EQ(PlanBatch(batch, {50, 50, 50}).Chosen, (std::vector<int>{1, 0})) << "one piece of each kind";
    expectOptimal(batch, {50, 50, 50}, "out of reach");
    expectOptimal(batch, {50, 0, 1}, "partly out of reach");
}

TEST(Plan, AtTheSameLargestShareTheNextLargestIsLeast)
{
    // The squares are half short whatever is chosen. Of the flat beams, 3 of 4 of each leaves
    // neither further behind than a quarter; 4 and 2 leave the 27 cm beams half short, though
    // they saw more pieces and more timber.
    const Batch batch = {{option(1, 0, 0, 0.1)},
                         {option(0, 3, 1, 0.9), option(0, 2, 2, 0.2)},
                         {option(0, 1, 1, 0.5), option(0, 1, 1, 0.6)}};
    const TPlan plan = PlanBatch(batch, {2, 4, 4});
    EXPECT_EQ(plan.Chosen, (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(plan.Figures.Counts, (std::array<int, 3>{1, 3, 3}));
    EXPECT_TRUE(plan.Optimal);
    expectOptimal(batch, {2, 4, 4}, "second share");
}

TEST(Plan, PlansOrderBySharesShortLargestFirstThenVolume)
{
    const TPlanTargets targets = {30, 10, 5};
    auto figures = [&](int n0, int n1, int n2, Real volume) {
        return PlanFigures({{option(n0, n1, n2, volume)}}, {0}, targets);
    };
    // 9 of 30 short (0.3) is behind 2 of 10 (0.2), though fewer pieces.
    EXPECT_TRUE(PlanPrecedes(figures(24, 8, 5, 1.0), figures(21, 10, 5, 1.0), targets));
    // 3 of 10 and 9 of 30 are the same share, exactly: the next share decides.
    EXPECT_TRUE(PlanPrecedes(figures(30, 7, 4, 1.0), figures(21, 10, 3, 1.0), targets));
    EXPECT_TRUE(PlanPrecedes(figures(30, 7, 4, 1.1), figures(30, 7, 4, 1.0), targets));
    EXPECT_FALSE(PlanPrecedes(figures(30, 7, 4, 1.0), figures(30, 7, 4, 1.0), targets));
}

TEST(Plan, TargetsOfZeroTakeTheMostTimberOfEachLog)
{
    const Batch batch = {{option(4, 0, 0, 0.3), option(1, 1, 0, 0.35), option(0, 0, 0, 0.35)},
                         {option(0, 0, 1, 0.4), option(3, 0, 0, 0.2)},
                         {option(2, 0, 0, 0.1)}};
    const TPlan plan = PlanBatch(batch, {0, 0, 0});
    // Options 1 and 2 of the first log both have 0.35, and the lower index is kept.
    EXPECT_EQ(plan.Chosen, (std::vector<int>{1, 0, 0})) << "of equal volumes the first option";
    EXPECT_EQ(plan.Figures.Shortfall, 0);
    EXPECT_DOUBLE_EQ(plan.Figures.Volume, 0.35 + 0.4 + 0.1);
    EXPECT_TRUE(plan.Optimal);
}

TEST(Plan, AnEmptyBatchOrOneWithoutOptionsPlansNothing)
{
    for (const Batch& batch : {Batch{}, Batch{{}, {}, {}}}) {
        const TPlan plan = PlanBatch(batch, {3, 2, 1});
        EXPECT_EQ(plan.Chosen, std::vector<int>(batch.size(), -1));
        EXPECT_EQ(plan.Figures.Counts, (std::array<int, 3>{0, 0, 0}));
        // Nothing is sawn, so the whole target is short: 3 + 2 + 1. The plan still counts as
        // optimal, as no better one exists.
        EXPECT_EQ(plan.Figures.Shortfall, 6);
        EXPECT_EQ(plan.Figures.Volume, 0.0);
        EXPECT_TRUE(plan.Optimal);
    }
    // Logs without options beside others take no part.
    const Batch mixed = {{}, {option(1, 0, 0, 0.2), option(0, 1, 0, 0.1)}, {}};
    const TPlan plan = PlanBatch(mixed, {0, 1, 0});
    // The target makes the second log give its 0.1 option instead of the 0.2 one, and the logs
    // around it keep -1 in their places.
    EXPECT_EQ(plan.Chosen, (std::vector<int>{-1, 1, -1}));
    EXPECT_EQ(plan.Figures.Shortfall, 0);
}

TEST(Plan, APlanStoppedAtALimitIsNotCalledOptimalAndKeepsItsBound)
{
    // Options whose volume has little to do with their pieces, and targets just within reach.
    std::mt19937 rng(3);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Batch batch(300);
    std::array<int, 3> first{};
    for (auto& log : batch) {
        for (int i = uniform(3, 8); i > 0; --i)
            log.push_back(option(uniform(0, 7), uniform(0, 3), uniform(0, 2), uniform(100, 500) * 1e-3));
        for (std::size_t k = 0; k < 3; ++k) first[k] += log[0].Members[k];
    }
    const TPlanTargets targets = {first[0] * 11 / 10, first[1] * 12 / 10, first[2] * 11 / 10};
    TPlanLimits tight;
    tight.Nodes = 1;
    tight.FirstNodes = 0;
    tight.Counts = 1;
    const TPlan stopped = PlanBatch(batch, targets, tight);
    EXPECT_FALSE(stopped.Optimal);
    const TPlan full = PlanBatch(batch, targets);
    EXPECT_TRUE(full.Optimal);
    EXPECT_EQ(stopped.Figures.Shortfall, full.Figures.Shortfall);
    EXPECT_LE(stopped.Figures.Volume, full.Figures.Volume);
    EXPECT_GE(stopped.Bound, full.Figures.Volume - 1e-9) << "the bound holds for every plan";
    EXPECT_GT(stopped.Bound, stopped.Figures.Volume);
}

TEST(Plan, SharesOfLargeTargetsAreToldApart)
{
    // Shares a hundred-thousandth apart and less, finer than the search's own tolerance: the
    // plan by volume gives no 24 cm beam at all, and a beam of each kind is the fairer plan.
    const Batch batch = {{option(2, 1, 0, 0.244), option(4, 0, 0, 0.247)},
                         {option(3, 0, 1, 0.351), option(5, 0, 0, 0.338), option(3, 1, 0, 0.335)},
                         {option(2, 0, 2, 0.394), option(6, 0, 0, 0.370), option(4, 1, 0, 0.368)}};
    for (const TPlanTargets& targets : {TPlanTargets{100000, 100000, 100000}, TPlanTargets{2000000000, 2000000000, 2000000000},
                                        TPlanTargets{2000000000, 3, 100000}}) {
        const std::string what = std::to_string(targets[0]) + "," + std::to_string(targets[1]) + "," + std::to_string(targets[2]);
        expectOptimal(batch, targets, what);
        EXPECT_GT(PlanBatch(batch, targets).Figures.Counts[1], 0) << what;
    }
    EXPECT_EQ(PlanFigures(batch, {0, 0, 0}, {2000000000, 2000000000, 2000000000}).Shortfall, 6000000000 - 11)
        << "pieces short beyond the range of an int";
}
