#include "optimisation/LogOptimiser.h"

#include <algorithm>
#include <array>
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
#include "selection/Kakaku.h"
#include "selection/SelectPattern.h"

namespace lumbrevia {

namespace {

// Layouts compare by sawn area, then fewer saw cuts, then fewer log turns.
bool better(const LayoutResult& a, const LayoutResult& b) { return Precedes(KeyOf(a), KeyOf(b)); }

// More saw cuts or log turns than any layout takes.
constexpr int AnyCounts = 1 << 20;

// The families of runs, as the spans of angles keep them.
constexpr int ColumnsFamily = 1, RowsFamily = 2;

// The coarse grid of the second, tighter cap asked before a search.
constexpr Real FineCap = 0.5;
// Spans of angles at most this many of the finest, and the grid's steps, are asked the tighter
// cap too (between, the coarse cap alone leaves the halves to settle it).
constexpr int FineSpans = 4;

}  // namespace

std::vector<Real> SearchAngles(const TLog& log, Real stepDegrees)
{
    std::vector<Real> angles;
    for (int s = 0; s < static_cast<int>(DialogOrientations); ++s) angles.push_back(RotationForSetting(log, s));
    const int n = static_cast<int>(std::floor(360.0 / stepDegrees + 1e-9));
    for (int k = 0; k < n; ++k) angles.push_back((-180.0 + k * stepDegrees) / 180.0 * Pi);
    return angles;
}

std::string LogTooLargeMessage(Real span)
{
    return "原木が大きすぎるため最適化できません（許容外形の差し渡し " + std::to_string(static_cast<int>(std::lround(span))) +
           " mm、上限 " + std::to_string(static_cast<int>(MaxOptimisedSpan)) + " mm）";
}

int ProcessorBudget::Take(int want)
{
    const std::lock_guard<std::mutex> lock(m_);
    const int n = std::max(0, std::min(want, free_));
    free_ -= n;
    return n;
}

void ProcessorBudget::Give(int count)
{
    const std::lock_guard<std::mutex> lock(m_);
    free_ += count;
}

bool ProcessorBudget::Overdrawn()
{
    const std::lock_guard<std::mutex> lock(m_);
    return free_ < 0;
}

void ProcessorBudget::seat(int change)
{
    const std::lock_guard<std::mutex> lock(m_);
    free_ -= change;
}

Real ToleranceMargin(const PositionTolerance& tolerance, Real reach)
{
    // A turn by θ moves a point at distance r by 2r·sin(θ/2) ≤ r·θ.
    return std::max(0.0, tolerance.Shift) + std::max(0.0, reach) * std::max(0.0, tolerance.TurnDegrees) / 180.0 * Pi;
}

std::vector<TAxis> SectionPiths(const TLog& log) { return PithsOf(log); }

namespace {

// What every search of one log shares: the log, the conditions, and what a position tolerance
// asks (the margin every member keeps from the outline, and the extra room it keeps from the
// piths).
struct Context {
    const TLog& Log;
    const TZaishu& Zaishu;
    const TJoken& Joken;
    const TPatterns& Patterns;
    bool MawashiChecked = false;
    Real Grid = 0.25;
    Real Margin = 0.0;
    Real PithExtra = 0.0;
    std::optional<std::array<Real, 3>> Weights;  // the value's, where it decides
    Real Disc = 0.0;  // the area of the disc about the origin that holds the outline at every angle
    std::uint64_t Id = 0;  // tells one search's copies of the log from another's
    const std::atomic<bool>* Cancel = nullptr;
    ProcessorBudget* Budget = nullptr;
};

// What every search at one angle starts from: the log's allowance outline turned to the angle,
// the region the runs search (the outline, or less a tolerance's margin, or, for the cap over a
// step of angles, grown), the runs of each family (no rotating runs where that family does not
// apply).
struct Angle {
    std::size_t Index = 0;  // in the search order of the angles
    std::unique_ptr<OutlineRegion> Outline;
    std::unique_ptr<MarginRegion> Changed;
    const LayoutRegion* Region = nullptr;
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
    // Searched for more sawn area than the best found alone (an angle between the grid's):
    // layouts compare by tier, then sawn area, then place in the search order (the saw cuts
    // and log turns not counted), so that runs whose caps can at best equal the best's area
    // later in the order are left out and no other run's layout of that area is chosen.
    bool AreaOnly = false;
    // Where the best of this angle so far stands in the search order (see RunOrder).
    std::int64_t BestOrder = 0;
};

// A run's place in the search order: angles in order, at each the columns before the rows,
// and the runs of a family in order. Of equal layouts the first in this order wins.
std::int64_t RunOrder(std::size_t angle, bool rows, std::size_t run)
{
    return (static_cast<std::int64_t>(angle) * 2 + (rows ? 1 : 0)) * 16 + static_cast<std::int64_t>(run);
}

// A copy of the log kept by each thread for one search, turned to one angle after another:
// before each turn the parts RotateLog changes are copied back from the log, so that the copy is
// what RotateLog makes of a fresh copy.
TLog& turnedCopy(const Context& c, Real angle)
{
    thread_local std::unique_ptr<TLog> copy;
    thread_local std::uint64_t of = 0;
    if (!copy || of != c.Id) {
        copy = std::make_unique<TLog>(c.Log);
        of = c.Id;
    }
    TLog& t = *copy;
    for (int i = 0; i <= c.Log.LNum + 1; ++i) t.Danmen[static_cast<std::size_t>(i)] = c.Log.Danmen[static_cast<std::size_t>(i)];
    t.Rotation = c.Log.Rotation;
    t.NaisetsuEn = c.Log.NaisetsuEn;
    t.GaisetsuEn = c.Log.GaisetsuEn;
    t.SueCenter = c.Log.SueCenter;
    t.MotoCenter = c.Log.MotoCenter;
    RotateLog(t, angle);
    BuildAllowanceOutline(t, c.Joken);
    return t;
}

// grow, pithGrow: for a cap over the angles about this one, how far the outline and the piths
// may move between them (0 for a search at the angle itself).
void prepare(Angle& a, const Context& c, Real angle, Real grow = 0.0, Real pithGrow = 0.0)
{
    const TLog& turned = turnedCopy(c, angle);
    a.Outline = std::make_unique<OutlineRegion>(turned.Danmen[static_cast<std::size_t>(AllowanceSection(turned))]);
    const Real change = grow - c.Margin;
    a.Region = a.Outline.get();
    if (change != 0) {
        a.Changed = std::make_unique<MarginRegion>(*a.Outline, change);
        a.Region = a.Changed.get();
    }
    a.Columns = RulesFor(turned, c.Joken, c.Patterns, false, c.Grid);
    if (RotatingSawingFor(turned.KeiVAlw, c.MawashiChecked)) a.Rows = RulesFor(turned, c.Joken, c.Patterns, true, c.Grid);
    for (std::vector<RuleSet>* runs : {&a.Columns, &a.Rows})
        for (RuleSet& run : *runs) {
            run.Rules.PithMargin = std::max(0.0, run.Rules.PithMargin + c.PithExtra - pithGrow);
            if (!c.Weights) continue;
            // Layouts of one tier compare by value, then area, in the units of the tier's kinds
            // (squares alone compare with layouts of its beam): the other beam weighs nothing,
            // so that the best of the tier's two counts exactly its section.
            int beam = 0;
            for (const RuleSet& other : *runs)
                if (other.Tier == run.Tier) beam = std::max(beam, other.Rules.Yusen);
            std::array<Real, 3> w = *c.Weights;
            for (int k : {1, 2})
                if (k != beam) w[static_cast<std::size_t>(k)] = 0.0;
            run.Rules.Weights = w;
            run.Rules.TieKind = TieKindOf(c.Zaishu, w, beam, c.Disc);
        }
}

// The rules a run's caps are worked out under: the run's own (the bound reads a block of the
// kind that may stand across the piths as the search places one).
LayoutRules capRules(const RuleSet& run) { return run.Rules; }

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
        // The same, or, for a search for more sawn area alone, whether the cap's area is more,
        // or as much for a run earlier in the search order.
        bool mayWin(const LayoutKey& cap, std::int64_t runOrder, bool areaOnly) const
        {
            return areaOnly ? cap.Area > key.Area || (cap.Area == key.Area && runOrder < order) : mayWin(cap, runOrder);
        }
        // What a rotating cap is asked to come before (or equal, where equal), likewise: for a
        // search for more sawn area alone, a layout of the area and any counts comes before
        // {area, AnyCounts, AnyCounts} (no layout takes that many cuts or turns).
        LayoutKey need(std::int64_t runOrder, bool areaOnly) const
        {
            if (!areaOnly) return key;
            return runOrder < order ? LayoutKey{key.Area, AnyCounts, AnyCounts} : LayoutKey{key.Area, 0, 0};
        }
        bool equal(std::int64_t runOrder, bool areaOnly) const { return !areaOnly && runOrder < order; }
    };
    // areaOnly: the layout of an angle between the grid's, which takes the place of the best
    // found only with more sawn area, or as much earlier in the search order.
    void offer(const LogOptimum& o, std::int64_t order, bool areaOnly)
    {
        if (!o.Found) return;
        const LayoutKey k = KeyOf(o.Layout);
        const std::lock_guard<std::mutex> lock(m_);
        if (!v_.found || o.Tier < v_.tier || (o.Tier == v_.tier && v_.mayWin(k, order, areaOnly)))
            v_ = {true, o.Tier, k, order};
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
    std::size_t Count() const { return threads_.size() + 1; }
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
            // A run that keeps only layouts holding its beam, and has none.
            if (run.NeedBeam && !BeamLayoutMayExist(*a.Region, zaishu, run.Rules)) continue;
            Real atLeast = -1.0;
            if (bar) {
                const Bar::View v = bar->get();
                if (v.found && run.Tier > v.tier) break;
                if (v.found && run.Tier == v.tier) {
                    if (!rows) {
                        const LayoutKey cap =
                            k == 0 && a.Capped ? a.FirstCap : ColumnsCap(*a.Region, zaishu, capRules(run), run.NeedBeam);
                        if (!v.mayWin(cap, order, a.AreaOnly)) continue;
                        // The cap on a finer grid: tighter, for more work, still less than a search.
                        if (!v.mayWin(ColumnsCap(*a.Region, zaishu, capRules(run), run.NeedBeam, FineCap), order, a.AreaOnly))
                            continue;
                    } else {
                        const bool asked = k == 0 && a.RowsAsked &&
                                           (!a.FirstRowsMay || (a.RowsAskedOf == v.key && a.RowsAskedOrder == v.order));
                        if (asked ? !a.FirstRowsMay
                                  : !RotatingMayReach(*a.Region, zaishu, capRules(run), v.need(order, a.AreaOnly),
                                                      v.equal(order, a.AreaOnly), run.NeedBeam))
                            continue;
                        // The run's own choice of state may turn, when those of the priority
                        // beam fall short, to a layout without it: only runs whose choice
                        // cannot (squares alone, or a beam required) are told the area.
                        if (run.NeedBeam || run.Rules.Yusen == 0) atLeast = v.key.Area;
                        else if (RotatingReach(*a.Region, zaishu, capRules(run), run.NeedBeam) < v.key.Area) continue;
                    }
                }
            }
            r = OptimiseLayout(*a.Region, zaishu, run.Rules, atLeast);
        } catch (const std::invalid_argument&) {
            continue;  // kinds the column families cannot pack together
        }
        // A layout above a pattern's room is kept like any other (the search is for the best of
        // every size): where it is the best, the log is refused (refuseBeyondTheRoom).
        if (!r.Found) continue;
        if (run.NeedBeam && !r.HasPriority) continue;
        if (!best.Found || run.Tier < best.Tier ||
            (a.AreaOnly ? r.Area > best.Layout.Area : better(r, best.Layout))) {
            best.Layout = std::move(r);
            best.Rows = rows;
            best.Tier = run.Tier;
            best.Found = true;
            a.BestOrder = order;
        }
    }
}

