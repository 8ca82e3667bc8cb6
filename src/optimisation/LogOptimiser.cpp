#include "optimisation/LogOptimiser.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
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

// Layouts compare by sawn area, then fewer saw cuts, then fewer log turns.
bool better(const LayoutResult& a, const LayoutResult& b) { return Precedes(KeyOf(a), KeyOf(b)); }

}  // namespace

std::vector<Real> SearchAngles(const TLog& log, Real stepDegrees)
{
    std::vector<Real> angles;
    for (int s = 0; s < static_cast<int>(DialogOrientations); ++s) angles.push_back(RotationForSetting(log, s));
    const int n = static_cast<int>(std::floor(360.0 / stepDegrees + 1e-9));
    for (int k = 0; k < n; ++k) angles.push_back((-180.0 + k * stepDegrees) / 180.0 * Pi);
    return angles;
}

std::vector<TAxis> SectionPiths(const TLog& log) { return PithsOf(log); }

std::vector<RunKinds> KindPrecedence(int yusen, int komi, bool squaresWanted)
{
    const RunKinds squaresAlone{0, 0, false, false, 0};
    if (yusen == 0) return {squaresAlone};
    // Squares take the lead: layouts of squares with or without the beam, all of one tier.
    if (komi == 1 && squaresWanted) return {{yusen, 1, false, false, 0}, squaresAlone};
    // The priority beam; then, as the generator gives way to the next smaller member, the
    // 24 cm beam in place of the 27 cm one; then squares alone where they may be mixed in.
    std::vector<RunKinds> runs = {{yusen, komi, komi == 1, true, 0}};
    if (yusen == 2) runs.push_back({1, komi, komi == 1, true, 1});
    if (komi == 1) runs.push_back({0, 0, false, false, 2});
    return runs;
}

void ApplyPithRule(LayoutRules& r, int shinmochi, const std::vector<TAxis>& piths)
{
    const bool squares = r.Yusen == 0 || r.Komi == 1;
    const bool beams = r.Yusen > 0;
    const bool squaresFree = squares && SquaresMayHoldPith(shinmochi);
    const bool beamsFree = beams && BeamsMayHoldPith(shinmochi);
    r.Shinmochi = 0;
    r.ClearExempt = -1;
    if ((!squares || squaresFree) && (!beams || beamsFree)) {
        r.ClearOf = std::vector<TAxis>{};  // every kind of the run is free
        return;
    }
    r.ClearOf = piths;
    if (squaresFree) r.ClearExempt = 0;
    else if (beamsFree) r.ClearExempt = r.Yusen;
}

std::vector<RuleSet> RulesFor(const TLog& turned, const TJoken& joken, const TPatterns& patterns, bool mawashi,
                                  Real grid)
{
    LayoutRules base;
    base.Mawashi = mawashi ? 1 : 0;
    base.Pith = turned.NaisetsuEn;
    base.PithMargin = PithMargin;
    base.Grid = grid;
    const std::vector<TAxis> piths = SectionPiths(turned);
    std::vector<RuleSet> runs;
    for (const RunKinds& k :
         KindPrecedence(joken.YusenZaishu, joken.Komi, joken.Komi == 1 && SquaresWanted(joken, patterns, false))) {
        LayoutRules r = base;
        r.Yusen = k.Yusen;
        r.Komi = k.Komi;
        r.SquaresOptional = k.SquaresOptional;
        ApplyPithRule(r, joken.Shinmochi, piths);
        runs.push_back({r, k.Tier, k.NeedBeam});
    }
    return runs;
}

