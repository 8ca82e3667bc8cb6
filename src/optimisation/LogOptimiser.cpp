#include "optimisation/LogOptimiser.h"

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>

#include "analysis/Rotation.h"
#include "core/Arith.h"
#include "generation/Common.h"
#include "generation/MakePtn.h"
#include "optimisation/OutlineRegion.h"

namespace lumbrevia {

namespace {

int cutsOf(const LayoutResult& r) { return r.Counts.SawCuts + r.Counts.ExtraCuts; }

// Layouts compare by sawn area, then fewer saw cuts, then fewer log turns.
bool better(const LayoutResult& a, const LayoutResult& b)
{
    if (!b.Found) return a.Found;
    if (!a.Found) return false;
    if (a.Area != b.Area) return a.Area > b.Area;
    if (cutsOf(a) != cutsOf(b)) return cutsOf(a) < cutsOf(b);
    return a.Counts.Turns < b.Counts.Turns;
}

bool squaresMayHoldPith(int sm) { return sm % 2 == 1; }
bool beamsMayHoldPith(int sm) { return sm >= 2; }

}  // namespace

std::vector<Real> SearchAngles(const TLog& log, Real stepDegrees)
{
    std::vector<Real> angles;
    for (int s = 0; s < static_cast<int>(DialogOrientations); ++s) angles.push_back(RotationForSetting(log, s));
    const int n = static_cast<int>(std::floor(360.0 / stepDegrees + 1e-9));
    for (int k = 0; k < n; ++k) angles.push_back((-180.0 + k * stepDegrees) / 180.0 * Pi);
    return angles;
}

std::vector<TAxis> SectionPiths(const TLog& log)
{
    std::vector<TAxis> piths;
    for (int i = 0; i <= log.LNum; ++i) piths.push_back(log.Danmen[static_cast<std::size_t>(i)][0]);
    return piths;
}

std::vector<RuleSet> RulesFor(const TLog& turned, const TJoken& joken, const TPatterns& patterns, bool mawashi,
                                  Real grid)
{
    LayoutRules base;
    base.Yusen = joken.YusenZaishu;
    base.Shinmochi = 0;
    base.Mawashi = mawashi ? 1 : 0;
    base.Pith = turned.NaisetsuEn;
    base.PithMargin = PithMargin;
    base.Grid = grid;
    const bool squares = joken.YusenZaishu == 0 || joken.Komi == 1;
    const bool beams = joken.YusenZaishu > 0;
    const int sm = joken.Shinmochi;
    // A kind that may not hold the pith keeps clear; one that may is exempt.
    const bool keepClear = (squares && !squaresMayHoldPith(sm)) || (beams && !beamsMayHoldPith(sm));
    base.ClearOf = keepClear ? SectionPiths(turned) : std::vector<TAxis>{};
    // The kind of a run that may hold the piths: squares, or the run's beam.
    auto exempt = [&](LayoutRules& r) {
        r.ClearExempt = -1;
        if (!keepClear) return;
        if (squaresMayHoldPith(sm)) r.ClearExempt = 0;
        else if (beamsMayHoldPith(sm) && r.Yusen > 0) r.ClearExempt = r.Yusen;
    };

    std::vector<RuleSet> runs;
    const int y = joken.YusenZaishu;
    auto squaresOnly = [&](int tier) {
        LayoutRules r = base;
        r.Yusen = 0;
        r.Komi = 0;
        exempt(r);
        runs.push_back({r, tier, false});
    };
    auto withBeam = [&](int kind, int tier) {
        LayoutRules r = base;
        r.Yusen = kind;
        r.Komi = joken.Komi;
        r.SquaresOptional = joken.Komi == 1;
        exempt(r);
        runs.push_back({r, tier, true});
    };
    if (y == 0) {
        squaresOnly(0);
    } else if (joken.Komi == 1 && SquaresWanted(joken, patterns, false)) {
        LayoutRules r = base;
        r.Yusen = y;
        r.Komi = 1;
        exempt(r);
        runs.push_back({r, 0, false});
        squaresOnly(0);
    } else {
        withBeam(y, 0);
        if (y == 2) withBeam(1, 1);
        if (joken.Komi == 1) squaresOnly(2);
    }
    return runs;
}

namespace {

// The families of one angle, continuing from best (what the angle's earlier families found).
// toBeat: a layout found elsewhere that comes earlier in the search order; a rotating run that
// can neither beat nor equal it (a later tier, or a cap on its area below it) is passed over.
LogOptimum searchAngle(const TLog& log, const TZaishu& zaishu, const TJoken& joken, const TPatterns& patterns,
                       bool mawashiChecked, Real angle, Real grid, bool columns, bool rowsToo, LogOptimum best,
                       const LogOptimum* toBeat)
{
    best.Rotation = angle;
    best.Orientations = 1;
    TLog turned = log;
    RotateLog(turned, angle);
    BuildAllowanceOutline(turned, joken);
    const OutlineRegion region(turned.Danmen[static_cast<std::size_t>(AllowanceSection(turned))]);
    std::vector<bool> families;
    if (columns) families.push_back(false);
    if (rowsToo && mawashiChecked && turned.KeiVAlw > 425) families.push_back(true);
    for (bool rows : families) {
        for (const RuleSet& run : RulesFor(turned, joken, patterns, rows, grid)) {
            if (best.Found && run.Tier > best.Tier) break;
            // Only layouts that can beat or equal toBeat matter. The run's own choice of state
            // may turn, when those of the priority beam fall short, to a layout without it;
            // only runs whose choice cannot (squares alone, or a beam required) are told so.
            if (rows && toBeat && toBeat->Found && run.Tier > toBeat->Tier) break;
            LayoutResult r;
            try {
                Real atLeast = -1.0;
                if (rows && toBeat && toBeat->Found && run.Tier == toBeat->Tier) {
                    // First the cheap cap on the whole run; then a run told to find only from
                    // that area passes over every first column position capped below it, and
                    // the others are capped as a whole.
                    if (!RotatingMayReach(region, zaishu, run.Rules, toBeat->Layout.Area)) continue;
                    if (run.NeedBeam || run.Rules.Yusen == 0) atLeast = toBeat->Layout.Area;
                    else if (RotatingReach(region, zaishu, run.Rules) < toBeat->Layout.Area) continue;
                }
                r = OptimiseLayout(region, zaishu, run.Rules, atLeast);
            } catch (const std::invalid_argument&) {
                continue;  // kinds the column families cannot pack together
            }
            if (!r.Found || r.Members.size() > static_cast<std::size_t>(MaxBuzai)) continue;
            if (run.NeedBeam && !r.HasPriority) continue;
            if (!best.Found || run.Tier < best.Tier || better(r, best.Layout)) {
                best.Layout = std::move(r);
                best.Rows = rows;
                best.Tier = run.Tier;
                best.Found = true;
            }
        }
    }
    return best;
}

bool earlierWins(const LogOptimum& a, const LogOptimum& b)
{
    return b.Found && (!a.Found || b.Tier < a.Tier || (b.Tier == a.Tier && better(b.Layout, a.Layout)));
}

}  // namespace

LogOptimum OptimiseAtAngle(const TLog& log, const TZaishu& zaishu, const TJoken& joken, const TPatterns& patterns,
                           bool mawashiChecked, Real angle, Real grid, bool rowsToo)
{
    return searchAngle(log, zaishu, joken, patterns, mawashiChecked, angle, grid, true, rowsToo, {}, nullptr);
}

LogOptimum OptimiseLog(const TLog& log, const TZaishu& zaishu, const TJoken& joken, const TPatterns& patterns,
                       bool mawashiChecked, const LogOptimiserOptions& options)
{
    const std::vector<Real> angles = SearchAngles(log, options.StepDegrees);
    std::vector<LogOptimum> at(angles.size());
    const int threads = std::max(1, options.Threads);
    auto overAngles = [&](std::size_t from, const auto& one) {
        std::atomic<std::size_t> next{from};
        auto work = [&]() {
            for (std::size_t i = next++; i < angles.size(); i = next++) one(i);
        };
        if (threads == 1) {
            work();
        } else {
            std::vector<std::thread> pool;
            for (int t = 0; t < threads; ++t) pool.emplace_back(work);
            for (std::thread& t : pool) t.join();
        }
    };
    // The reductions run in search order whatever the threads did.
    auto reduce = [&]() {
        LogOptimum best;
        for (const LogOptimum& o : at)
            if (earlierWins(best, o)) best = o;
        return best;
    };
    // First the columns at every angle; then, where the conditions allow it, the rotating
    // family at every angle, whose runs leave out what can neither beat nor equal the best
    // column layout: a later tier, or first column positions capped below its area. What is
    // left out could never be chosen, so the result is that of searching everything.
    overAngles(0, [&](std::size_t i) {
        at[i] = searchAngle(log, zaishu, joken, patterns, mawashiChecked, angles[i], options.Grid, true, false, {},
                            nullptr);
    });
    if (mawashiChecked) {
        const LogOptimum columns = reduce();
        overAngles(0, [&](std::size_t i) {
            at[i] = searchAngle(log, zaishu, joken, patterns, mawashiChecked, angles[i], options.Grid, false, true,
                                std::move(at[i]), &columns);
        });
    }
    LogOptimum best = reduce();
    best.Orientations = static_cast<int>(angles.size());
    return best;
}

std::string StoreOptimum(const LogOptimum& optimum, TLog& log, const TZaishu& zaishu, const TJoken& joken,
                         TPatterns& patterns)
{
    ClearWorkPattern(patterns);
    if (!optimum.Found) return {};
    const std::string caption = RotateLog(log, optimum.Rotation);
    BuildAllowanceOutline(log, joken);
    for (const TBuzai& m : optimum.Layout.Members) {
        if (!AddMember(log, zaishu, joken, m.Zaishu, m.Muki, m.X, m.Y, patterns))
            throw std::logic_error("an optimised layout holds more members than a pattern");
    }
    return caption;
}

}  // namespace lumbrevia