// Whether b, later in the search order, takes the place of a; areaOnly: b is the best of an
// angle between the grid's, which does so only with more sawn area.
bool earlierWins(const LogOptimum& a, const LogOptimum& b, bool areaOnly = false)
{
    return b.Found && (!a.Found || b.Tier < a.Tier ||
                       (b.Tier == a.Tier && (areaOnly ? b.Layout.Area > a.Layout.Area : better(b.Layout, a.Layout))));
}

}  // namespace

namespace {

// The farthest point of the log's allowance outline from the origin, and of its piths: how far
// a turn moves them (the same at every angle).
struct Reach {
    Real Outline = 0.0, Piths = 0.0;
};

Reach reachOf(const TLog& log, const TJoken& joken)
{
    TLog copy = log;
    BuildAllowanceOutline(copy, joken);
    Reach r;
    const TDanmen& outline = copy.Danmen[static_cast<std::size_t>(AllowanceSection(copy))];
    for (std::size_t i = 1; i <= 37; ++i) r.Outline = std::max(r.Outline, std::hypot(outline[i].x, outline[i].y));
    for (const TAxis& p : SectionPiths(log)) r.Piths = std::max(r.Piths, std::hypot(p.x, p.y));
    return r;
}

Context contextFor(const TLog& log, const TZaishu& zaishu, const TJoken& joken, const TPatterns& patterns,
                   bool mawashiChecked, Real grid, const PositionTolerance& tolerance, const Reach& reach)
{
    Context c{log, zaishu, joken, patterns, mawashiChecked, grid, 0.0, 0.0, std::nullopt,
              Pi * reach.Outline * reach.Outline, 0, nullptr, nullptr};
    if (tolerance.Any()) {
        // A little more than the error itself, against the rounding of turned outlines.
        c.Margin = ToleranceMargin(tolerance, reach.Outline) + 1e-6;
        c.PithExtra = ToleranceMargin(tolerance, reach.Piths) + 1e-6;
    }
    return c;
}

Real yieldOf(const TLog& log, const TZaishu& zaishu, const LogOptimum& o)
{
    if (!o.Found) return 0.0;
    TPtn p;
    p.BuzaiNum = static_cast<int>(std::min<std::size_t>(o.Layout.Members.size(), MaxBuzai));
    for (int i = 0; i < p.BuzaiNum; ++i) p.Buzai[static_cast<std::size_t>(i)] = o.Layout.Members[static_cast<std::size_t>(i)];
    return PatternYield(log, zaishu, p).ofClass;
}

// The searches of one log on one set of workers, measured against one best found.
class Search {
public:
    Search(const Context& c, int threads) : c_(c), workers_(std::max(1, threads)) {}