namespace {

// What every search at one angle starts from: the log turned, its allowance outline, the runs
// of each family (no rotating runs where that family does not apply).
struct Angle {
    std::size_t Index = 0;  // in the search order of the angles
    TLog Turned;
    std::unique_ptr<OutlineRegion> Region;
    std::vector<RuleSet> Columns, Rows;
    LayoutKey FirstCap{std::numeric_limits<Real>::infinity(), 0, 0};  // ColumnsCap of the first column run
    bool Capped = false;
    // RotatingMayReach of the first rotating run against the best found then (where asked),
    // and that best: a best found later comes before it or equals it, so an answer "no" still
    // holds; a "yes" is asked again where the best has changed.
    bool RowsAsked = false, FirstRowsMay = true;
    LayoutKey RowsAskedOf;
    std::int64_t RowsAskedOrder = 0;
    bool RowsDone = false;  // the rotating family searched
    // Where the best of this angle so far stands in the search order (see RunOrder).
    std::int64_t BestOrder = 0;
};

// A run's place in the search order: angles in order, at each the columns before the rows,
// and the runs of a family in order. Of equal layouts the first in this order wins.
std::int64_t RunOrder(std::size_t angle, bool rows, std::size_t run)
{
    return (static_cast<std::int64_t>(angle) * 2 + (rows ? 1 : 0)) * 16 + static_cast<std::int64_t>(run);
}

void prepare(Angle& a, const TLog& log, const TJoken& joken, const TPatterns& patterns, bool mawashiChecked,
             Real angle, Real grid)
{
    a.Turned = log;
    RotateLog(a.Turned, angle);
    BuildAllowanceOutline(a.Turned, joken);
    a.Region = std::make_unique<OutlineRegion>(a.Turned.Danmen[static_cast<std::size_t>(AllowanceSection(a.Turned))]);
    a.Columns = RulesFor(a.Turned, joken, patterns, false, grid);
    if (RotatingSawingFor(a.Turned.KeiVAlw, mawashiChecked)) a.Rows = RulesFor(a.Turned, joken, patterns, true, grid);
}

// The best layout found so far by any worker, by tier, then key, then place in the search
// order. It only ever comes earlier, and whatever it holds was found: a run that can only give
// layouts after it can never be chosen, whenever it is measured against it.
class Bar {
public:
    struct View {
        bool found = false;
        int tier = 0;
        LayoutKey key;
        std::int64_t order = 0;
        // Whether a run at this place in the search order whose layouts at best equal cap could
        // still be chosen.
        bool mayWin(const LayoutKey& cap, std::int64_t runOrder) const
        {
            return Precedes(cap, key) || (!Precedes(key, cap) && runOrder < order);
        }
    };
    void offer(const LogOptimum& o, std::int64_t order)
    {
        if (!o.Found) return;
        const LayoutKey k = KeyOf(o.Layout);
        const std::lock_guard<std::mutex> lock(m_);
        if (!v_.found || o.Tier < v_.tier || (o.Tier == v_.tier && v_.mayWin(k, order))) v_ = {true, o.Tier, k, order};
    }
    View get() const
    {
        const std::lock_guard<std::mutex> lock(m_);
        return v_;
    }

private:
    mutable std::mutex m_;
    View v_;
};

// A few threads kept for one whole search: Run(job) has every one of them and the caller run
// job once, and returns when all are done; the first exception any of them threw is then
// thrown on to the caller.
class Workers {
public:
    explicit Workers(int count)
    {
        for (int t = 1; t < count; ++t) threads_.emplace_back([this]() { loop(); });
    }
    ~Workers()
    {
        {
            const std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
            ++round_;
        }
        start_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;
    void Run(const std::function<void()>& job)
    {
        {
            const std::lock_guard<std::mutex> lock(m_);
            job_ = &job;
            busy_ = threads_.size();
            ++round_;
        }
        start_.notify_all();
        std::exception_ptr error;
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
        std::unique_lock<std::mutex> lock(m_);
        done_.wait(lock, [&]() { return busy_ == 0; });
        if (!error) std::swap(error, error_);
        error_ = nullptr;
        if (error) std::rethrow_exception(error);
    }

private:
    void loop()
    {
        std::uint64_t seen = 0;
        for (;;) {
            const std::function<void()>* job = nullptr;
            {
                std::unique_lock<std::mutex> lock(m_);
                start_.wait(lock, [&]() { return round_ != seen; });
                seen = round_;
                if (stop_) return;
                job = job_;
            }
            std::exception_ptr error;
            try {
                (*job)();
            } catch (...) {
                error = std::current_exception();
            }
            const std::lock_guard<std::mutex> lock(m_);
            if (error && !error_) error_ = error;
            if (--busy_ == 0) done_.notify_one();
        }
    }
    std::vector<std::thread> threads_;
    std::mutex m_;
    std::condition_variable start_, done_;
    const std::function<void()>* job_ = nullptr;
    std::exception_ptr error_;
    std::size_t busy_ = 0;
    std::uint64_t round_ = 0;
    bool stop_ = false;
};

// The runs of one family at one angle, continuing from best (what the angle's other family
// found). bar: runs that can neither beat nor equal the best found so far are left out — of a
// later tier, capped below its area by a coarse bound, or (rotating) told to find only layouts
// of its area or more, so that first column positions capped below it are passed over.
void searchFamily(Angle& a, const TZaishu& zaishu, bool rows, LogOptimum& best, const Bar* bar)
{
    const std::vector<RuleSet>& runs = rows ? a.Rows : a.Columns;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const RuleSet& run = runs[k];
        if (best.Found && run.Tier > best.Tier) break;
        const std::int64_t order = RunOrder(a.Index, rows, k);
        LayoutResult r;
        try {
            Real atLeast = -1.0;
            if (bar) {
                const Bar::View v = bar->get();
                if (v.found && run.Tier > v.tier) break;
                if (v.found && run.Tier == v.tier) {
                    if (!rows) {
                        const LayoutKey cap =
                            k == 0 && a.Capped ? a.FirstCap : ColumnsCap(*a.Region, zaishu, run.Rules, run.NeedBeam);
                        if (!v.mayWin(cap, order)) continue;
                    } else {
                        const bool asked = k == 0 && a.RowsAsked &&
                                           (!a.FirstRowsMay || (a.RowsAskedOf == v.key && a.RowsAskedOrder == v.order));
                        if (asked ? !a.FirstRowsMay
                                  : !RotatingMayReach(*a.Region, zaishu, run.Rules, v.key, order < v.order, run.NeedBeam))
                            continue;
                        // The run's own choice of state may turn, when those of the priority
                        // beam fall short, to a layout without it: only runs whose choice
                        // cannot (squares alone, or a beam required) are told the area.
                        if (run.NeedBeam || run.Rules.Yusen == 0) atLeast = v.key.Area;
                        else if (RotatingReach(*a.Region, zaishu, run.Rules, run.NeedBeam) < v.key.Area) continue;
                    }
                }
            }
            r = OptimiseLayout(*a.Region, zaishu, run.Rules, atLeast);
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
            a.BestOrder = order;
        }
    }
}

bool earlierWins(const LogOptimum& a, const LogOptimum& b)
{
    return b.Found && (!a.Found || b.Tier < a.Tier || (b.Tier == a.Tier && better(b.Layout, a.Layout)));
}

}  // namespace

