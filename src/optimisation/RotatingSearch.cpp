#include "optimisation/RotatingSearch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>

#include "optimisation/BoundSearch.h"

namespace lumbrevia {

namespace {

// First column positions searched first, in order of what they could reach.
constexpr std::size_t PromisingFirst = 8;

// The most a first column's content with rows of these areas per state holds together (−1 for
// nothing); where counted is given, in its states alone.
Real combined(const StateKeys& col, const std::array<Real, States>& rowArea, const CountedStates* counted)
{
    Real m = -1.0;
    for (int cs = 0; cs < States; ++cs) {
        if (!col[static_cast<std::size_t>(cs)].Valid()) continue;
        for (int rs = 0; rs < States; ++rs)
            if (rowArea[static_cast<std::size_t>(rs)] >= 0 && !((cs & HasHolder) && (rs & HasHolder)) &&
                (!counted || counted->Counts(cs | rs)))
                m = std::max(m, col[static_cast<std::size_t>(cs)].Area + rowArea[static_cast<std::size_t>(rs)]);
    }
    return m;
}

}  // namespace

RotatingSearch::Shared& RotatingSearch::ThreadShared()
{
    thread_local Shared sh;
    return sh;
}

void RotatingSearch::Setup(Shared& sh, bool mayCap, bool columns)
{
    sh.x0 = FloorGrid(lines_.Region().MinX(), lines_.Grid());
    sh.nx = static_cast<int>((lines_.Region().MaxX() - sh.x0) / lines_.Grid()) + 1;
    sh.y0 = FloorGrid(lines_.Region().MinY(), lines_.Grid());
    sh.ny = static_cast<int>((lines_.Region().MaxY() - sh.y0) / lines_.Grid()) + 1;
    // The rows' bands are the same for every first column: asked for once.
    sh.rowBands.resize(static_cast<std::size_t>(sh.ny));
    sh.stretches.resize(static_cast<std::size_t>(sh.ny));
    for (int k = 0; k < sh.ny; ++k) {
        const auto [a0, a1] = lines_.BandAt(sh.y0 + k * lines_.Grid());
        lines_.Region().RowInto(a0, a1, sh.rowBands[static_cast<std::size_t>(k)]);
        lines_.StretchesOf(sh.y0 + k * lines_.Grid(), sh.rowBands[static_cast<std::size_t>(k)], sh.stretches[static_cast<std::size_t>(k)]);
    }
    sh.colKeys.clear();
    sh.candidates.clear();
    // Without a holder every first column position with a plan is a candidate, its column's
    // keys known beforehand; with one (and for the bound's exhaustive pass) the columns are
    // worked out as the positions are taken.
    if (lines_.Holder() >= 0 || !columns) return;
    sh.colKeys.resize(static_cast<std::size_t>(sh.nx));
    sh.capped = mayCap && columnCaps(sh);
    if (sh.capped) sh.colDone.assign(static_cast<std::size_t>(sh.nx), 0);
    for (int ci = 0; ci < sh.nx; ++ci) {
        if (!sh.capped) sh.colKeys[static_cast<std::size_t>(ci)] = ColumnKeys(sh, ci);
        if (AnyKey(ColumnCap(sh, ci))) sh.candidates.push_back(ci);
    }
}

bool RotatingSearch::columnCaps(Shared& sh)
{
    const std::optional<LayoutRules> coarse = CoarseRules(lines_.Zaishu(), lines_.Rules());
    if (!coarse) return false;
    std::vector<StateKeys> at;
    Real xc = 0.0, gc = coarse->Grid;
    try {
        BoundSearch cap(lines_.Region(), lines_.Zaishu(), *coarse);
        xc = FloorGrid(lines_.Region().MinX(), gc);
        const int nc = static_cast<int>((lines_.Region().MaxX() - xc) / gc) + 1;
        at.resize(static_cast<std::size_t>(nc));
        for (int k = 0; k < nc; ++k)
            at[static_cast<std::size_t>(k)] =
                KeysOf(cap.FirstColumn(xc + k * gc)).key;
    } catch (const std::invalid_argument&) {
        return false;
    }
    // A coarse column covers the positions of its step: a position takes the most of the
    // steps it may fall in, one to either side for the rounding of its step's number.
    const int nc = static_cast<int>(at.size());
    sh.capKeys.assign(static_cast<std::size_t>(sh.nx), {});
    for (int ci = 0; ci < sh.nx; ++ci) {
        const int k = static_cast<int>(std::floor((sh.x0 + ci * lines_.Grid() - xc) / gc));
        StateKeys& capKey = sh.capKeys[static_cast<std::size_t>(ci)];
        for (int d = k - 1; d <= k + 1; ++d) {
            if (d < 0 || d >= nc) continue;
            for (std::size_t st = 0; st < States; ++st) {
                const LayoutKey& a = at[static_cast<std::size_t>(d)][st];
                if (a.Valid() && (!capKey[st].Valid() || a.Area > capKey[st].Area)) capKey[st] = {a.Area, 0, 0};
            }
        }
    }
    return true;
}

const StateKeys& RotatingSearch::ColumnAt(Shared& sh, int ci)
{
    const auto i = static_cast<std::size_t>(ci);
    if (sh.capped && !sh.colDone[i]) {
        sh.colKeys[i] = ColumnKeys(sh, ci);
        sh.colDone[i] = 1;
    }
    return sh.colKeys[i];
}

const StateKeys& RotatingSearch::ColumnCap(const Shared& sh, int ci) const
{
    const auto i = static_cast<std::size_t>(ci);
    return sh.capped && !sh.colDone[i] ? sh.capKeys[i] : sh.colKeys[i];
}

StateKeys RotatingSearch::ColumnKeys(const Shared& sh, int ci)
{
    return KeysOf(lines_.Evaluate(sh.x0 + ci * lines_.Grid(), LineKind::FirstColumn, std::numeric_limits<Real>::infinity())).key;
}

// A row is worked out again only when its print changes (the keys and the touch of the first
// column are all the programme reads of it), and the programme runs again from the lowest row
// that changed. Rows of equal prints have equal keys: the keys of each print met are kept, and
// a row whose print is known takes them without being worked out (its plans are then not kept:
// the rows of the layout chosen are worked out again for their members). The programme's
// answer lives until the next call on the thread.
const Programme& RotatingSearch::RowsFor(const Shared& sh, Rows& st, Real c, const LineChanges& changes)
{
    const int ny = sh.ny;
    if (!st.known) {
        st.prints.assign(static_cast<std::size_t>(ny), {});
        st.signs.assign(static_cast<std::size_t>(ny), LineEvaluator::NoSign);
        st.keys.resize(static_cast<std::size_t>(ny));
    }
    const Real limit = c - lines_.Width() / 2 - lines_.Kerf();
    int from = st.known ? ny : 0;
    for (int k = 0; k < ny; ++k) {
        const Real u = sh.y0 + k * lines_.Grid();
        const std::vector<Interval>& band = sh.rowBands[static_cast<std::size_t>(k)];
        const RowStretches& stretch = sh.stretches[static_cast<std::size_t>(k)];
        // A row whose print reads the new limit as it read the last one keeps its print.
        std::uint64_t& sign = st.signs[static_cast<std::size_t>(k)];
        const std::uint64_t signNow = stretch.known ? lines_.RowPrintSign(stretch, limit) : LineEvaluator::NoSign;
        if (st.known && lines_.PrintsTell() && signNow != LineEvaluator::NoSign && signNow == sign) continue;
        sign = signNow;
        LinePrint print = stretch.known ? lines_.RowPrintAt(stretch, limit) : lines_.PrintOf(u, LineKind::Row, limit, band);
        lines_.NumberPrint(print);
        LinePrint& known = st.prints[static_cast<std::size_t>(k)];
        if (st.known && lines_.PrintsTell() && LineEvaluator::SamePrint(print, known)) continue;
        known = print;
        from = std::min(from, k);
        LineKeys& keys = st.keys[static_cast<std::size_t>(k)];
        const bool numbered = lines_.PrintsTell() && print.numbered;
        if (numbered) {
            const auto found = st.byPrint.find(print.number);
            if (found != st.byPrint.end()) {
                keys = found->second;
                continue;
            }
        }
        lines_.Evaluate(u, LineKind::Row, limit, st.row, &band);
        keys = KeysOf(st.row, lines_.Packed());
        if (numbered) st.byPrint.emplace(print.number, keys);
    }
    st.known = true;
    Programme& dp = ThreadProgramme();
    RunProgramme(lines_, st.keys, changes, dp, from);
    return dp;
}

// The rows of one first column position against the best so far. leftmostWins: of equal
// layouts the one at the smaller position replaces the one kept (positions come in any order);
// otherwise the earlier one stays (positions come from the left).
void RotatingSearch::evaluate(const Shared& sh, Rows& st, int ci, const StateKeys& colKeys,
                              std::array<Real, States>* rowArea, bool leftmostWins, Found& found)
{
    const Real c = sh.x0 + ci * lines_.Grid();
    const Programme& dp = RowsFor(sh, st, c, costs_.RowChanges);
    if (rowArea) {
        for (int rs = 0; rs < States; ++rs) {
            const int i = dp.bestAt[static_cast<std::size_t>(rs)];
            (*rowArea)[static_cast<std::size_t>(rs)] =
                i < 0 ? -1.0 : dp.KeyAt(i, rs).Area;
        }
    }
    StateKeys here{};
    std::array<Choice, States> hereChoice{};
    for (int cs = 0; cs < States; ++cs) {
        const LayoutKey& ck = colKeys[static_cast<std::size_t>(cs)];
        if (!ck.Valid()) continue;
        for (int rs = 0; rs < States; ++rs) {
            if ((cs & HasHolder) && (rs & HasHolder)) continue;
            const int i = dp.bestAt[static_cast<std::size_t>(rs)];
            if (i < 0) continue;
            const ProgrammeEntry& d = dp.at[static_cast<std::size_t>(i)][static_cast<std::size_t>(rs)];
            const LayoutKey k = ck + dp.KeyAt(i, rs) + costs_.FirstRow[d.firstTouch ? 1 : 0];
            const int s = cs | rs;
            if (Precedes(k, here[static_cast<std::size_t>(s)])) {
                here[static_cast<std::size_t>(s)] = k;
                hereChoice[static_cast<std::size_t>(s)] = {ci, cs, rs};
            }
        }
    }
    for (int s = 0; s < States; ++s) {
        const LayoutKey& k = here[static_cast<std::size_t>(s)];
        if (!k.Valid()) continue;
        LayoutKey& b = found.best[static_cast<std::size_t>(s)];
        Choice& ch = found.choice[static_cast<std::size_t>(s)];
        const bool take = leftmostWins ? Precedes(k, b) || (!Precedes(b, k) && ci < ch.c) : Precedes(k, b);
        if (take) {
            b = k;
            ch = hereChoice[static_cast<std::size_t>(s)];
        }
    }
}

// Without a holder the rows' best area in each state can only grow as the first column moves
// right (every row gets the same room or more): the rows of a position bound those of every
// position to its left. So the positions are taken in order of what their column with the rows
// of the rightmost position could reach, and a position whose column, with the rows of the
// nearest position to its right already searched, cannot reach the best area of any state is
// passed over: it can neither beat nor equal a layout found. Of equal layouts the leftmost
// position wins.
void RotatingSearch::SearchPositions(Shared& sh, Found& found, Real* reach, Real atLeast,
                                     const CountedStates& counted)
{
    Rows st;
    std::map<int, std::array<Real, States>> searched;  // position -> the rows' best area per state
    // Asked of the column's cap first, then (where the cap leaves it open) of its keys.
    auto mayReach = [&](const std::array<Real, States>& rowArea, const StateKeys& col) {
        for (int cs = 0; cs < States; ++cs) {
            const LayoutKey& p = col[static_cast<std::size_t>(cs)];
            if (!p.Valid()) continue;
            for (int rs = 0; rs < States; ++rs) {
                if (rowArea[static_cast<std::size_t>(rs)] < 0 || ((cs & HasHolder) && (rs & HasHolder))) continue;
                const LayoutKey& b = found.best[static_cast<std::size_t>(cs | rs)];
                const Real need = b.Valid() ? std::max(b.Area, atLeast) : atLeast;
                if (p.Area + rowArea[static_cast<std::size_t>(rs)] >= need) return true;
            }
        }
        return false;
    };
    auto worthSearching = [&](int ci) {
        const auto right = searched.lower_bound(ci);
        if (right == searched.end()) return true;
        const std::array<Real, States>& rowArea = right->second;
        return mayReach(rowArea, ColumnCap(sh, ci)) && mayReach(rowArea, ColumnAt(sh, ci));
    };
    auto search = [&](int ci) {
        std::array<Real, States> rowArea{};
        evaluate(sh, st, ci, ColumnAt(sh, ci), &rowArea, true, found);
        searched.emplace(ci, rowArea);
    };
    if (sh.candidates.empty()) return;
    const auto begin = sh.candidates.begin(), end = sh.candidates.end();
    const int rightmost = sh.candidates.back();
    search(rightmost);
    const std::array<Real, States> top = searched.begin()->second;
    if (reach) {
        Real most = -1.0;
        for (auto ci = begin; ci != end; ++ci)
            most = std::max(most, combined(ColumnAt(sh, *ci), top, &counted));
        *reach = most;
        return;
    }
    std::vector<std::pair<Real, int>> order;
    for (auto ci = begin; ci != end; ++ci)
        if (*ci != rightmost) order.emplace_back(combined(ColumnCap(sh, *ci), top, nullptr), *ci);
    // The most promising first, and of those the rightmost, whose rows bound the most (only the
    // first few are read).
    const auto promising = order.begin() + static_cast<std::ptrdiff_t>(std::min(order.size(), PromisingFirst));
    std::partial_sort(order.begin(), promising, order.end(), [](const auto& a, const auto& b) {
        return a.first > b.first || (a.first == b.first && a.second > b.second);
    });
    // A few of the most promising first, for a best that passes most positions over; then every
    // position from the right, each bounded by the rows of the nearest position searched to its
    // right.
    std::size_t tried = 0;
    for (const auto& o : order) {
        if (tried++ == PromisingFirst) break;
        if (worthSearching(o.second)) search(o.second);
    }
    for (auto ci = end; ci != begin;) {
        --ci;
        if (!searched.count(*ci) && worthSearching(*ci)) search(*ci);
    }
}

// Only the state the caller will choose is rebuilt: the programme is run for its column, and
// only the rows its layout takes are worked out again, for the members their plans place.
void RotatingSearch::Members(const Shared& sh, const Found& found, std::array<std::vector<TBuzai>, States>& members)
{
    const int chosen = ChooseState(found.best, lines_.Rules(), false);
    if (chosen < 0) return;
    const Choice& ch = found.choice[static_cast<std::size_t>(chosen)];
    if (ch.c < 0) return;
    const Real c = sh.x0 + ch.c * lines_.Grid();
    const LineTable col = lines_.Evaluate(c, LineKind::FirstColumn, std::numeric_limits<Real>::infinity());
    auto& out = members[static_cast<std::size_t>(chosen)];
    for (const auto& a : lines_.MembersOf(col[static_cast<std::size_t>(ch.cs)])) out.push_back({a.second, 0, c, a.first});
    Rows st;
    const Programme& dp = RowsFor(sh, st, c, costs_.RowChanges);
    std::vector<TBuzai> rowMembers;
    RebuildMembers(lines_, dp, dp.bestAt[static_cast<std::size_t>(ch.rs)], ch.rs, sh.y0, LineKind::Row, c - lines_.Width() / 2 - lines_.Kerf(),
            &sh.rowBands, rowMembers);
    out.insert(out.end(), rowMembers.begin(), rowMembers.end());
}

void RotatingSearch::Exhaustive(Shared& sh, Found& found)
{
    Rows st;
    for (int ci = 0; ci < sh.nx; ++ci) {
        const StateKeys colKeys = ColumnKeys(sh, ci);
        if (AnyKey(colKeys)) evaluate(sh, st, ci, colKeys, nullptr, false, found);
    }
}

}  // namespace lumbrevia