    // Every angle of the list, its first `dialogs` searched in full first; index[i]: angle i's
    // place in the search order of the angles. Returns the best of each angle.
    std::vector<LogOptimum> Angles(const std::vector<Real>& angles, const std::vector<std::size_t>& index,
                                   std::size_t dialogs, bool areaOnly = false)
    {
        const std::size_t n = angles.size();
        std::vector<Angle> prepared(n);
        std::vector<LogOptimum> at(n);
        std::vector<std::size_t> all(n);
        for (std::size_t i = 0; i < n; ++i) all[i] = i;
        dialogs = std::min(dialogs, n);
        std::vector<std::size_t> others(all.begin() + static_cast<std::ptrdiff_t>(dialogs), all.end());
        const TZaishu& zaishu = c_.Zaishu;

        // The columns at the dialog's orientations in full, and at the other angles a coarse cap
        // on the first column run; then the columns at the other angles in order of that cap (the
        // most promising first, so that the best found grows early), each run left out where it
        // can neither beat nor equal the best found so far; then, where the conditions allow it,
        // the rotating family at every angle in the same order, measured the same way. What is
        // left out could never be chosen, whatever the workers' timing: the result is that of
        // searching everything (reduced in search order by the caller). Between the steps each
        // region lets go of the answers it kept.
        overList(all, [&](std::size_t i) {
            Angle& a = prepared[i];
            a.Index = index[i];
            a.AreaOnly = areaOnly;
            prepare(a, c_, angles[i]);
            at[i].Rotation = angles[i];
            at[i].Orientations = 1;
            if (i < dialogs) {
                searchFamily(a, zaishu, false, at[i], nullptr);
                bar_.offer(at[i], a.BestOrder, areaOnly);
            } else if (!a.Columns.empty()) {
                try {
                    a.FirstCap = ColumnsCap(*a.Region, zaishu, capRules(a.Columns.front()), a.Columns.front().NeedBeam);
                    a.Capped = true;
                } catch (const std::invalid_argument&) {
                    // kinds the column families cannot pack together: the run is left to say so
                }
            }
            a.Outline->Forget();
        });
        std::stable_sort(others.begin(), others.end(), [&](std::size_t x, std::size_t y) {
            return Precedes(prepared[x].FirstCap, prepared[y].FirstCap);
        });
        overList(others, [&](std::size_t i) {
            searchFamily(prepared[i], zaishu, false, at[i], &bar_);
            bar_.offer(at[i], prepared[i].BestOrder, areaOnly);
            prepared[i].Outline->Forget();
        });
        if (c_.MawashiChecked) {
            // The rotating family at the dialog's orientations, and the coarse question for every
            // other angle's first rotating run, so that the angles it cannot settle, whose
            // searches take long, all start together; the dialog's orientations, where the best
            // is most often found, give the best found a head start.
            std::vector<std::size_t> order(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(dialogs));
            order.insert(order.end(), others.begin(), others.end());
            overList(order, [&](std::size_t i) {
                Angle& a = prepared[i];
                if (i < dialogs) {
                    searchFamily(a, zaishu, true, at[i], &bar_);
                    bar_.offer(at[i], a.BestOrder, areaOnly);
                    a.RowsDone = true;
                    a.Outline->Forget();
                    return;
                }
                const Bar::View v = bar_.get();
                if (a.Rows.empty() || !v.found || a.Rows.front().Tier != v.tier) return;
                try {
                    a.FirstRowsMay = RotatingMayReach(*a.Region, zaishu, capRules(a.Rows.front()),
                                                      v.need(RunOrder(a.Index, true, 0), areaOnly),
                                                      v.equal(RunOrder(a.Index, true, 0), areaOnly),
                                                      a.Rows.front().NeedBeam);
                } catch (const std::invalid_argument&) {
                    return;
                }
                a.RowsAsked = true;
                a.RowsAskedOf = v.key;
                a.RowsAskedOrder = v.order;
                a.Outline->Forget();
            });
            std::stable_partition(order.begin(), order.end(), [&](std::size_t i) { return prepared[i].FirstRowsMay; });
            overList(order, [&](std::size_t i) {
                if (prepared[i].RowsDone) return;
                searchFamily(prepared[i], zaishu, true, at[i], &bar_);
                bar_.offer(at[i], prepared[i].BestOrder, areaOnly);
                prepared[i].Outline->Forget();
            });
        }
        return at;
    }

