#include "optimisation/BoundSearch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>

#include "optimisation/RotatingSearch.h"

namespace lumbrevia {

namespace {

// The coarse bound's question works out the rows of at most this many first column positions.
constexpr int CapEffort = 8;

LayoutKey least(const LayoutKey& a, const LayoutKey& b)
{
    return {0.0, std::min(a.Cuts, b.Cuts), std::min(a.Turns, b.Turns)};
}

}  // namespace

LeastCounts::LeastCounts(LineEvaluator& lines)
    : z_(lines.Zaishu()), exact_(lines.Exact()), beam_(lines.Beam())
{
    unitsS_ = static_cast<std::int64_t>(ObjectiveArea(z_, lines.Rules(), 0) * 4096.0);
    if (beam_ >= 0) unitsB_ = static_cast<std::int64_t>(ObjectiveArea(z_, lines.Rules(), beam_) * 4096.0);
    const Real grid = lines.Grid();
    const SawCounts one = CountOf(z_, {{0, 0, 0.0, 0.0}}, lines.Rules().Mawashi);
    base_ = {0.0, one.SawCuts + one.ExtraCuts, one.Turns};
    // Lines one coarse pitch apart may stand a pitch apart or further; further ones stand
    // apart. A row whose first member may touch the first column may also not. Whether a row
    // away from the first column counts as apart from the one before it depends on the
    // lengths of the members on either side (a beam's reaches further), not only on the rows'
    // distance: where beams may stand, such rows take the fewer cuts of either.
    for (int touch = 0; touch < 2; ++touch) {
        change_[0][0][touch] = least(lines.ColumnChange(false), lines.ColumnChange(true));
        change_[0][1][touch] = lines.ColumnChange(true);
        for (int apart = 0; apart < 2; ++apart) {
            LayoutKey k = lines.RowChange(false, true);
            for (int t = 0; t <= touch; ++t)
                for (int a = t == 0 && beam_ >= 0 ? 0 : apart; a < 2; ++a) k = least(k, lines.RowChange(t != 0, a != 0));
            change_[1][apart][touch] = k;
        }
    }
    first_[0] = lines.FirstRow(true);
    first_[1] = least(lines.FirstRow(false), lines.FirstRow(true));
    // The neighbours' costs follow from the sizes, the beam and the grid alone: the thread
    // keeps the last ones worked out.
    struct Known {
        std::array<Real, 8> of{};
        std::array<Pairs, 3> pairs{};
        bool set = false;
    };
    thread_local Known known;
    const std::array<Real, 8> of = {z_[0].t,  z_[0].b,  z_[0].ts,
                                    z_[0].bs, beam_ >= 0 ? z_[beam_].b : 0.0, beam_ >= 0 ? z_[beam_].bs : 0.0,
                                    grid,       static_cast<Real>(beam_)};
    if (known.set && known.of == of) {
        pairs_ = known.pairs;
        return;
    }
    // Neighbours touching (a pitch apart) and apart, from the count of short lines.
    for (LineKind kind : {LineKind::Column, LineKind::FirstColumn, LineKind::Row}) {
        Pairs& lp = pairs_[static_cast<std::size_t>(kind)];
        auto line = [&](const std::vector<int>& kinds, bool apart) {
            std::vector<std::pair<Real, int>> along;
            Real at = 0.0;
            for (std::size_t i = 0; i < kinds.size(); ++i) {
                if (i > 0) at -= (z_[kinds[i - 1]].bs + z_[kinds[i]].bs) / 2 + (apart ? grid : 0.0);
                along.emplace_back(at, kinds[i]);
            }
            return lines.InsideCost(along, kind);
        };
        bool firstKind = true;
        for (int m : {0, beam_}) {
            if (m < 0) continue;
            LayoutKey like = least(line({m, m}, false), line({m, m}, true));
            LayoutKey again = like;
            for (bool apart : {false, true}) {
                const LayoutKey two = line({m, m}, apart), three = line({m, m, m}, apart);
                again = least(again, LayoutKey{0.0, three.Cuts - two.Cuts, three.Turns - two.Turns});
            }
            if (!firstKind) {
                like = least(like, lp.like);
                again = least(again, lp.likeAgain);
            }
            lp.like = like;
            lp.likeAgain = again;
            firstKind = false;
        }
        if (beam_ >= 0)
            lp.unlike = least(least(line({0, beam_}, false), line({0, beam_}, true)),
                              least(line({beam_, 0}, false), line({beam_, 0}, true)));
    }
    known = {of, pairs_, true};
}

LayoutKey LeastCounts::inside(LineKind kind, int ns, int nb) const
{
    const int n = ns + nb;
    if (n <= 1) return {0.0, 0, 0};
    // No order of the members has fewer like neighbours than the larger kind's excess less
    // one; each like neighbour costs at least as much as one of two kinds, every second one
    // at least likeAgain.
    const Pairs& lp = pairs_[static_cast<std::size_t>(kind)];
    const int like = std::max(0, std::max(ns, nb) - std::min(ns, nb) - 1);
    const int unlike = n - 1 - like;
    LayoutKey k{0.0, 0, 0};
    k.Cuts = unlike * lp.unlike.Cuts + (like + 1) / 2 * lp.like.Cuts + like / 2 * lp.likeAgain.Cuts;
    k.Turns = unlike * lp.unlike.Turns + (like + 1) / 2 * lp.like.Turns + like / 2 * lp.likeAgain.Turns;
    // More like neighbours than the fewest never cost less where a like one costs at least an
    // unlike one; otherwise nothing is claimed.
    if (lp.like.Cuts < lp.unlike.Cuts || lp.likeAgain.Cuts < lp.unlike.Cuts || lp.like.Turns < lp.unlike.Turns ||
        lp.likeAgain.Turns < lp.unlike.Turns)
        return {0.0, 0, 0};
    return k;
}

LayoutKey LeastCounts::Inside(const LinePlan& plan, LineKind kind) const
{
    // Areas of mixes compared exactly only where sizes are in 1/64 mm.
    if (!exact_) return {0.0, 0, 0};
    int ns = 0, nb = 0;
    for (int i = 0; i < plan.parts; ++i) {
        ns += plan.run[static_cast<std::size_t>(i)].ns;
        nb += plan.run[static_cast<std::size_t>(i)].nb;
    }
    if (beam_ < 0) return inside(kind, ns, nb);
    // Mixes of equal area differ by whole exchanges of squares for beams of equal area.
    const std::int64_t a0 = unitsS_, ab = unitsB_;
    // A kind that counts for nothing (a price of 0) exchanges for no whole number of the other:
    // nothing is claimed.
    if (a0 <= 0 || ab <= 0) return {0.0, 0, 0};
    const std::int64_t g = std::gcd(a0, ab);
    const std::int64_t ds = ab / g, db = a0 / g;
    LayoutKey best = inside(kind, ns, nb);
    for (int dir : {-1, 1}) {
        for (std::int64_t k = 1;; ++k) {
            const std::int64_t s2 = ns + dir * k * ds, b2 = nb - dir * k * db;
            if (s2 < 0 || b2 < 0) break;
            if ((s2 > 0) != (ns > 0) || (b2 > 0) != (nb > 0)) continue;
            const LayoutKey other = inside(kind, static_cast<int>(s2), static_cast<int>(b2));
            if (other.Cuts < best.Cuts || (other.Cuts == best.Cuts && other.Turns < best.Turns)) best = other;
        }
    }
    return best;
}

LineChanges LeastCounts::Changes(LineKind kind, bool anyTouch) const
{
    LineChanges changes;
    for (int apart = 0; apart < 2; ++apart)
        for (int touch = 0; touch < 2; ++touch)
            changes[static_cast<std::size_t>(apart)][static_cast<std::size_t>(touch)] =
                Change(kind, apart != 0, touch != 0 || anyTouch);
    return changes;
}

BoundSearch::BoundSearch(const LayoutRegion& region, const TZaishu& zaishu, const LayoutRules& rules,
                         LineReading reading)
    : lines_(region, zaishu, rules, reading),
      least_(lines_),
      squaresAnywhere_(reading == LineReading::WithinStepSquaresAnywhere)
{
    lines_.CreditLeast(&least_);
}

LineTable BoundSearch::FirstColumn(Real u)
{
    return lines_.Evaluate(u, LineKind::FirstColumn, std::numeric_limits<Real>::infinity());
}

StateKeys BoundSearch::Columns() { return ProgrammeOverColumns(lines_, least_.Changes(LineKind::Column), nullptr); }

StateKeys BoundSearch::Rotating()
{
    if (!lines_.Valid()) return {};
    RotatingSearch search(lines_, {least_.Changes(LineKind::Row), {least_.FirstRow(false), least_.FirstRow(true)}});
    RotatingSearch::Shared& sh = RotatingSearch::ThreadShared();
    search.Setup(sh, false);
    RotatingSearch::Found found;
    search.Exhaustive(sh, found);
    return found.best;
}

bool BoundSearch::RotatingMayReach(const LayoutKey& need, bool equalCounts, const CountedStates& counted)
{
    if (!lines_.Valid()) return false;
    // Only without a holder do the rows of one first column position bound those of every
    // position to its left.
    if (lines_.Holder() >= 0) return true;
    const auto reaches = [&](const LayoutKey& k) {
        return k.Valid() && (Precedes(k, need) || (equalCounts && !Precedes(need, k)));
    };
    // Of a first column's content and rows of these keys per state (the first row's change in
    // them), the best key in the counted states, the base added (none where nothing combines).
    const auto combinedKey = [&](const StateKeys& col, const StateKeys& rows) {
        LayoutKey m;
        for (int cs = 0; cs < States; ++cs) {
            if (!col[static_cast<std::size_t>(cs)].Valid()) continue;
            for (int rs = 0; rs < States; ++rs) {
                const LayoutKey& rk = rows[static_cast<std::size_t>(rs)];
                if (!rk.Valid() || ((cs & HasHolder) && (rs & HasHolder)) || !counted.Counts(cs | rs)) continue;
                const LayoutKey k = col[static_cast<std::size_t>(cs)] + rk + least_.Base();
                if (Precedes(k, m)) m = k;
            }
        }
        return m;
    };
    RotatingSearch search(lines_, {least_.Changes(LineKind::Row), {least_.FirstRow(false), least_.FirstRow(true)}});
    RotatingSearch::Shared& sh = RotatingSearch::ThreadShared();
    // The first columns are worked out as the question reaches them, from the right: once it
    // is settled the rest are not needed.
    search.Setup(sh, false, false);
    // Positions from the right, each passed over where its column with the rows of the last one
    // worked out (which hold as much as its own or more) falls short; the first that does not
    // settles it. A row that may touch the first column at one position may not at a position
    // further right, where the column has moved past the row's end: the rows' keys that bound
    // the positions to the left take every row as one that may touch.
    RotatingSearch::Rows st;
    StateKeys here{}, last{};
    bool haveLast = false, open = false;
    int worked = 0;
    auto keysOfRows = [&](const Programme& dp, bool anyTouch, StateKeys& out) {
        for (int rs = 0; rs < States; ++rs) {
            const int i = dp.bestAt[static_cast<std::size_t>(rs)];
            if (i < 0) {
                out[static_cast<std::size_t>(rs)] = LayoutKey{};
                continue;
            }
            const ProgrammeEntry& d = dp.at[static_cast<std::size_t>(i)][static_cast<std::size_t>(rs)];
            out[static_cast<std::size_t>(rs)] = dp.KeyAt(i, rs) + least_.FirstRow(d.firstTouch || anyTouch);
        }
    };
    const LineChanges anyTouch = least_.Changes(LineKind::Row, true), apart = least_.Changes(LineKind::Row);
    for (int ci = sh.nx - 1; ci >= 0 && !open; --ci) {
        const StateKeys col = search.ColumnKeys(sh, ci);
        if (!AnyKey(col)) continue;
        if (haveLast && !reaches(combinedKey(col, last))) continue;
        if (worked++ == CapEffort) {
            open = true;  // not settled with the effort allowed
            break;
        }
        // The keys taking every row as touching bound those that tell touching rows apart: the
        // latter are worked out only where the former reach.
        keysOfRows(search.RowsFor(sh, st, sh.x0 + ci * lines_.Grid(), anyTouch), true, last);
        haveLast = true;
        open = reaches(combinedKey(col, last));
        if (open) {
            thread_local Programme told;
            RunProgramme(lines_, st.keys, apart, told);
            keysOfRows(told, false, here);
            open = reaches(combinedKey(col, here));
        }
    }
    return open;
}

std::optional<LayoutRules> CoarseRules(const TZaishu& zaishu, const LayoutRules& rules, Real coarsest)
{
    std::vector<Real> lengths = {zaishu[0].ts, zaishu[0].bs, zaishu[0].ts - zaishu[0].t};
    if (rules.Yusen > 0) lengths.push_back(zaishu[rules.Yusen].bs);
    for (Real grid : {2.5, 1.25, 0.5}) {
        if (grid > coarsest) continue;
        bool whole = true;
        for (Real v : lengths) whole = whole && v / grid == std::floor(v / grid);
        if (!whole) continue;
        LayoutRules coarse = rules;
        coarse.Grid = grid;
        return coarse;
    }
    return std::nullopt;
}

LayoutKey ColumnsCap(const LayoutRegion& region, const TZaishu& zaishu, const LayoutRules& rules, bool needBeam,
                     Real coarsest)
{
    const LayoutKey none{std::numeric_limits<Real>::infinity(), 0, 0};
    const std::optional<LayoutRules> coarse = CoarseRules(zaishu, rules, coarsest);
    if (!coarse) return none;
    try {
        BoundSearch bound(region, zaishu, *coarse);
        if (!bound.BoundsEveryLayout()) return none;
        const CountedStates counted = CapStates(rules, needBeam);
        LayoutKey most;
        const StateKeys keys = bound.Columns();
        for (int st = 0; st < States; ++st)
            if (keys[static_cast<std::size_t>(st)].Valid() && counted.Counts(st) &&
                Precedes(keys[static_cast<std::size_t>(st)], most))
                most = keys[static_cast<std::size_t>(st)];
        if (!most.Valid()) return {};
        return most + bound.Base();
    } catch (const std::invalid_argument&) {
        return none;
    }
}

bool RotatingMayReach(const LayoutRegion& region, const TZaishu& zaishu, const LayoutRules& rules,
                      const LayoutKey& need, bool equalCounts, bool needBeam, Real coarsest)
{
    const std::optional<LayoutRules> coarse = CoarseRules(zaishu, rules, coarsest);
    if (!coarse) return true;
    try {
        BoundSearch bound(region, zaishu, *coarse);
        return bound.RotatingMayReach(need, equalCounts, CapStates(rules, needBeam));
    } catch (const std::invalid_argument&) {
        return true;
    }
}

bool BeamLayoutMayExist(const LayoutRegion& region, const TZaishu& zaishu, const LayoutRules& rules, Real coarsest)
{
    // Taking its squares from the lines that hold the beam leaves a layout holding the beam only
    // where a layout need hold no squares.
    if (!(rules.Yusen > 0 && rules.ClearOf && !rules.ClearOf->empty() && rules.ClearExempt == 0 &&
          rules.Shinmochi == 0 && (rules.Komi == 0 || rules.SquaresOptional)))
        return true;
    const std::optional<LayoutRules> coarse = CoarseRules(zaishu, rules, coarsest);
    if (!coarse) return true;
    try {
        BoundSearch bound(region, zaishu, *coarse, LineReading::WithinStepSquaresAnywhere);
        const CountedStates counted = CapStates(rules, true);
        if (rules.Mawashi) return bound.RotatingMayReach({0.0, 1 << 20, 1 << 20}, false, counted);
        const StateKeys keys = bound.Columns();
        for (int s = 0; s < States; ++s)
            if (keys[static_cast<std::size_t>(s)].Area > 0 && counted.Counts(s)) return true;
        return false;
    } catch (const std::invalid_argument&) {
        return true;
    }
}

Real LayoutBound(const LayoutRegion& region, const TZaishu& zaishu, const LayoutRules& rules, bool requirePriority)
{
    BoundSearch bound(region, zaishu, rules);
    const StateKeys keys = rules.Mawashi ? bound.Rotating() : bound.Columns();
    // The most of every state a layout may be in, not the state a search would choose: a state
    // of the bound may hold the priority beam where no layout on the grid does, and the layout
    // then found, without the beam, may hold more than any bound state with it.
    const CountedStates counted = CapStates(rules, requirePriority);
    Real most = 0.0;
    for (int s = 0; s < States; ++s)
        if (keys[static_cast<std::size_t>(s)].Valid() && counted.Counts(s))
            most = std::max(most, keys[static_cast<std::size_t>(s)].Area);
    return most;
}

}  // namespace lumbrevia