LogOptimum OptimiseAtAngle(const TLog& log, const TZaishu& zaishu, const TJoken& joken, const TPatterns& patterns,
                           bool mawashiChecked, Real angle, Real grid, bool rowsToo)
{
    Angle a;
    prepare(a, log, joken, patterns, mawashiChecked && rowsToo, angle, grid);
    LogOptimum best;
    best.Rotation = angle;
    best.Orientations = 1;
    searchFamily(a, zaishu, false, best, nullptr);
    searchFamily(a, zaishu, true, best, nullptr);
    return best;
}

LogOptimum OptimiseLog(const TLog& log, const TZaishu& zaishu, const TJoken& joken, const TPatterns& patterns,
                       bool mawashiChecked, const LogOptimiserOptions& options)
{
    const std::vector<Real> angles = SearchAngles(log, options.StepDegrees);
    const std::size_t n = angles.size();
    std::vector<Angle> prepared(n);
    std::vector<LogOptimum> at(n);
    Workers workers(std::max(1, options.Threads));
    // Runs one(i) for every i of the list, on the workers, taking the list in order.
    auto overList = [&](const std::vector<std::size_t>& list, const auto& one) {
        std::atomic<std::size_t> next{0};
        workers.Run([&]() {
            for (std::size_t k = next++; k < list.size(); k = next++) one(list[k]);
        });
    };
    std::vector<std::size_t> all(n);
    for (std::size_t i = 0; i < n; ++i) all[i] = i;
    const std::size_t dialogs = std::min(DialogOrientations, n);
    std::vector<std::size_t> others(all.begin() + static_cast<std::ptrdiff_t>(dialogs), all.end());

    // The columns at the dialog's orientations in full, and at the other angles a coarse cap on
    // the first column run; then the columns at the other angles in order of that cap (the most
    // promising first, so that the best found grows early), each run left out where it can
    // neither beat nor equal the best found so far; then, where the conditions allow it, the
    // rotating family at every angle in the same order, measured the same way. What is left out
    // could never be chosen, whatever the workers' timing: the result is that of searching
    // everything (reduced in search order below).
    Bar bar;
    overList(all, [&](std::size_t i) {
        Angle& a = prepared[i];
        a.Index = i;
        prepare(a, log, joken, patterns, mawashiChecked, angles[i], options.Grid);
        at[i].Rotation = angles[i];
        at[i].Orientations = 1;
        if (i < dialogs) {
            searchFamily(a, zaishu, false, at[i], nullptr);
            bar.offer(at[i], a.BestOrder);
        } else if (!a.Columns.empty()) {
            a.FirstCap = ColumnsCap(*a.Region, zaishu, a.Columns.front().Rules, a.Columns.front().NeedBeam);
            a.Capped = true;
        }
    });
    std::stable_sort(others.begin(), others.end(),
                     [&](std::size_t x, std::size_t y) { return Precedes(prepared[x].FirstCap, prepared[y].FirstCap); });
    overList(others, [&](std::size_t i) {
        searchFamily(prepared[i], zaishu, false, at[i], &bar);
        bar.offer(at[i], prepared[i].BestOrder);
    });
    if (mawashiChecked) {
        // The rotating family at the dialog's orientations, and the coarse question for every
        // other angle's first rotating run, so that the angles it cannot settle, whose searches
        // take long, all start together; the dialog's orientations, where the best is most
        // often found, give the best found a head start.
        std::vector<std::size_t> order(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(dialogs));
        order.insert(order.end(), others.begin(), others.end());
        overList(order, [&](std::size_t i) {
            Angle& a = prepared[i];
            if (i < dialogs) {
                searchFamily(a, zaishu, true, at[i], &bar);
                bar.offer(at[i], a.BestOrder);
                a.RowsDone = true;
                return;
            }
            const Bar::View v = bar.get();
            if (a.Rows.empty() || !v.found || a.Rows.front().Tier != v.tier) return;
            a.FirstRowsMay = RotatingMayReach(*a.Region, zaishu, a.Rows.front().Rules, v.key,
                                              RunOrder(i, true, 0) < v.order, a.Rows.front().NeedBeam);
            a.RowsAsked = true;
            a.RowsAskedOf = v.key;
            a.RowsAskedOrder = v.order;
        });
        std::stable_partition(order.begin(), order.end(), [&](std::size_t i) { return prepared[i].FirstRowsMay; });
        overList(order, [&](std::size_t i) {
            if (prepared[i].RowsDone) return;
            searchFamily(prepared[i], zaishu, true, at[i], &bar);
            bar.offer(at[i], prepared[i].BestOrder);
        });
    }
    // The reduction runs in search order whatever the workers did.
    LogOptimum best;
    for (LogOptimum& o : at)
        if (earlierWins(best, o)) best = std::move(o);
    best.Orientations = static_cast<int>(n);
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