    // Of the spans of angles [lo, lo + width] (degrees), the families (ColumnsFamily,
    // RowsFamily) of families[k] in which a layout at some angle within could still come before
    // the best found, at place index in the search order or later; 0 where none can. A family
    // shown unable to win in a span cannot in any part of it, so the halves ask only the others.
    // Each span is capped at its middle angle on the outline grown by the most any point of it
    // moves within half the span (reach × half the span, in radians), the piths' margin
    // lessened by as much as they move: every layout at any angle of the span lies inside that
    // grown outline, clear of the piths by the lessened margin (docs/optimiser.md). The caps
    // are asked on the coarse grid, then, where that cannot tell, on a finer one.
    std::vector<int> SpansThatMayWin(const std::vector<Real>& lo, Real width, const Reach& reach, std::size_t index,
                                     bool fine, const std::vector<int>& families)
    {
        std::vector<int> may(lo.size(), 0);
        std::vector<std::size_t> all(lo.size());
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
        const Real half = width / 2 / 180.0 * Pi;
        const Real grow = reach.Outline * half + 1e-6, pithGrow = reach.Piths * half + 1e-6;
        overList(all, [&](std::size_t k) {
            Angle a;
            prepare(a, c_, (lo[k] + width / 2) / 180.0 * Pi, grow, pithGrow);
            const Bar::View v = bar_.get();
            const LayoutKey anything{0.0, AnyCounts, AnyCounts};
            int left = families[k];
            for (bool rows : {false, true}) {
                const int family = rows ? RowsFamily : ColumnsFamily;
                if (!(left & family)) continue;
                // Asked until one run may win: the family, and those after it, are left to the
                // halves to settle.
                bool mayWin = false;
                const std::vector<RuleSet>& runs = rows ? a.Rows : a.Columns;
                for (std::size_t r = 0; r < runs.size() && !mayWin; ++r) {
                    const RuleSet& run = runs[r];
                    if (v.found && run.Tier > v.tier) break;
                    const bool against = v.found && run.Tier == v.tier;
                    const std::int64_t order = RunOrder(index, rows, r);
                    try {
                        bool m = true;
                        for (Real coarsest : {2.5, FineCap}) {
                            if (!m || (coarsest == FineCap && !fine)) break;
                            // A run of an earlier tier than the best found wins with any layout:
                            // whether it has one at all, where the caps cannot tell.
                            if (!against && run.NeedBeam && !BeamLayoutMayExist(*a.Region, c_.Zaishu, run.Rules, coarsest)) {
                                m = false;
                                break;
                            }
                            if (!rows) {
                                const LayoutKey cap = ColumnsCap(*a.Region, c_.Zaishu, capRules(run), run.NeedBeam, coarsest);
                                m = against ? v.mayWin(cap, order, true) : cap.Area > 0;
                            } else {
                                m = RotatingMayReach(*a.Region, c_.Zaishu, capRules(run), against ? v.need(order, true) : anything,
                                                     false, run.NeedBeam, coarsest);
                            }
                        }
                        mayWin = m;
                    } catch (const std::invalid_argument&) {
                        // kinds the column families cannot pack together: no layout
                    }
                }
                if (mayWin) break;
                left &= ~family;
            }
            may[k] = left;
        });
        return may;
    }

private:
    // Runs one(i) for every i of the list, on the workers, taking the list in order.
    // Cancelled: no more taken, and OptimisationCancelled thrown once the workers are done.
    template <class One>
    void overList(const std::vector<std::size_t>& list, const One& one)
    {
        std::atomic<std::size_t> next{0};
        const auto cancelled = [this]() { return c_.Cancel && c_.Cancel->load(std::memory_order_relaxed); };
        const auto body = [&]() {
            for (std::size_t k = next++; k < list.size() && !cancelled(); k = next++) one(list[k]);
        };
        // A thread taken from the budget gives its share back, and stops, where a log has taken
        // its seat meanwhile; the others go on with the list.
        std::atomic<int> returned{0};
        const auto helperBody = [&]() {
            for (;;) {
                if (c_.Budget->Overdrawn()) {
                    c_.Budget->Give(1);
                    ++returned;
                    return;
                }
                const std::size_t k = next++;
                if (k >= list.size() || cancelled()) return;
                one(list[k]);
            }
        };
        // Threads the budget has free for this step, besides the search's own.
        const int have = static_cast<int>(workers_.Count());
        const int extra = c_.Budget && list.size() > static_cast<std::size_t>(have)
                              ? c_.Budget->Take(static_cast<int>(list.size()) - have)
                              : 0;
        std::vector<std::thread> helpers;
        std::vector<std::exception_ptr> errors(static_cast<std::size_t>(extra));
        for (int h = 0; h < extra; ++h)
            helpers.emplace_back([&, h]() {
                try {
                    helperBody();
                } catch (...) {
                    errors[static_cast<std::size_t>(h)] = std::current_exception();
                }
            });
        std::exception_ptr error;
        try {
            workers_.Run(body);
        } catch (...) {
            error = std::current_exception();
        }
        for (std::thread& t : helpers) t.join();
        if (extra > returned) c_.Budget->Give(extra - returned);
        for (const std::exception_ptr& e : errors)
            if (!error && e) error = e;
        if (error) std::rethrow_exception(error);
        if (cancelled()) throw OptimisationCancelled();
    }

    const Context& c_;
    Workers workers_;
    Bar bar_;
};

std::atomic<std::uint64_t> searches{0};

LogOptimum searchLog(const TLog& log, const TZaishu& zaishu, const TJoken& joken, const TPatterns& patterns,
                     bool mawashiChecked, const LogOptimiserOptions& options, const Reach& reach)
{
    Context c = contextFor(log, zaishu, joken, patterns, mawashiChecked, options.Grid, options.Tolerance, reach);
    if (options.Value)
        c.Weights = std::array<Real, 3>{ValuePerSawnArea(zaishu, 0, *options.Value), ValuePerSawnArea(zaishu, 1, *options.Value),
                                        ValuePerSawnArea(zaishu, 2, *options.Value)};
    c.Id = ++searches;
    c.Cancel = options.Cancel;
    c.Budget = options.Budget;
    Search search(c, options.Threads);
    const std::vector<Real> grid = SearchAngles(log, options.StepDegrees);
    std::vector<std::size_t> index(grid.size());
    for (std::size_t i = 0; i < grid.size(); ++i) index[i] = i;
    std::vector<LogOptimum> at = search.Angles(grid, index, DialogOrientations);
    // Between the grid's angles: each step halved, and halved again, while a cap over the span
    // can still win, down to spans of at most FineDegrees; the ends of the finest spans that
    // can still win are searched, after the whole grid in the search order (in the order of
    // their angles). Every other angle lies in a span whose cap shows it cannot win.
    const Real step = options.StepDegrees;
    const int steps = static_cast<int>(std::lround(360.0 / step));
    int parts = 1;
    while (options.FineDegrees > 0 && step / parts > options.FineDegrees + 1e-12 && parts < 1024) parts *= 2;
    std::size_t finer = 0;
    if (parts > 1 && std::fabs(steps * step - 360.0) < 1e-9) {
        const int lattice = steps * parts;  // angle L: −180° + L × step / parts
        auto degrees = [&](int L) { return -180.0 + static_cast<Real>(L) * step / parts; };
        std::vector<int> spans;     // first lattice point of each span of the current width
        std::vector<int> families;  // the families that may still win in it
        for (int k = 0; k < steps; ++k) {
            spans.push_back(k * parts);
            families.push_back(ColumnsFamily | RowsFamily);
        }
        std::vector<int> ends;
        for (int width = parts; width >= 1 && !spans.empty(); width /= 2) {
            std::vector<Real> lo;
            for (int L : spans) lo.push_back(degrees(L));
            const std::vector<int> may = search.SpansThatMayWin(lo, step * width / parts, reach, grid.size(),
                                                                width <= FineSpans || width == parts, families);
            std::vector<int> next, nextFamilies;
            for (std::size_t i = 0; i < spans.size(); ++i) {
                if (!may[i]) continue;
                if (width == 1) {
                    ends.push_back(spans[i]);
                    ends.push_back((spans[i] + 1) % lattice);
                } else {
                    next.push_back(spans[i]);
                    next.push_back(spans[i] + width / 2);
                    nextFamilies.push_back(may[i]);
                    nextFamilies.push_back(may[i]);
                }
            }
            spans = std::move(next);
            families = std::move(nextFamilies);
        }
        std::sort(ends.begin(), ends.end());
        ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
        std::vector<Real> angles;
        std::vector<std::size_t> places;
        for (int L : ends) {
            if (L % parts == 0) continue;  // a grid angle, searched
            angles.push_back(degrees(L) / 180.0 * Pi);
            places.push_back(grid.size() + static_cast<std::size_t>(L));
        }
        std::vector<LogOptimum> more = search.Angles(angles, places, 0, true);
        finer = more.size();
        for (LogOptimum& o : more) at.push_back(std::move(o));
    }
    // The reduction runs in search order whatever the workers did; the angles between the
    // grid's, which come after it, take the place of the best only with more sawn area.
    LogOptimum best;
    for (std::size_t i = 0; i < at.size(); ++i)
        if (earlierWins(best, at[i], i >= grid.size())) best = std::move(at[i]);
    best.Orientations = static_cast<int>(grid.size() + finer);
    best.Tolerance = options.Tolerance;
    return best;
}

// The search does not count members: where the best layout of every size holds more than a
// pattern's room the log is refused, since which layout of fewer would be best is not known;
// where it holds no more, it is also the best of those a pattern can keep.
void refuseBeyondTheRoom(const LogOptimum& best)
{
    if (best.Found && best.Layout.Members.size() > static_cast<std::size_t>(MaxBuzai))
        throw std::length_error(BeyondTheRoomMessage(static_cast<int>(best.Layout.Members.size())));
}

}  // namespace

std::string BeyondTheRoomMessage(int members)
{
    return "原木が大きすぎるため最適化できません（最良の木取りが部材 " + std::to_string(members) + " 本、木取りは " +
           std::to_string(MaxBuzai) + " 本まで）";
}

LogOptimum OptimiseAtAngle(const TLog& log, const TZaishu& zaishu, const TJoken& joken, const TPatterns& patterns,
                           bool mawashiChecked, Real angle, Real grid, bool rowsToo, const PositionTolerance& tolerance)
{
    const Context c = contextFor(log, zaishu, joken, patterns, mawashiChecked && rowsToo, grid, tolerance,
                                 reachOf(log, joken));
    Angle a;
    prepare(a, c, angle);
    LogOptimum best;
    best.Rotation = angle;
    best.Orientations = 1;
    best.Tolerance = tolerance;
    searchFamily(a, zaishu, false, best, nullptr);
    searchFamily(a, zaishu, true, best, nullptr);
    refuseBeyondTheRoom(best);
    return best;
}

LogOptimum OptimiseLog(const TLog& log, const TZaishu& zaishu, const TJoken& joken, const TPatterns& patterns,
                       bool mawashiChecked, const LogOptimiserOptions& options)
{
    const Reach reach = reachOf(log, joken);
    if (!(2 * reach.Outline <= MaxOptimisedSpan)) throw std::length_error(LogTooLargeMessage(2 * reach.Outline));
    LogOptimum best = searchLog(log, zaishu, joken, patterns, mawashiChecked, options, reach);
    refuseBeyondTheRoom(best);
    if (options.Tolerance.Any()) {
        LogOptimiserOptions exact = options;
        exact.Tolerance = {};
        const LogOptimum untolerated = searchLog(log, zaishu, joken, patterns, mawashiChecked, exact, reach);
        best.YieldGivenUp = yieldOf(log, zaishu, untolerated) - yieldOf(log, zaishu, best);
    }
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
