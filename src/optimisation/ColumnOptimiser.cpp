#include "optimisation/ColumnOptimiser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <numeric>
#include <unordered_map>
#include <memory>
#include <new>
#include <stdexcept>

#include "core/Arith.h"

namespace lumbrevia {

namespace {

// What a line (column or row) or a whole layout holds: squares, the priority flat beam, the
// member that holds the pith.
constexpr int HasSquare = 1;
constexpr int HasBeam = 2;
constexpr int HasHolder = 4;
constexpr int States = 8;

// Layouts compare by sawn area, then by fewer saw cuts, then by fewer log turns.
struct Key {
    Real area = -1.0;  // below 0: no layout
    int cuts = 0;
    int turns = 0;
    bool valid() const { return area >= 0; }
};

bool better(const Key& a, const Key& b)
{
    if (!b.valid()) return a.valid();
    if (!a.valid()) return false;
    if (a.area != b.area) return a.area > b.area;
    if (a.cuts != b.cuts) return a.cuts < b.cuts;
    return a.turns < b.turns;
}

Key operator+(const Key& a, const Key& b) { return {a.area + b.area, a.cuts + b.cuts, a.turns + b.turns}; }

// A run of members packed one kerf apart along a line: nb priority beams and ns squares.
struct Run {
    int nb = 0;
    int ns = 0;
    int count() const { return nb + ns; }
};

struct RunEntry {
    Real area = -1.0;
    Run run;
};

// A stretch of a line that one run fills; align: +1 packed against its high end, −1 against
// its low end, 0 centred. block > 0: the stretch holds exactly that many members of the kind
// that may stand across the piths (a block of them packed from lo), and nothing else.
struct Part {
    Real lo = 0.0;
    Real hi = 0.0;
    int align = 0;
    int block = 0;
};

enum class LineKind { Column, FirstColumn, Row };

// The best content of one line in one state.
struct LinePlan {
    Key key;
    int holderKind = -1;
    Real holderAt = 0.0;
    int holderAfterPart = -1;  // the holder stands after this many parts (from the high end)
    int parts = 0;
    std::array<Part, 6> part{};
    std::array<Run, 6> run{};
    bool touchesLimit = false;  // a row whose first member is packed against the first column
    int members = 0;
};

using LineTable = std::array<LinePlan, States>;

// All the programme over lines reads of a line: its plans' keys, and whether each plan's first
// member touches the limit; kept apart from the plans, so that the programme walks a small
// array.
struct LineKeys {
    // The keys as they are, or packed (see pack) where the programme packs them: a reader
    // reads the one written.
    union {
        std::array<Key, States> key;
        std::array<std::int64_t, States> packed;
    };
    std::array<bool, States> touches{};
    bool any = false;  // a plan in some state
    LineKeys() : key() {}
    explicit LineKeys(bool isPacked)
    {
        if (isPacked) new (&packed) std::array<std::int64_t, States>();
        else new (&key) std::array<Key, States>();
    }
};

// A key in one integer, for a programme whose areas are whole multiples of 1/4096 mm² (sizes
// in 1/64 mm) and whose counts stay below 512: area · 4096 · 2²⁰ − cuts · 2¹⁰ − turns. Sums
// of packed keys are the packed sums, and of two the greater is the better key: its area is
// greater, or equal with fewer cuts, or equal cuts and fewer turns (what cuts and turns add
// or take away stays below the next step of area, and turns below the next cut).
constexpr std::int64_t NoPacked = std::numeric_limits<std::int64_t>::min();
constexpr int PackedCounts = 512;

std::int64_t pack(const Key& k)
{
    if (!k.valid()) return NoPacked;
    return static_cast<std::int64_t>(k.area * 4096.0) * (std::int64_t{1} << 20) - std::int64_t{k.cuts} * 1024 -
           k.turns;
}

Key unpack(std::int64_t v)
{
    if (v == NoPacked) return Key{};
    const std::int64_t step = std::int64_t{1} << 20;
    const std::int64_t units = v >= 0 ? (v + step - 1) / step : -((-v) / step);
    const std::int64_t rest = units * step - v;
    return {static_cast<Real>(units) / 4096.0, static_cast<int>(rest / 1024), static_cast<int>(rest % 1024)};
}

LineKeys keysOf(const LineTable& table, bool packed = false)
{
    LineKeys k(packed);
    for (std::size_t s = 0; s < States; ++s) {
        if (packed) k.packed[s] = pack(table[s].key);
        else k.key[s] = table[s].key;
        k.touches[s] = table[s].touchesLimit;
        k.any = k.any || table[s].key.valid();
    }
    return k;
}

// Rotating search: first column positions searched first, in order of what they could reach.
constexpr std::size_t PromisingFirst = 8;
// The coarse bound's question works out the rows of at most this many first column positions.
constexpr int CapEffort = 8;

Real floorGrid(Real v, Real g) { return std::floor(v / g) * g; }

bool anyPlan(const std::array<Key, States>& keys)
{
    return std::any_of(keys.begin(), keys.end(), [](const Key& k) { return k.valid(); });
}
Real ceilGrid(Real v, Real g) { return std::ceil(v / g) * g; }

int requiredState(const LayoutRules& r);
SawCounts countOf(const TZaishu& z, const std::vector<TBuzai>& members, int mawashi);
std::optional<LayoutRules> coarseRules(const TZaishu& zaishu, const LayoutRules& rules, Real coarsest = 2.5);
int chooseState(const std::array<Key, States>& keys, const LayoutRules& r, bool requireBeam);

class Optimiser {
public:
    Optimiser(const LayoutRegion& region, const TZaishu& zaishu, const LayoutRules& rules, bool bound)
        : region_(region), z_(zaishu), r_(rules), bound_(bound)
    {
        g_ = rules.Grid;
        beam_ = rules.Yusen > 0 ? rules.Yusen : -1;
        squares_ = rules.Yusen == 0 || rules.Komi == 1;
        holder_ = rules.Shinmochi == 1 ? 0 : rules.Shinmochi == 2 ? rules.Yusen : -1;
        if (rules.ClearOf && rules.Shinmochi == 0 && rules.ClearExempt >= 0 &&
            ((rules.ClearExempt == 0 && (rules.Yusen == 0 || rules.Komi == 1)) ||
             (rules.ClearExempt > 0 && rules.ClearExempt == rules.Yusen)))
            crossKind_ = rules.ClearExempt;
        if (rules.ClearOf) {
            clearByX_ = clearByY_ = *rules.ClearOf;
            std::sort(clearByX_.begin(), clearByX_.end(), [](const TAxis& a, const TAxis& b) { return a.x < b.x; });
            std::sort(clearByY_.begin(), clearByY_.end(), [](const TAxis& a, const TAxis& b) { return a.y < b.y; });
        }
        valid_ = !(rules.Shinmochi == 1 && !squares_) && !(rules.Shinmochi == 2 && beam_ < 0);
        const TZaishuItem& s = zaishu[0];
        t_ = s.t;
        ts_ = s.ts;
        kerf_ = s.ts - s.t;
        for (int k : {0, beam_}) {
            if (k < 0) continue;
            const TZaishuItem& m = zaishu[k];
            if (m.t != t_ || m.ts != ts_ || m.bs - m.b != kerf_)
                throw std::invalid_argument("column layouts need kinds of one width, pitch and kerf");
        }
        const Real steps = ts_ / g_;
        if (steps != std::floor(steps)) throw std::invalid_argument("the pitch must be a whole number of grid steps");
        pitchSteps_ = static_cast<int>(steps);
        states_ = holder_ >= 0 ? States : HasHolder;
        auto sixtyFourths = [](Real v) { return v * 64 == std::floor(v * 64) && std::fabs(v) < 65536; };
        exact_ = sixtyFourths(t_) && sixtyFourths(ts_) && sixtyFourths(kerf_) && sixtyFourths(g_);
        for (int k : {0, beam_})
            if (k >= 0) exact_ = exact_ && sixtyFourths(zaishu[k].b) && sixtyFourths(zaishu[k].bs);
        buildRunTable();
        buildTransitions();
        if (bound_) buildLeast();
        // A layout holds at most as many members as the region's box holds of the smallest,
        // and each adds at most 8 cuts and 3 turns to the 4 and 3 of the first.
        const Real box = (region_.MaxX() - region_.MinX()) * (region_.MaxY() - region_.MinY());
        const Real most = std::floor(box / (t_ * z_[0].b)) + 1;
        packed_ = exact_ && 4 + 8 * most < PackedCounts && 3 + 3 * most < PackedCounts &&
                  box < Real{1 << 30};
    }

    // The result: per whole-layout state the best key, and a way to rebuild its members.
    std::array<Key, States> ordinary(std::array<std::vector<TBuzai>, States>* members);
    // reach: where set, only the most any first column position could reach with the rows of
    // the rightmost one is worked out (−1 without a position; +∞ where a holder leaves no
    // such bound), and nothing else. members: filled only in the state chooseState picks.
    std::array<Key, States> rotating(std::array<std::vector<TBuzai>, States>* members, Real* reach = nullptr);
    bool valid() const { return valid_; }
    void findFrom(Real area) { atLeast_ = area; }
    // The bound's question: may a layout come before need (or equal it, where equalCounts)?
    void reachFor(const Key& need, bool equalCounts)
    {
        need_ = need;
        equalCounts_ = equalCounts;
    }
    bool reaches(const Key& k) const { return k.valid() && (better(k, need_) || (equalCounts_ && !better(need_, k))); }
    // What the count of a whole layout adds to the sum of its lines and changes: its first
    // member (the bound's).
    const Key& base() const { return base_; }
    // Of a first column's content and rows of these keys per state (the first row's change
    // in them), the best key in the states caps count, the base added (none where nothing
    // combines).
    Key combinedKey(const std::array<Key, States>& col, const std::array<Key, States>& rows) const
    {
        Key m;
        for (int cs = 0; cs < States; ++cs) {
            if (!col[static_cast<std::size_t>(cs)].valid()) continue;
            for (int rs = 0; rs < States; ++rs) {
                const Key& rk = rows[static_cast<std::size_t>(rs)];
                if (!rk.valid() || ((cs & HasHolder) && (rs & HasHolder)) || !counts(cs | rs)) continue;
                const Key k = col[static_cast<std::size_t>(cs)] + rk + base_;
                if (better(k, m)) m = k;
            }
        }
        return m;
    }
    // Caps count only the states a layout of the run may be chosen in: those with what the
    // rules require, and with the priority beam where the run needs one.
    void capStates(bool needBeam) { capNeed_ = requiredState(r_) | (needBeam && r_.Yusen > 0 ? HasBeam : 0); }
    bool counts(int state) const { return (state & capNeed_) == capNeed_; }
    // The most a first column's content with rows of these areas per state holds together
    // (−1 for nothing); countedOnly: in the states caps count alone.
    Real combined(const std::array<Key, States>& col, const std::array<Real, States>& rowArea, bool countedOnly) const
    {
        Real m = -1.0;
        for (int cs = 0; cs < States; ++cs) {
            if (!col[static_cast<std::size_t>(cs)].valid()) continue;
            for (int rs = 0; rs < States; ++rs)
                if (rowArea[static_cast<std::size_t>(rs)] >= 0 && !((cs & HasHolder) && (rs & HasHolder)) &&
                    (!countedOnly || counts(cs | rs)))
                    m = std::max(m, col[static_cast<std::size_t>(cs)].area + rowArea[static_cast<std::size_t>(rs)]);
        }
        return m;
    }
    // The bound credits no member across the piths: it bounds every layout only where none
    // may stand there.
    bool boundsEveryLayout() const { return crossKind_ < 0; }

private:
    struct DpEntry {
        // The key, packed where the optimiser packs them (packed_): an optimiser reads only
        // the one it writes.
        union {
            Key key;
            std::int64_t packed;
        };
        int next = -1;
        std::int8_t lineState = -1;
        std::int8_t nextState = -1;
        bool firstTouch = false;
        DpEntry() : key() {}
    };
    Key keyOf(const DpEntry& e) const { return packed_ ? unpack(e.packed) : e.key; }
    struct Dp {
        std::vector<std::array<DpEntry, States>> at;
        std::vector<std::array<int, States>> prefix;  // index of the best entry at or below
        std::array<int, States> bestAt{};              // index of the best entry overall
    };
    template <class Keys>
    void runDpWith(const std::vector<LineKeys>& lines, LineKind kind, Dp& dp, int from);

    void buildRunTable();
    void buildTransitions();
    void buildLeast();
    const std::array<RunEntry, 4>& runsFor(Real length) const;
    // The best plans of one line, written over table (only the keys of its old plans are
    // cleared: no field of a plan without a valid key is ever read). band: the region's answer
    // for the line's band (bandAt(u)), when the caller has it.
    void evalLine(Real u, LineKind kind, Real limit, LineTable& table, const std::vector<Interval>* band = nullptr);
    // The band a line's members cover, across it; for the bound the part of it that every
    // position within one grid step covers.
    std::pair<Real, Real> bandAt(Real u) const { return {(bound_ ? u + g_ : u) - t_ / 2, u + t_ / 2}; }
    LineTable evalLine(Real u, LineKind kind, Real limit)
    {
        LineTable table{};
        evalLine(u, kind, limit, table);
        return table;
    }
    const std::vector<Interval>& pithZones(Real a0, Real a1, bool row) const;
    void cutInto(const Interval& s, const std::vector<Interval>& zones, int align, std::vector<Part>& out) const;
    const std::vector<Part>& clearOfPiths(const std::vector<Interval>& clipped, Real a0, Real a1, int align,
                                          std::vector<Part>& parts) const;
    void crossPiths(const std::vector<Interval>& clipped, Real a0, Real a1, int align, LineTable& table);
    // The stretches from the high end, cut where a member's rectangle enlarged by the margin
    // would hold the one pith point (the rule without ClearOf).
    void pithCut(const std::vector<Interval>& clipped, Real a0, Real a1, int align, std::vector<Part>& parts) const;
    void combineParts(const std::vector<Part>& parts, int holderAfter, Real holderAt, LineTable& table);
    std::vector<std::pair<Real, int>> lineMembers(const LinePlan& plan) const;
    void lineMembersInto(const LinePlan& plan, std::vector<std::pair<Real, int>>& out) const;
    Key internalCost(const std::vector<std::pair<Real, int>>& along, LineKind kind);
    // The stretches of a line's band clipped to the limit, on the grid (the bound keeps them
    // whole), those long enough to hold a member; a stretch that begins less than a kerf above
    // the one below it gives way, so that members on both sides keep the kerf.
    void clipBand(const std::vector<Interval>& band, Real limit, std::vector<Interval>& clipped) const;
    // A line's parts when neither a holder nor a member across the piths can stand in it, from
    // the high end; false when one can (the parts then do not tell the line's plans).
    bool plainParts(Real u, LineKind kind, const std::vector<Interval>& clipped, std::vector<Part>& parts);
    // What a row's plans are made of in the programme's eyes: its parts' runs, in order, and
    // whether the first part reaches the limit. Rows with the same print have the same keys and
    // the same touch of the first column; their members only stand elsewhere.
    struct RowPrint {
        bool plain = false;  // false: the row has no print and is always worked out
        int parts = 0;
        bool top = false;
        std::array<const std::array<RunEntry, 4>*, 6> runs{};
        // The print in one number, lines of equal numbers having equal prints (numberPrint);
        // none where there is no print, or too many kinds of run to number.
        bool numbered = false;
        std::uint64_t number = 0;
    };
    // A line's print from its band under the limit (a column's first member touches nothing).
    RowPrint linePrint(Real u, LineKind kind, Real limit, const std::vector<Interval>& band);
    // Lines of one print have the same keys where positions add up exactly (sizes in 1/64 mm:
    // a run's members then stand exactly a pitch apart wherever it stands), and in the bound,
    // whose keys follow from the runs (their areas and the fewest counts of the mixes they
    // hold) and whose rows may touch the limit where the print's highest part reaches it.
    bool printsTell() const { return exact_ || bound_; }
    static bool samePrint(const RowPrint& a, const RowPrint& b);
    void numberPrint(RowPrint& p) const;
    // A row's stretches without a limit, the piths' zones cut out, from the high end: under a
    // limit its stretches are these clipped to the limit (those still long enough to hold a
    // member), so its print follows without the band being cut again (rowPrintAt).
    struct RowStretches {
        bool known = false;     // false: the print is worked out from the band (linePrint)
        bool crossing = false;  // a member across the piths may stand in it: no print
        Real lowest = 0.0;      // the low end of its lowest stretch before the zones are cut out
        bool none = true;       // no stretch at all
        std::vector<Part> pieces;
        std::vector<char> closeFrom;  // [k]: two neighbours of pieces k.. lie a kerf apart or less
    };
    void rowStretches(Real u, const std::vector<Interval>& band, RowStretches& out);
    RowPrint rowPrintAt(const RowStretches& s, Real limit) const;
    // The programme over lines, written into dp (its room kept from one call to the next);
    // from: the first line whose table changed since the last run over the same lines (the
    // entries below it are kept).
    void runDp(const std::vector<LineKeys>& lines, LineKind kind, Dp& dp, int from = 0);
    // The members of the layout the programme keeps at line i in state s, its lines worked out
    // again (under limit, from bands where given) for the plans chosen.
    void rebuild(const Dp& dp, int i, int s, Real u0, LineKind kind, Real limit,
                 const std::vector<std::vector<Interval>>* bands, std::vector<TBuzai>& out);

    const LayoutRegion& region_;
    const TZaishu& z_;
    LayoutRules r_;
    bool bound_;
    // Rotating search: layouts of less area need not be found (see OptimiseLayout).
    Real atLeast_ = -1.0;
    Key need_;
    bool equalCounts_ = false;
    // The bound's programme over rows taking every row's first member as one that may touch
    // the first column: its keys then only grow as the first column moves right.
    bool anyTouch_ = false;
    Key base_{0.0, 0, 0};
    int capNeed_ = 0;
    bool valid_ = true;
    Real g_ = 0.25, t_ = 0, ts_ = 0, kerf_ = 0;
    int beam_ = -1;
    bool squares_ = false;
    int holder_ = -1;
    int crossKind_ = -1;  // a kind exempt from ClearOf, placed across the cut-out stretches
    std::vector<TAxis> clearByX_, clearByY_;  // the points of ClearOf in order of x, of y
    // The zones of the points last asked for, per direction (columns, rows).
    struct ZoneCache {
        bool asked = false;
        Real a0 = 0.0, a1 = 0.0;  // the band last asked for: the same band, the same zones
        std::ptrdiff_t first = -1, last = -1;
        std::vector<Interval> cut, zones;
    };
    mutable std::array<ZoneCache, 2> zoneCache_;
    // Working room of evalLine, which never runs inside itself.
    std::vector<Interval> bandScratch_, clippedScratch_;
    std::vector<Part> partsScratch_;
    std::vector<std::pair<Real, int>> alongScratch_;
    std::vector<std::int64_t> signatureScratch_;
    // The programme's room, kept by the thread from one search to the next (ordinary and
    // rotating searches never run inside each other).
    static Dp& threadDp()
    {
        thread_local Dp dp;
        return dp;
    }
    static std::vector<LineKeys>& threadKeys()
    {
        thread_local std::vector<LineKeys> keys;
        return keys;
    }
    struct Acc {
        Real area = -1.0;
        int members = 0;
        std::array<Run, 6> run{};
    };
    std::array<Acc, 4> accRounds_[2];
    int pitchSteps_ = 0;
    int states_ = States;  // the states a line can be in: without a holder, no HasHolder
    std::vector<std::array<RunEntry, 4>> runTable_;
    // Of each entry of the run table, the number of its kind: neighbours with the same runs in
    // every state share one (the entries only grow with the length).
    std::vector<int> runClass_;
    std::map<std::vector<std::int64_t>, Key> costCache_;  // by the kind of line, then the signature
    // Sizes, kerf and grid in 1/64 mm: sums and differences of positions are then exact, so a
    // run's members are exactly a pitch apart wherever the run stands.
    bool exact_ = false;
    // The programme packs its keys (see pack): sizes in 1/64 mm, and no layout can count
    // PackedCounts cuts or turns.
    bool packed_ = false;
    // The cuts inside a line by its kind and the runs of its parts (quickKey), for lines whose
    // members are placed by runs alone.
    std::unordered_map<std::uint64_t, Key> quickCost_;
    bool quickKey(const LinePlan& plan, LineKind kind, std::uint64_t& key) const;
    // Changes of line from the count of two squares: [touching][first row member touches the
    // first column].
    Key columnChange_[2];
    Key firstRow_[2];
    Key rowChange_[2][2];
    // For the bound, the fewest cuts and turns a change of line, the first row, or neighbours
    // inside a line can take, however the members stand within a grid step: [rows][apart][the
    // line's first member may touch the limit] for the changes, [may touch] for the first row,
    // [kind of line] for the neighbours (of two kinds; like ones, every second of which the
    // saw may cut from the other side).
    Key leastChange_[2][2][2];
    Key leastFirst_[2];
    struct LeastPairs {
        Key unlike, like, likeAgain;
    };
    std::array<LeastPairs, 3> leastPairs_{};
    Key leastChange(LineKind kind, bool apart, bool touch) const
    {
        return leastChange_[kind == LineKind::Row ? 1 : 0][apart ? 1 : 0][touch ? 1 : 0];
    }
    Key leastFirstRow(bool touch) const { return leastFirst_[touch ? 1 : 0]; }
    // Whether a row's part ending at hi lets its first member touch the limit: in the bound, at
    // some position of the first column within its step (the limit given is the lowest).
    bool reachesLimit(Real hi, Real limit) const { return bound_ ? hi >= limit : hi == limit; }
    // The fewest cuts inside a line holding the members of a bound plan, or any other mix of
    // the kinds of the same area and the same kinds present: what a line of that area in that
    // state takes at least, wherever its members stand.
    Key leastInside(const LinePlan& plan, LineKind kind) const;
    Key leastInside(LineKind kind, int ns, int nb) const;

    // A rotating search: what every position reads, made once (rotatingSetup); the best per
    // state over the positions (searchPositions); the members of the best (rotatingMembers).
    struct Choice {
        int c = -1;
        int cs = -1;
        int rs = -1;
    };
    struct RotatingShared {
        Real x0 = 0.0, y0 = 0.0;
        int nx = 0, ny = 0;
        std::vector<std::vector<Interval>> rowBands;
        std::vector<RowStretches> stretches;
        std::vector<std::array<Key, States>> colKeys;
        std::vector<int> candidates;  // positions whose first column has a plan, from the left
        // Where capped: a column's keys are worked out when first asked (colDone); until then
        // capKeys holds, per state, an area no column within a coarse step of it exceeds
        // (candidates are then the positions whose cap has a plan).
        bool capped = false;
        std::vector<char> colDone;
        std::vector<std::array<Key, States>> capKeys;
    };
    struct RotatingFound {
        std::array<Key, States> best{};
        std::array<Choice, States> choice{};
    };
    void rotatingSetup(RotatingShared& sh);
    // reach: as rotating's.
    void searchPositions(RotatingShared& sh, RotatingFound& found, Real* reach);
    void rotatingMembers(const RotatingShared& sh, const RotatingFound& found,
                         std::array<std::vector<TBuzai>, States>& members);
    // The rows of a rotating search as it has them worked out. Its keys' room is the
    // thread's, kept from one search to the next (searches never run inside each other).
    struct RowState {
        std::vector<RowPrint> prints;
        std::vector<LineKeys>& keys = threadKeys();
        std::unordered_map<std::uint64_t, LineKeys> byPrint;
        LineTable row;
        bool known = false;
    };
    std::array<Key, States> columnKeys(const RotatingShared& sh, int ci);
    // A first column's keys, worked out if they were not; and what bounds them (their keys, or
    // the cap where they are not worked out yet).
    const std::array<Key, States>& columnAt(RotatingShared& sh, int ci);
    const std::array<Key, States>& columnCap(const RotatingShared& sh, int ci) const;
    // Per state, the bound's first column keys at every position of the coarse grid of the
    // caps, as caps of the positions of this grid; false where there is no such cap.
    bool columnCaps(RotatingShared& sh);
    const Dp& rowsFor(const RotatingShared& sh, RowState& st, Real c);
    void evaluate(const RotatingShared& sh, RowState& st, int ci, const std::array<Key, States>& colKeys,
                  std::array<Real, States>* rowArea, bool leftmostWins, RotatingFound& found);
};

int runState(const Run& r) { return (r.ns > 0 ? HasSquare : 0) | (r.nb > 0 ? HasBeam : 0); }

void Optimiser::buildRunTable()
{
    const Real span = std::max(region_.MaxX() - region_.MinX(), region_.MaxY() - region_.MinY());
    const int n = static_cast<int>(span / g_) + 2;
    runTable_.assign(static_cast<std::size_t>(n), {});
    const Real bsS = z_[0].bs, aS = z_[0].t * z_[0].b;
    const Real bsB = beam_ >= 0 ? z_[beam_].bs : 0, aB = beam_ >= 0 ? z_[beam_].t * z_[beam_].b : 0;
    const int maxB = beam_ >= 0 ? static_cast<int>((span + kerf_) / bsB) : 0;
    const int maxS = squares_ ? static_cast<int>((span + kerf_) / bsS) : 0;
    for (auto& e : runTable_) e[0] = {0.0, {}};
    for (int nb = 0; nb <= maxB; ++nb) {
        for (int ns = 0; ns <= maxS; ++ns) {
            if (nb + ns == 0) continue;
            const Real need = nb * bsB + ns * bsS - kerf_;
            if (need > span) continue;
            const int from = static_cast<int>(std::ceil(need / g_));
            const Real area = nb * aB + ns * aS;
            const Run run{nb, ns};
            const int st = runState(run);
            for (int i = from; i < n; ++i) {
                RunEntry& e = runTable_[static_cast<std::size_t>(i)][static_cast<std::size_t>(st)];
                if (area > e.area || (area == e.area && run.count() < e.run.count())) e = {area, run};
            }
        }
    }
    runClass_.assign(runTable_.size(), 0);
    for (std::size_t i = 1; i < runTable_.size(); ++i) {
        bool same = true;
        for (std::size_t st = 0; st < 4; ++st) {
            const RunEntry& a = runTable_[i][st];
            const RunEntry& b = runTable_[i - 1][st];
            same = same && a.area == b.area && a.run.nb == b.run.nb && a.run.ns == b.run.ns;
        }
        runClass_[i] = runClass_[i - 1] + (same ? 0 : 1);
    }
}

const std::array<RunEntry, 4>& Optimiser::runsFor(Real length) const
{
    static const std::array<RunEntry, 4> none = {RunEntry{0.0, {}}, RunEntry{}, RunEntry{}, RunEntry{}};
    if (!(length >= 0)) return none;
    const auto i = static_cast<std::size_t>(std::floor(length / g_));
    return runTable_[std::min(i, runTable_.size() - 1)];
}

// The count of a few members as the saw line would cut them.
SawCounts countOf(const TZaishu& z, const std::vector<TBuzai>& members, int mawashi)
{
    thread_local std::unique_ptr<TPatterns> patterns = std::make_unique<TPatterns>();
    TPtn& p = patterns->Pattern[0];
    p.Joken.Mawashi = mawashi;
    p.BuzaiNum = static_cast<int>(std::min<std::size_t>(members.size(), MaxBuzai));
    for (int i = 0; i < p.BuzaiNum; ++i) p.Buzai[static_cast<std::size_t>(i)] = members[static_cast<std::size_t>(i)];
    return CountSawCuts(*patterns, z, 0);
}

Key difference(const SawCounts& a, const SawCounts& b)
{
    return {0.0, (a.SawCuts + a.ExtraCuts) - (b.SawCuts + b.ExtraCuts), a.Turns - b.Turns};
}

void Optimiser::buildTransitions()
{
    const Real b0 = z_[0].b;
    for (int apart = 0; apart < 2; ++apart) {
        const Real dx = ts_ + (apart ? g_ : 0.0);
        const std::vector<TBuzai> one = {{0, 0, 0.0, 0.0}};
        const std::vector<TBuzai> two = {{0, 0, 0.0, 0.0}, {0, 0, -dx, 0.0}};
        columnChange_[apart] = difference(countOf(z_, two, 0), countOf(z_, one, 0));
        // A first row member packed against the first column, or further left.
        const Real xr = -(t_ / 2 + kerf_ + b0 / 2) - (apart ? g_ : 0.0);
        const std::vector<TBuzai> col = {{0, 0, 0.0, 0.0}};
        const std::vector<TBuzai> colRow = {{0, 0, 0.0, 0.0}, {0, 1, xr, 0.0}};
        firstRow_[apart] = difference(countOf(z_, colRow, 1), countOf(z_, col, 1));
    }
    for (int touch = 0; touch < 2; ++touch) {
        for (int apart = 0; apart < 2; ++apart) {
            const Real xr = -(t_ / 2 + kerf_ + b0 / 2);
            const Real x2 = touch ? xr : xr - g_;
            const Real dy = ts_ + (apart ? g_ : 0.0);
            const std::vector<TBuzai> a = {{0, 0, 0.0, 0.0}, {0, 1, xr, 0.0}};
            const std::vector<TBuzai> b = {{0, 0, 0.0, 0.0}, {0, 1, xr, 0.0}, {0, 1, x2, -dy}};
            rowChange_[touch][apart] = difference(countOf(z_, b, 1), countOf(z_, a, 1));
        }
    }
}

namespace {

Key least(const Key& a, const Key& b) { return {0.0, std::min(a.cuts, b.cuts), std::min(a.turns, b.turns)}; }

}  // namespace

void Optimiser::buildLeast()
{
    const SawCounts one = countOf(z_, {{0, 0, 0.0, 0.0}}, r_.Mawashi);
    base_ = {0.0, one.SawCuts + one.ExtraCuts, one.Turns};
    // Lines one coarse pitch apart may stand a pitch apart or further; further ones stand
    // apart. A row whose first member may touch the first column may also not. Whether a row
    // away from the first column counts as apart from the one before it depends on the
    // lengths of the members on either side (a beam's reaches further), not only on the rows'
    // distance: where beams may stand, such rows take the fewer cuts of either.
    for (int touch = 0; touch < 2; ++touch) {
        leastChange_[0][0][touch] = least(columnChange_[0], columnChange_[1]);
        leastChange_[0][1][touch] = columnChange_[1];
        for (int apart = 0; apart < 2; ++apart) {
            Key k = rowChange_[0][1];
            for (int t = 0; t <= touch; ++t)
                for (int a = t == 0 && beam_ >= 0 ? 0 : apart; a < 2; ++a) k = least(k, rowChange_[t][a]);
            leastChange_[1][apart][touch] = k;
        }
    }
    leastFirst_[0] = firstRow_[1];
    leastFirst_[1] = least(firstRow_[0], firstRow_[1]);
    // The neighbours' costs follow from the sizes, the beam and the grid alone: the thread
    // keeps the last ones worked out.
    struct Known {
        std::array<Real, 8> of{};
        std::array<LeastPairs, 3> pairs{};
        bool set = false;
    };
    thread_local Known known;
    const std::array<Real, 8> of = {z_[0].t,  z_[0].b,  z_[0].ts,
                                    z_[0].bs, beam_ >= 0 ? z_[beam_].b : 0.0, beam_ >= 0 ? z_[beam_].bs : 0.0,
                                    g_,       static_cast<Real>(beam_)};
    if (known.set && known.of == of) {
        leastPairs_ = known.pairs;
        return;
    }
    // Neighbours touching (a pitch apart) and apart, from the count of short lines.
    for (LineKind kind : {LineKind::Column, LineKind::FirstColumn, LineKind::Row}) {
        LeastPairs& lp = leastPairs_[static_cast<std::size_t>(kind)];
        auto line = [&](const std::vector<int>& kinds, bool apart) {
            std::vector<std::pair<Real, int>> along;
            Real at = 0.0;
            for (std::size_t i = 0; i < kinds.size(); ++i) {
                if (i > 0) at -= (z_[kinds[i - 1]].bs + z_[kinds[i]].bs) / 2 + (apart ? g_ : 0.0);
                along.emplace_back(at, kinds[i]);
            }
            return internalCost(along, kind);
        };
        bool firstKind = true;
        for (int m : {0, beam_}) {
            if (m < 0) continue;
            Key like = least(line({m, m}, false), line({m, m}, true));
            Key again = like;
            for (bool apart : {false, true}) {
                const Key two = line({m, m}, apart), three = line({m, m, m}, apart);
                again = least(again, Key{0.0, three.cuts - two.cuts, three.turns - two.turns});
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
    known = {of, leastPairs_, true};
}

Key Optimiser::leastInside(LineKind kind, int ns, int nb) const
{
    const int n = ns + nb;
    if (n <= 1) return {0.0, 0, 0};
    // No order of the members has fewer like neighbours than the larger kind's excess less
    // one; each like neighbour costs at least as much as one of two kinds, every second one
    // at least likeAgain.
    const LeastPairs& lp = leastPairs_[static_cast<std::size_t>(kind)];
    const int like = std::max(0, std::max(ns, nb) - std::min(ns, nb) - 1);
    const int unlike = n - 1 - like;
    Key k{0.0, 0, 0};
    k.cuts = unlike * lp.unlike.cuts + (like + 1) / 2 * lp.like.cuts + like / 2 * lp.likeAgain.cuts;
    k.turns = unlike * lp.unlike.turns + (like + 1) / 2 * lp.like.turns + like / 2 * lp.likeAgain.turns;
    // More like neighbours than the fewest never cost less where a like one costs at least an
    // unlike one; otherwise nothing is claimed.
    if (lp.like.cuts < lp.unlike.cuts || lp.likeAgain.cuts < lp.unlike.cuts || lp.like.turns < lp.unlike.turns ||
        lp.likeAgain.turns < lp.unlike.turns)
        return {0.0, 0, 0};
    return k;
}

Key Optimiser::leastInside(const LinePlan& plan, LineKind kind) const
{
    // Areas of mixes compared exactly only where sizes are in 1/64 mm.
    if (!exact_) return {0.0, 0, 0};
    int ns = 0, nb = 0;
    for (int i = 0; i < plan.parts; ++i) {
        ns += plan.run[static_cast<std::size_t>(i)].ns;
        nb += plan.run[static_cast<std::size_t>(i)].nb;
    }
    if (beam_ < 0) return leastInside(kind, ns, nb);
    // Mixes of equal area differ by whole exchanges of squares for beams of equal area.
    const auto units = [&](int k) { return static_cast<std::int64_t>(z_[k].t * z_[k].b * 4096.0); };
    const std::int64_t a0 = units(0), ab = units(beam_);
    const std::int64_t g = std::gcd(a0, ab);
    const std::int64_t ds = ab / g, db = a0 / g;
    Key best = leastInside(kind, ns, nb);
    for (int dir : {-1, 1}) {
        for (std::int64_t k = 1;; ++k) {
            const std::int64_t s2 = ns + dir * k * ds, b2 = nb - dir * k * db;
            if (s2 < 0 || b2 < 0) break;
            if ((s2 > 0) != (ns > 0) || (b2 > 0) != (nb > 0)) continue;
            const Key other = leastInside(kind, static_cast<int>(s2), static_cast<int>(b2));
            if (other.cuts < best.cuts || (other.cuts == best.cuts && other.turns < best.turns)) best = other;
        }
    }
    return best;
}

// Members of a plan along its line, from the high end: (position along the line, kind).
std::vector<std::pair<Real, int>> Optimiser::lineMembers(const LinePlan& plan) const
{
    std::vector<std::pair<Real, int>> out;
    lineMembersInto(plan, out);
    return out;
}

void Optimiser::lineMembersInto(const LinePlan& plan, std::vector<std::pair<Real, int>>& out) const
{
    out.clear();
    auto placeRun = [&](const Part& p, const Run& run) {
        if (run.count() == 0) return;
        // Alternate the kinds, the more numerous first, so that few like members touch. The
        // kinds are laid down first (their positions filled in below), the run's length summed
        // in the same order.
        const std::size_t first = out.size();
        Real length = -kerf_;
        int nb = run.nb, ns = run.ns, last = -2;
        while (nb + ns > 0) {
            int k;
            if (nb > 0 && ns > 0) k = (last == beam_) ? 0 : (last == 0 ? beam_ : (nb >= ns ? beam_ : 0));
            else k = nb > 0 ? beam_ : 0;
            if (k == beam_) --nb;
            else --ns;
            out.emplace_back(0.0, k);
            last = k;
        }
        for (std::size_t j = first; j < out.size(); ++j) length += z_[out[j].second].bs;
        Real top;
        if (p.align > 0) top = p.hi;
        else if (p.align < 0) top = p.lo + length;
        else top = p.lo + floorGrid((p.hi - p.lo - length) / 2, g_) + length;
        for (std::size_t j = first; j < out.size(); ++j) {
            const int k = out[j].second;
            const Real c = top - z_[k].b / 2;
            out[j].first = c;
            top = c - z_[k].b / 2 - kerf_;
        }
    };
    for (int i = 0; i < plan.parts; ++i) {
        if (plan.holderAfterPart == i) out.emplace_back(plan.holderAt, plan.holderKind);
        placeRun(plan.part[static_cast<std::size_t>(i)], plan.run[static_cast<std::size_t>(i)]);
    }
    if (plan.holderAfterPart == plan.parts && plan.holderKind >= 0) out.emplace_back(plan.holderAt, plan.holderKind);
}

// The cuts inside one line, from the count of the line alone: they depend only on the kinds in
// order and on which neighbours touch.
Key Optimiser::internalCost(const std::vector<std::pair<Real, int>>& along, LineKind kind)
{
    std::vector<std::int64_t>& signature = signatureScratch_;
    signature.clear();
    signature.push_back(static_cast<int>(kind));
    for (std::size_t i = 0; i < along.size(); ++i) {
        signature.push_back(along[i].second);
        if (i > 0) {
            const Real step = along[i - 1].first - along[i].first;
            const Real pitch = (z_[along[i - 1].second].bs + z_[along[i].second].bs) / 2;
            signature.push_back(step > pitch ? 1 : 0);
        }
    }
    const auto found = costCache_.find(signature);
    if (found != costCache_.end()) return found->second;
    Key cost;
    if (kind == LineKind::Row) {
        std::vector<TBuzai> m = {{0, 0, 1e5, 0.0}};
        for (const auto& a : along) m.push_back({a.second, 1, a.first, 0.0});
        std::vector<TBuzai> first(m.begin(), m.begin() + 2);
        cost = difference(countOf(z_, m, 1), countOf(z_, first, 1));
    } else {
        std::vector<TBuzai> m;
        for (const auto& a : along) m.push_back({a.second, 0, 0.0, a.first});
        const int maw = kind == LineKind::FirstColumn ? 1 : 0;
        cost = difference(countOf(z_, m, maw), countOf(z_, {m.front()}, maw));
    }
    cost.area = 0.0;
    costCache_.emplace(signature, cost);
    return cost;
}

// Best content per state of a set of parts, plus the holder when holderAfter ≥ 0.
void Optimiser::combineParts(const std::vector<Part>& parts, int holderAfter, Real holderAt, LineTable& table)
{
    // Two rounds of accumulations, the last and the next, kept by the optimiser. Of an
    // accumulation only the runs of the parts taken so far are ever read, and of one without
    // area (below 0) nothing but its area, so a round is cleared by its areas alone.
    std::array<Acc, 4>* acc = &accRounds_[0];
    std::array<Acc, 4>* next = &accRounds_[1];
    for (Acc& d : *acc) d.area = -1.0;
    (*acc)[0].area = 0.0;
    (*acc)[0].members = 0;
    std::array<RunEntry, 4> block{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].block > 0) {
            // A block across the piths: its members, of the one kind, and no other choice.
            const int k = parts[i].block;
            block = {};
            const std::size_t bit = crossKind_ == 0 ? HasSquare : HasBeam;
            block[bit].area = k * z_[crossKind_].t * z_[crossKind_].b;
            if (crossKind_ == 0) block[bit].run.ns = k;
            else block[bit].run.nb = k;
        }
        const auto& runs = parts[i].block > 0 ? block : runsFor(parts[i].hi - parts[i].lo);
        for (Acc& d : *next) d.area = -1.0;
        for (int a = 0; a < 4; ++a) {
            if ((*acc)[static_cast<std::size_t>(a)].area < 0) continue;
            const Acc& from = (*acc)[static_cast<std::size_t>(a)];
            for (int b = 0; b < 4; ++b) {
                const RunEntry& e = runs[static_cast<std::size_t>(b)];
                if (e.area < 0) continue;
                // The accumulation is copied only where it wins.
                const Real area = from.area + e.area;
                const int members = from.members + e.run.count();
                Acc& d = (*next)[static_cast<std::size_t>(a | b)];
                if (area > d.area || (area == d.area && members < d.members)) {
                    d = from;
                    d.area = area;
                    d.members = members;
                    d.run[i] = e.run;
                }
            }
        }
        std::swap(acc, next);
    }
    const int hk = holder_;
    const int holderBits = holderAfter >= 0 ? (HasHolder | (hk == 0 ? HasSquare : HasBeam)) : 0;
    const Real holderArea = holderAfter >= 0 ? z_[hk].t * z_[hk].b : 0.0;
    for (int a = 0; a < 4; ++a) {
        const Acc& c = (*acc)[static_cast<std::size_t>(a)];
        if (c.area < 0) continue;
        const int st = a | holderBits;
        const int members = c.members + (holderAfter >= 0 ? 1 : 0);
        if (members == 0) continue;
        LinePlan& cur = table[static_cast<std::size_t>(st)];
        const Real area = c.area + holderArea;
        if (cur.key.valid() && (area < cur.key.area || (area == cur.key.area && members >= cur.members))) continue;
        // Every field a plan's readers look at is written (parts and runs up to its count).
        LinePlan& p = cur;
        p.key = {area, 0, 0};
        p.holderKind = holderAfter >= 0 ? hk : -1;
        p.holderAt = holderAt;
        p.holderAfterPart = holderAfter;
        p.parts = static_cast<int>(parts.size());
        for (std::size_t i = 0; i < parts.size(); ++i) {
            p.part[i] = parts[i];
            p.run[i] = c.run[i];
        }
        p.members = members;
        p.touchesLimit = false;
    }
}

// The stretches of a line (from the high end) with every pith of ClearOf that lies strictly
// within the margin of the band cut out: a member may end at pv − m or begin at pv + m, no
// nearer. Stretches that still hold more parts than a line plan keeps are dropped whole.
// The stretches along a line (merged, ascending, ends on the grid) in which a member would hold
// a pith of ClearOf within the margin: a member may end at pv − m or begin at pv + m, no nearer.
const std::vector<Interval>& Optimiser::pithZones(Real a0, Real a1, bool row) const
{
    ZoneCache& cache = zoneCache_[row ? 1 : 0];
    // clearOfPiths and crossPiths ask for one line's band in turn.
    if (cache.asked && std::bit_cast<std::uint64_t>(cache.a0) == std::bit_cast<std::uint64_t>(a0) &&
        std::bit_cast<std::uint64_t>(cache.a1) == std::bit_cast<std::uint64_t>(a1))
        return cache.zones;
    cache.asked = true;
    cache.a0 = a0;
    cache.a1 = a1;
    const Real m = r_.PithMargin;
    const std::vector<TAxis>& points = row ? clearByY_ : clearByX_;
    // The points that count are those with a0 − m < pu < a1 + m, a run of the sorted list;
    // neighbouring lines mostly share it, and the zones with it.
    // Both ends are found by stepping from where the last line's were (lines come in order,
    // a quarter millimetre apart): the same partition points as binary searches of the sorted
    // coordinates, from = the first with a0 − m < pu, to = the first from there with pu ≥ a1 + m.
    const auto coord = [&](std::ptrdiff_t i) { return row ? points[static_cast<std::size_t>(i)].y : points[static_cast<std::size_t>(i)].x; };
    const auto n = static_cast<std::ptrdiff_t>(points.size());
    const Real lowKey = a0 - m, highKey = a1 + m;
    std::ptrdiff_t first = std::clamp<std::ptrdiff_t>(cache.first, 0, n);
    while (first < n && !(lowKey < coord(first))) ++first;
    while (first > 0 && lowKey < coord(first - 1)) --first;
    std::ptrdiff_t last = std::clamp<std::ptrdiff_t>(cache.last, first, n);
    while (last < n && coord(last) < highKey) ++last;
    while (last > first && !(coord(last - 1) < highKey)) --last;
    const auto from = points.begin() + first, to = points.begin() + last;
    if (cache.first == first && cache.last == last) return cache.zones;
    cache.first = first;
    cache.last = last;
    std::vector<Interval>& cut = cache.cut;
    cut.clear();
    for (auto it = from; it != to; ++it) {
        const Real pv = row ? it->x : it->y;
        cut.push_back(bound_ ? Interval{pv - m, pv + m} : Interval{floorGrid(pv - m, g_), ceilGrid(pv + m, g_)});
    }
    std::sort(cut.begin(), cut.end(), [](const Interval& a, const Interval& b) { return a.lo < b.lo; });
    std::vector<Interval>& merged = cache.zones;
    merged.clear();
    for (const Interval& c : cut) {
        if (!merged.empty() && c.lo <= merged.back().hi) merged.back().hi = std::max(merged.back().hi, c.hi);
        else merged.push_back(c);
    }
    return merged;
}

// The pieces of a stretch outside the zones, from the high end, those that can hold a member.
void Optimiser::cutInto(const Interval& s, const std::vector<Interval>& zones, int align, std::vector<Part>& out) const
{
    Real hi = s.hi;
    for (auto c = zones.rbegin(); c != zones.rend(); ++c) {
        if (c->lo >= hi) continue;
        if (c->hi <= s.lo) break;
        if (hi - c->hi >= t_) out.push_back({c->hi, hi, align});
        hi = c->lo;
    }
    if (hi - s.lo >= t_) out.push_back({s.lo, hi, align});
}

// The stretches of a line (from the high end) with the zones of the piths cut out. Stretches
// that still hold more parts than a line plan keeps are dropped whole.
const std::vector<Part>& Optimiser::clearOfPiths(const std::vector<Interval>& clipped, Real a0, Real a1, int align,
                                                 std::vector<Part>& parts) const
{
    const std::vector<Interval>& zones = pithZones(a0, a1, align > 0);
    parts.clear();
    for (auto it = clipped.rbegin(); it != clipped.rend(); ++it) cutInto(*it, zones, align, parts);
    if (parts.size() > 6) parts.clear();
    return parts;
}

// A block of members of the exempt kind (one or more, packed a pitch apart) anywhere in a
// stretch that a zone cuts, the rest of the line cut as before. Of the block's positions only
// those where the part below it first holds a run of some length are tried (and the lowest):
// from any other position the block can move down to the last such one without losing
// anything below it, and what lies above it only gains.
void Optimiser::crossPiths(const std::vector<Interval>& clipped, Real a0, Real a1, int align, LineTable& table)
{
    const std::vector<Interval>& zones = pithZones(a0, a1, align > 0);
    if (zones.empty()) return;
    const Real bh = z_[crossKind_].b, bsC = z_[crossKind_].bs;
    const Real bsS = z_[0].bs, bsB = beam_ >= 0 ? z_[beam_].bs : 0;
    for (std::size_t n = 0; n < clipped.size(); ++n) {
        const Interval& i = clipped[n];
        bool cut = false;
        for (const Interval& c : zones) cut = cut || (c.lo < i.hi && c.hi > i.lo);
        if (!cut) continue;
        const Real wLo = ceilGrid(i.lo + bh / 2, g_), wHi = floorGrid(i.hi - bh / 2, g_);
        if (wLo > wHi) continue;
        std::vector<Real> starts = {i.lo};
        for (const Interval& c : zones)
            if (c.hi > i.lo && c.hi < i.hi) starts.push_back(c.hi);
        std::vector<Real> at = {wLo};
        const int maxB = beam_ >= 0 ? static_cast<int>((i.hi - i.lo) / bsB) + 1 : 0;
        const int maxS = squares_ ? static_cast<int>((i.hi - i.lo) / bsS) + 1 : 0;
        for (Real s0 : starts)
            for (int nb = 0; nb <= maxB; ++nb)
                for (int ns = 0; ns <= maxS; ++ns) {
                    const Real w = ceilGrid(s0 + nb * bsB + ns * bsS + bh / 2, g_);
                    if (w >= wLo && w <= wHi) at.push_back(w);
                }
        std::sort(at.begin(), at.end());
        at.erase(std::unique(at.begin(), at.end()), at.end());
        std::vector<Part> parts;
        for (Real w : at) {
            // w: the centre of the block's lowest member; count members up to the stretch's top.
            for (int count = 1; w + (count - 1) * bsC <= wHi; ++count) {
                const Real top = w + (count - 1) * bsC + bh / 2;
                parts.clear();
                for (std::size_t k = clipped.size(); k-- > n + 1;) cutInto(clipped[k], zones, align, parts);
                cutInto({top + kerf_, i.hi}, zones, align, parts);
                parts.push_back({w - bh / 2, top, -1, count});
                cutInto({i.lo, w - bh / 2 - kerf_}, zones, align, parts);
                for (std::size_t k = n; k-- > 0;) cutInto(clipped[k], zones, align, parts);
                if (parts.size() <= 6) combineParts(parts, -1, 0.0, table);
            }
        }
    }
}

void Optimiser::clipBand(const std::vector<Interval>& band, Real limit, std::vector<Interval>& clipped) const
{
    const Real lim = bound_ ? limit + g_ : limit;
    clipped.clear();
    for (Interval i : band) {
        i.hi = std::min(i.hi, lim);
        if (!bound_) {
            i.lo = ceilGrid(i.lo, g_);
            i.hi = floorGrid(i.hi, g_);
            if (!clipped.empty()) i.lo = std::max(i.lo, ceilGrid(clipped.back().hi + kerf_, g_));
        }
        if (i.hi - i.lo >= t_) clipped.push_back(i);  // no member is shorter than it is wide
    }
}

void Optimiser::pithCut(const std::vector<Interval>& clipped, Real a0, Real a1, int align,
                        std::vector<Part>& parts) const
{
    const Real m = r_.PithMargin;
    const bool row = align > 0;
    const Real pu = row ? r_.Pith.y : r_.Pith.x;
    const Real pv = row ? r_.Pith.x : r_.Pith.y;
    const Real du = std::max({a0 - pu, pu - a1, 0.0});
    const bool nearPith = du < m;
    // The member's rectangle enlarged by the margin holds the pith wherever the line's band
    // comes within the margin of it and the member within the margin along the line.
    const Real e = nearPith ? m : 0.0;
    parts.clear();
    for (auto it = clipped.rbegin(); it != clipped.rend(); ++it) {
        const Interval& i = *it;
        if (!nearPith || i.hi <= pv - e || i.lo >= pv + e) {
            parts.push_back({i.lo, i.hi, align});
            continue;
        }
        Real upLo = pv + e, downHi = pv - e;
        if (!bound_) {
            upLo = ceilGrid(std::max(pv + e, pv - e + kerf_), g_);
            downHi = floorGrid(downHi, g_);
        }
        if (i.hi > upLo) parts.push_back({upLo, i.hi, align});
        if (downHi > i.lo) parts.push_back({i.lo, downHi, align});
    }
}

bool Optimiser::plainParts(Real u, LineKind kind, const std::vector<Interval>& clipped, std::vector<Part>& parts)
{
    const bool row = kind == LineKind::Row;
    const auto [a0, a1] = bandAt(u);
    const int align = row ? 1 : 0;
    if (holder_ >= 0) return false;
    if (r_.ClearOf && r_.Shinmochi == 0) {
        if (crossKind_ >= 0 && !pithZones(a0, a1, row).empty()) return false;
        clearOfPiths(clipped, a0, a1, align, parts);
    } else {
        pithCut(clipped, a0, a1, align, parts);
    }
    return true;
}

Optimiser::RowPrint Optimiser::linePrint(Real u, LineKind kind, Real limit, const std::vector<Interval>& band)
{
    RowPrint print;
    std::vector<Interval>& clipped = clippedScratch_;
    clipBand(band, limit, clipped);
    if (clipped.empty()) {
        print.plain = true;  // no plan in any state
        return print;
    }
    std::vector<Part>& parts = partsScratch_;
    if (!plainParts(u, kind, clipped, parts)) return print;
    print.plain = true;
    // A line cut into more than six parts has no plan, as one without any.
    if (parts.size() > 6) return print;
    // Parts more than a kerf apart: members of neighbouring parts never count as touching.
    for (std::size_t i = 1; i < parts.size(); ++i)
        if (!(parts[i - 1].lo - parts[i].hi > kerf_)) {
            print.plain = false;
            return print;
        }
    print.parts = static_cast<int>(parts.size());
    print.top = kind == LineKind::Row && !parts.empty() && reachesLimit(parts[0].hi, limit);
    for (std::size_t i = 0; i < parts.size(); ++i) print.runs[i] = &runsFor(parts[i].hi - parts[i].lo);
    return print;
}

void Optimiser::numberPrint(RowPrint& p) const
{
    p.numbered = false;
    if (!p.plain) return;
    std::uint64_t number = static_cast<std::uint64_t>(p.parts) | (p.top ? 8u : 0u);
    for (int i = 0; i < p.parts; ++i) {
        const std::size_t at = static_cast<std::size_t>(p.runs[static_cast<std::size_t>(i)] - runTable_.data());
        if (at >= runClass_.size() || runClass_[at] > 0xff) return;
        number |= static_cast<std::uint64_t>(runClass_[at]) << (4 + 8 * i);
    }
    p.number = number;
    p.numbered = true;
}

void Optimiser::rowStretches(Real u, const std::vector<Interval>& band, RowStretches& out)
{
    // The bound's rows hold nothing but what their parts' runs give (areas, the fewest counts,
    // whether the highest part reaches the limit): a print tells them too.
    out.known = holder_ < 0 && r_.ClearOf && r_.Shinmochi == 0;
    if (!out.known) return;
    std::vector<Interval>& clipped = clippedScratch_;
    clipBand(band, std::numeric_limits<Real>::infinity(), clipped);
    out.none = clipped.empty();
    out.pieces.clear();
    out.closeFrom.clear();
    if (out.none) return;
    out.lowest = clipped.front().lo;
    const auto [a0, a1] = bandAt(u);
    const std::vector<Interval>& zones = pithZones(a0, a1, true);
    out.crossing = crossKind_ >= 0 && !zones.empty();
    if (out.crossing) return;
    for (auto it = clipped.rbegin(); it != clipped.rend(); ++it) cutInto(*it, zones, 1, out.pieces);
    const std::size_t n = out.pieces.size();
    out.closeFrom.assign(n + 1, 0);
    for (std::size_t k = n - std::min<std::size_t>(n, 1); k-- > 0;)
        out.closeFrom[k] = out.closeFrom[k + 1] || !(out.pieces[k].lo - out.pieces[k + 1].hi > kerf_);
}

// As linePrint under the limit: the stretches under a limit are the row's stretches, each
// clipped to the limit on the grid (for the bound a step beyond it), those still long enough
// kept (only the highest ones are clipped: every stretch lies below the one above it).
Optimiser::RowPrint Optimiser::rowPrintAt(const RowStretches& s, Real limit) const
{
    RowPrint print;
    const Real top = bound_ ? limit + g_ : floorGrid(limit, g_);
    if (s.none || top - s.lowest < t_) {
        print.plain = true;  // no stretch under the limit: no plan in any state
        return print;
    }
    if (s.crossing) return print;
    std::size_t k = 0;
    while (k < s.pieces.size() && std::min(s.pieces[k].hi, top) - s.pieces[k].lo < t_) ++k;
    print.plain = true;
    const std::size_t n = s.pieces.size() - k;
    if (n > 6) return print;  // more parts than a plan keeps: as a row without any
    if (s.closeFrom[k]) {
        print.plain = false;
        return print;
    }
    print.parts = static_cast<int>(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Part& p = s.pieces[k + i];
        const Real hi = i == 0 ? std::min(p.hi, top) : p.hi;
        if (i == 0) print.top = reachesLimit(hi, limit);
        print.runs[i] = &runsFor(hi - p.lo);
    }
    return print;
}

bool Optimiser::samePrint(const RowPrint& a, const RowPrint& b)
{
    if (!a.plain || !b.plain) return false;
    // Equal numbers are equal runs: the entries of the run table only grow with the length,
    // so two of one number hold the same runs.
    if (a.numbered && b.numbered) return a.number == b.number;
    if (a.parts != b.parts || a.top != b.top) return false;
    for (int i = 0; i < a.parts; ++i) {
        const auto& x = *a.runs[static_cast<std::size_t>(i)];
        const auto& y = *b.runs[static_cast<std::size_t>(i)];
        for (std::size_t s = 0; s < 4; ++s)
            if (x[s].area != y[s].area || x[s].run.nb != y[s].run.nb || x[s].run.ns != y[s].run.ns) return false;
    }
    return true;
}

void Optimiser::evalLine(Real u, LineKind kind, Real limit, LineTable& table, const std::vector<Interval>* band)
{
    for (LinePlan& p : table) p.key = Key{};
    const bool row = kind == LineKind::Row;
    const Real m = r_.PithMargin;
    const Real pu = row ? r_.Pith.y : r_.Pith.x;
    const Real pv = row ? r_.Pith.x : r_.Pith.y;
    // The band the line's members cover; for the bound the part of it that every position
    // within one grid step covers.
    const auto [a0, a1] = bandAt(u);
    if (!band) {
        if (row) region_.RowInto(a0, a1, bandScratch_);
        else region_.ColumnInto(a0, a1, bandScratch_);
    }
    const std::vector<Interval>& iv = band ? *band : bandScratch_;
    if (iv.empty()) return;
    std::vector<Interval>& clipped = clippedScratch_;
    clipBand(iv, limit, clipped);
    if (clipped.empty()) return;
    const int align = row ? 1 : 0;
    // With the holder: it must cover the pith with the margin on every side.
    const bool canHold = holder_ >= 0 && (bound_ ? (u <= pu - m + t_ / 2 && u + g_ >= pu + m - t_ / 2)
                                                 : (a0 <= pu - m && a1 >= pu + m));

    // Without a holder, under the piths of a real log: the stretches, cut where a member would
    // hold one of them within the margin.
    const std::vector<Part>* plain = nullptr;
    if (r_.ClearOf && r_.Shinmochi == 0) {
        plain = &clearOfPiths(clipped, a0, a1, align, partsScratch_);
        combineParts(*plain, -1, 0.0, table);
        if (crossKind_ >= 0 && !bound_) crossPiths(clipped, a0, a1, align, table);
    } else
    // Without a holder: the stretches, cut where they would come within the margin of the pith.
    {
        pithCut(clipped, a0, a1, align, partsScratch_);
        plain = &partsScratch_;
        if (partsScratch_.size() <= 6) combineParts(partsScratch_, -1, 0.0, table);
    }
    // In the bound, a row's first member may touch the first column only where its highest
    // part reaches the lowest limit of the step (a holder's plans are taken to touch).
    const bool mayTouch = row && bound_ && !plain->empty() && reachesLimit((*plain)[0].hi, limit);

    if (canHold) {
        const Real bh = z_[holder_].b;
        for (std::size_t n = 0; n < clipped.size(); ++n) {
            const Interval& i = clipped[n];
            const Real lo = std::max(pv + m - bh / 2, i.lo + bh / 2);
            const Real hi = std::min(pv - m + bh / 2, i.hi - bh / 2);
            if (lo > hi) continue;
            // The other stretches, whole, from the high end.
            std::vector<Part> above, below;
            for (std::size_t k = clipped.size(); k-- > 0;) {
                if (k > n) above.push_back({clipped[k].lo, clipped[k].hi, align});
                if (k < n) below.push_back({clipped[k].lo, clipped[k].hi, align});
            }
            auto tryAt = [&](Real w, Real wLow) {
                std::vector<Part> parts = above;
                parts.push_back({w + bh / 2 + kerf_, i.hi, -1});
                const int after = static_cast<int>(parts.size());
                parts.push_back({i.lo, wLow - bh / 2 - kerf_, 1});
                parts.insert(parts.end(), below.begin(), below.end());
                if (parts.size() <= 6) combineParts(parts, after, w, table);
            };
            if (row) {
                // The part on the low side of the holder only gains where a run just fits in
                // it, and the other part only loses as the holder moves up: the best holder
                // position is the lowest one or one where the low run just fits. Where the high
                // run just fits are the positions that pack the row against its high end.
                std::vector<Real> at;
                const Real bsS = z_[0].bs, bsB = beam_ >= 0 ? z_[beam_].bs : 0;
                const int maxB = beam_ >= 0 ? static_cast<int>((i.hi - i.lo) / bsB) + 1 : 0;
                const int maxS = squares_ ? static_cast<int>((i.hi - i.lo) / bsS) + 1 : 0;
                at.push_back(lo);
                for (int nb = 0; nb <= maxB; ++nb) {
                    for (int ns = 0; ns <= maxS; ++ns) {
                        const Real run = nb + ns > 0 ? nb * bsB + ns * bsS : 0.0;
                        const Real low = i.lo + run + bh / 2;
                        at.push_back(bound_ ? std::max(low - g_, lo) : low);
                        if (!bound_) at.push_back(i.hi - run - bh / 2);
                    }
                }
                if (!bound_) at[0] = ceilGrid(lo, g_);
                std::sort(at.begin(), at.end());
                at.erase(std::unique(at.begin(), at.end()), at.end());
                // Of equal layouts the one with the holder nearest the pith.
                if (!bound_)
                    std::stable_sort(at.begin(), at.end(),
                                     [&](Real a, Real b) { return std::fabs(a - pv) < std::fabs(b - pv); });
                for (Real w : at) {
                    if (w < lo || w > hi) continue;
                    if (bound_) tryAt(w, std::min(w + g_, hi));
                    else tryAt(w, w);
                }
            } else if (bound_) {
                for (Real w = floorGrid(lo, g_); w <= hi; w += g_) tryAt(std::max(w, lo), std::min(w + g_, hi));
            } else if (row) {
                // Rows are packed from the first column: the holder stands right after the run
                // that starts there.
                const Real bsS = z_[0].bs, bsB = beam_ >= 0 ? z_[beam_].bs : 0;
                const int maxB = beam_ >= 0 ? static_cast<int>((i.hi - i.lo) / bsB) : 0;
                const int maxS = squares_ ? static_cast<int>((i.hi - i.lo) / bsS) : 0;
                for (int nb = 0; nb <= maxB; ++nb) {
                    for (int ns = 0; ns <= maxS; ++ns) {
                        const Real run = nb + ns > 0 ? nb * bsB + ns * bsS : 0.0;
                        const Real w = i.hi - run - bh / 2;
                        if (w < ceilGrid(lo, g_) || w > hi) continue;
                        tryAt(w, w);
                    }
                }
            } else {
                // Every grid position of the holder, the most central first.
                if (ceilGrid(lo, g_) > floorGrid(hi, g_)) continue;
                const Real w0 = std::clamp(RoundHalfEven(pv / g_) * g_, ceilGrid(lo, g_), floorGrid(hi, g_));
                for (int s = 0;; ++s) {
                    const Real wu = w0 + s * g_, wd = w0 - s * g_;
                    const bool up = wu <= hi, down = s > 0 && wd >= lo;
                    if (!up && !down) break;
                    if (up) tryAt(wu, wu);
                    if (down) tryAt(wd, wd);
                }
            }
        }
    }
    for (LinePlan& p : table) {
        if (!p.key.valid()) continue;
        if (bound_) {
            const Key least = p.holderKind >= 0 ? Key{0.0, 0, 0} : leastInside(p, kind);
            p.key.cuts = least.cuts;
            p.key.turns = least.turns;
            p.touchesLimit = row && (p.holderKind >= 0 || mayTouch);
            continue;
        }
        std::uint64_t quick = 0;
        if (quickKey(p, kind, quick)) {
            // The members stand by runs packed in their parts: the cuts follow from the runs, and
            // a row's first member reaches as high as the first part that holds one.
            auto found = quickCost_.find(quick);
            if (found == quickCost_.end()) {
                lineMembersInto(p, alongScratch_);
                found = quickCost_.emplace(quick, internalCost(alongScratch_, kind)).first;
            }
            p.key.cuts = found->second.cuts;
            p.key.turns = found->second.turns;
            if (row) {
                p.touchesLimit = false;
                for (int i = 0; i < p.parts; ++i)
                    if (p.run[static_cast<std::size_t>(i)].count() > 0) {
                        p.touchesLimit = p.part[static_cast<std::size_t>(i)].hi == limit;
                        break;
                    }
            }
            continue;
        }
        std::vector<std::pair<Real, int>>& along = alongScratch_;
        lineMembersInto(p, along);
        const Key c = internalCost(along, kind);
        p.key.cuts = c.cuts;
        p.key.turns = c.turns;
        if (row) p.touchesLimit = !along.empty() && along.front().first + z_[along.front().second].b / 2 == limit;
    }
}

// Lines without a holder whose parts lie more than a kerf apart, their runs packed against the
// high end (rows) or centred: members of one run stand exactly a pitch apart, those of
// neighbouring parts further, so the line's cuts depend on its runs alone.
bool Optimiser::quickKey(const LinePlan& plan, LineKind kind, std::uint64_t& key) const
{
    if (!exact_ || plan.holderKind >= 0) return false;
    for (int i = 1; i < plan.parts; ++i)
        if (!(plan.part[static_cast<std::size_t>(i - 1)].lo - plan.part[static_cast<std::size_t>(i)].hi > kerf_))
            return false;
    key = static_cast<std::uint64_t>(kind) + 1;
    for (int i = 0; i < plan.parts; ++i) {
        const Run& r = plan.run[static_cast<std::size_t>(i)];
        if (r.count() == 0) continue;
        if (r.nb > 30 || r.ns > 30) return false;
        key = key * 1024 + static_cast<std::uint64_t>(r.nb * 32 + r.ns + 1);
    }
    return true;
}

namespace {

struct PlainKeys {
    using K = Key;
    static bool valid(const K& k) { return k.valid(); }
    static K none() { return Key{}; }
    static const K& line(const LineKeys& l, int s) { return l.key[static_cast<std::size_t>(s)]; }
    static K from(const Key& k) { return k; }
};

struct PackedKeys {
    using K = std::int64_t;
    static bool valid(K k) { return k != NoPacked; }
    static K none() { return NoPacked; }
    static K line(const LineKeys& l, int s) { return l.packed[static_cast<std::size_t>(s)]; }
    static K from(const Key& k) { return pack(k); }
};

bool better(std::int64_t a, std::int64_t b) { return a > b; }

}  // namespace

void Optimiser::runDp(const std::vector<LineKeys>& lines, LineKind kind, Dp& dp, int from)
{
    if (packed_) runDpWith<PackedKeys>(lines, kind, dp, from);
    else runDpWith<PlainKeys>(lines, kind, dp, from);
}

template <class Keys>
void Optimiser::runDpWith(const std::vector<LineKeys>& lines, LineKind kind, Dp& dp, int from)
{
    using K = typename Keys::K;
    constexpr bool Packed = std::is_same_v<K, std::int64_t>;
    auto keyIn = [](const DpEntry& e) -> const K& {
        if constexpr (Packed) return e.packed;
        else return e.key;
    };
    // A key is written to its member by name, so that it is the one the entry's union holds.
    auto setKey = [](DpEntry& e, const K& k) {
        if constexpr (Packed) e.packed = k;
        else e.key = k;
    };
    const int n = static_cast<int>(lines.size());
    // Only the keys of old entries are cleared: an entry without a valid key is never read,
    // and every prefix is written before it is read.
    dp.at.resize(static_cast<std::size_t>(n));
    dp.prefix.resize(static_cast<std::size_t>(n));
    dp.bestAt.fill(-1);
    // The changes of line: [apart][the first member of the line it follows touches the limit].
    K changes[2][2];
    for (int apart = 0; apart < 2; ++apart)
        for (int touch = 0; touch < 2; ++touch)
            changes[apart][touch] = Keys::from(bound_ ? leastChange(kind, apart != 0, touch != 0 || anyTouch_)
                                               : kind == LineKind::Row ? rowChange_[touch][apart]
                                                                       : columnChange_[apart]);
    const int ns = states_;
    // Entries of states no line can be in are never written; their prefixes read as none.
    auto finish = [&]() {
        if (n > 0) dp.bestAt = dp.prefix[static_cast<std::size_t>(n - 1)];
        for (int s = ns; s < States; ++s) dp.bestAt[static_cast<std::size_t>(s)] = -1;
    };
    // The lines a line may follow, per state: at a pitch (touching) and further (apart),
    // each with the change of line added.
    struct Before {
        int at = -1;
        K key{};
    };
    std::array<Before, States> touching{}, apart{};
    if (from >= n) {
        finish();
        return;
    }
    // Where areas add up exactly, a line's best predecessor in a state is the better of the
    // two whatever the line adds: the programme offers that one alone. Of equal ones the
    // touching one stays, as when both are offered in turn.
    const bool onePredecessor = exact_;
    for (int i = std::max(from, 0); i < n; ++i) {
        auto& here = dp.at[static_cast<std::size_t>(i)];
        for (int s = 0; s < ns; ++s) setKey(here[static_cast<std::size_t>(s)], Keys::none());
        const LineKeys& line = lines[static_cast<std::size_t>(i)];
        // A line without a plan offers nothing: the best at or below it is the best below it.
        if (!line.any) {
            if (i > 0) dp.prefix[static_cast<std::size_t>(i)] = dp.prefix[static_cast<std::size_t>(i - 1)];
            else dp.prefix[static_cast<std::size_t>(i)].fill(-1);
            continue;
        }
        const int j = i - pitchSteps_;
        if (j >= 0) {
            for (int ps = 0; ps < ns; ++ps) {
                Before& t = touching[static_cast<std::size_t>(ps)];
                const DpEntry& e = dp.at[static_cast<std::size_t>(j)][static_cast<std::size_t>(ps)];
                t.at = Keys::valid(keyIn(e)) ? j : -1;
                if (t.at >= 0) t.key = keyIn(e) + changes[0][e.firstTouch ? 1 : 0];
                Before& f = apart[static_cast<std::size_t>(ps)];
                f.at = j - 1 < 0 ? -1 : dp.prefix[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(ps)];
                if (f.at >= 0) {
                    const DpEntry& a = dp.at[static_cast<std::size_t>(f.at)][static_cast<std::size_t>(ps)];
                    f.key = keyIn(a) + changes[1][a.firstTouch ? 1 : 0];
                }
                if (onePredecessor && f.at >= 0 && (t.at < 0 || better(f.key, t.key))) t = f;
                if (onePredecessor) f.at = -1;
            }
        }
        for (int ls = 0; ls < ns; ++ls) {
            const K lk = Keys::line(line, ls);
            if (!Keys::valid(lk)) continue;
            const bool touches = line.touches[static_cast<std::size_t>(ls)];
            auto offer = [&](int s, const K& k, int next, int nextState) {
                DpEntry& d = here[static_cast<std::size_t>(s)];
                if (!better(k, keyIn(d))) return;
                setKey(d, k);
                d.next = next;
                d.lineState = static_cast<std::int8_t>(ls);
                d.nextState = static_cast<std::int8_t>(nextState);
                d.firstTouch = touches;
            };
            offer(ls, lk, -1, -1);
            if (j < 0) continue;
            for (int ps = 0; ps < ns; ++ps) {
                if ((ls & HasHolder) && (ps & HasHolder)) continue;
                const Before& t = touching[static_cast<std::size_t>(ps)];
                if (t.at >= 0) offer(ls | ps, lk + t.key, t.at, ps);
                const Before& f = apart[static_cast<std::size_t>(ps)];
                if (f.at >= 0) offer(ls | ps, lk + f.key, f.at, ps);
            }
        }
        for (int s = 0; s < ns; ++s) {
            const int before = i > 0 ? dp.prefix[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(s)] : -1;
            const DpEntry& h = here[static_cast<std::size_t>(s)];
            const bool take = before < 0 ? Keys::valid(keyIn(h))
                                         : better(keyIn(h), keyIn(dp.at[static_cast<std::size_t>(before)][static_cast<std::size_t>(s)]));
            dp.prefix[static_cast<std::size_t>(i)][static_cast<std::size_t>(s)] = take ? i : before;
        }
    }
    finish();
}

void Optimiser::rebuild(const Dp& dp, int i, int s, Real u0, LineKind kind, Real limit,
                        const std::vector<std::vector<Interval>>* bands, std::vector<TBuzai>& out)
{
    LineTable table;
    while (i >= 0) {
        const DpEntry& d = dp.at[static_cast<std::size_t>(i)][static_cast<std::size_t>(s)];
        const Real u = u0 + i * g_;
        evalLine(u, kind, limit, table, bands ? &(*bands)[static_cast<std::size_t>(i)] : nullptr);
        const LinePlan& p = table[static_cast<std::size_t>(d.lineState)];
        for (const auto& a : lineMembers(p)) {
            if (kind == LineKind::Row) out.push_back({a.second, 1, a.first, u});
            else out.push_back({a.second, 0, u, a.first});
        }
        const int next = d.next, nextState = d.nextState;
        i = next;
        s = nextState;
    }
}

std::array<Key, States> Optimiser::ordinary(std::array<std::vector<TBuzai>, States>* members)
{
    std::array<Key, States> best{};
    if (!valid_) return best;
    const Real u0 = floorGrid(region_.MinX(), g_);
    const int n = static_cast<int>((region_.MaxX() - u0) / g_) + 1;
    // Only the lines' keys are kept (by the thread, from one search to the next): the lines of
    // a layout are worked out again for its members.
    // A column whose parts hold runs alone (no holder, no member across the piths, parts more
    // than a kerf apart) has keys that follow from its parts' runs: the keys of each print met
    // are kept, and a column of a known print takes them without being worked out.
    thread_local std::vector<LineKeys> keys;
    keys.resize(static_cast<std::size_t>(n));
    LineTable line;
    std::vector<Interval> band;
    std::unordered_map<std::uint64_t, LineKeys> byPrint;
    for (int i = 0; i < n; ++i) {
        const Real u = u0 + i * g_;
        const auto [a0, a1] = bandAt(u);
        region_.ColumnInto(a0, a1, band);
        RowPrint print = linePrint(u, LineKind::Column, std::numeric_limits<Real>::infinity(), band);
        numberPrint(print);
        const bool numbered = printsTell() && print.numbered;
        if (numbered) {
            const auto found = byPrint.find(print.number);
            if (found != byPrint.end()) {
                keys[static_cast<std::size_t>(i)] = found->second;
                continue;
            }
        }
        evalLine(u, LineKind::Column, std::numeric_limits<Real>::infinity(), line, &band);
        keys[static_cast<std::size_t>(i)] = keysOf(line, packed_);
        if (numbered) byPrint.emplace(print.number, keys[static_cast<std::size_t>(i)]);
    }
    Dp& dp = threadDp();
    runDp(keys, LineKind::Column, dp);
    for (int s = 0; s < States; ++s) {
        const int i = dp.bestAt[static_cast<std::size_t>(s)];
        if (i < 0) continue;
        best[static_cast<std::size_t>(s)] = keyOf(dp.at[static_cast<std::size_t>(i)][static_cast<std::size_t>(s)]);
        if (members)
            rebuild(dp, i, s, u0, LineKind::Column, std::numeric_limits<Real>::infinity(), nullptr,
                    (*members)[static_cast<std::size_t>(s)]);
    }
    return best;
}

void Optimiser::rotatingSetup(RotatingShared& sh)
{
    sh.x0 = floorGrid(region_.MinX(), g_);
    sh.nx = static_cast<int>((region_.MaxX() - sh.x0) / g_) + 1;
    sh.y0 = floorGrid(region_.MinY(), g_);
    sh.ny = static_cast<int>((region_.MaxY() - sh.y0) / g_) + 1;
    // The rows' bands are the same for every first column: asked for once.
    sh.rowBands.resize(static_cast<std::size_t>(sh.ny));
    sh.stretches.resize(static_cast<std::size_t>(sh.ny));
    for (int k = 0; k < sh.ny; ++k) {
        const auto [a0, a1] = bandAt(sh.y0 + k * g_);
        region_.RowInto(a0, a1, sh.rowBands[static_cast<std::size_t>(k)]);
        rowStretches(sh.y0 + k * g_, sh.rowBands[static_cast<std::size_t>(k)], sh.stretches[static_cast<std::size_t>(k)]);
    }
    sh.colKeys.clear();
    sh.candidates.clear();
    // Without a holder every first column position with a plan is a candidate, its column's
    // keys known beforehand; with one (and for the bound's exhaustive pass) the columns are
    // worked out as the positions are taken.
    if (holder_ >= 0) return;
    sh.colKeys.resize(static_cast<std::size_t>(sh.nx));
    sh.capped = !bound_ && columnCaps(sh);
    if (sh.capped) sh.colDone.assign(static_cast<std::size_t>(sh.nx), 0);
    for (int ci = 0; ci < sh.nx; ++ci) {
        if (!sh.capped) sh.colKeys[static_cast<std::size_t>(ci)] = columnKeys(sh, ci);
        if (anyPlan(columnCap(sh, ci))) sh.candidates.push_back(ci);
    }
}

bool Optimiser::columnCaps(RotatingShared& sh)
{
    // The bound credits no member across the piths.
    if (crossKind_ >= 0) return false;
    const std::optional<LayoutRules> coarse = coarseRules(z_, r_);
    if (!coarse) return false;
    std::vector<std::array<Key, States>> at;
    Real xc = 0.0, gc = coarse->Grid;
    try {
        Optimiser cap(region_, z_, *coarse, true);
        xc = floorGrid(region_.MinX(), gc);
        const int nc = static_cast<int>((region_.MaxX() - xc) / gc) + 1;
        at.resize(static_cast<std::size_t>(nc));
        for (int k = 0; k < nc; ++k)
            at[static_cast<std::size_t>(k)] =
                keysOf(cap.evalLine(xc + k * gc, LineKind::FirstColumn, std::numeric_limits<Real>::infinity())).key;
    } catch (const std::invalid_argument&) {
        return false;
    }
    // A coarse column covers the positions of its step: a position takes the most of the
    // steps it may fall in, one to either side for the rounding of its step's number.
    const int nc = static_cast<int>(at.size());
    sh.capKeys.assign(static_cast<std::size_t>(sh.nx), {});
    for (int ci = 0; ci < sh.nx; ++ci) {
        const int k = static_cast<int>(std::floor((sh.x0 + ci * g_ - xc) / gc));
        std::array<Key, States>& capKey = sh.capKeys[static_cast<std::size_t>(ci)];
        for (int d = k - 1; d <= k + 1; ++d) {
            if (d < 0 || d >= nc) continue;
            for (std::size_t st = 0; st < States; ++st) {
                const Key& a = at[static_cast<std::size_t>(d)][st];
                if (a.valid() && (!capKey[st].valid() || a.area > capKey[st].area)) capKey[st] = {a.area, 0, 0};
            }
        }
    }
    return true;
}

const std::array<Key, States>& Optimiser::columnAt(RotatingShared& sh, int ci)
{
    const auto i = static_cast<std::size_t>(ci);
    if (sh.capped && !sh.colDone[i]) {
        sh.colKeys[i] = columnKeys(sh, ci);
        sh.colDone[i] = 1;
    }
    return sh.colKeys[i];
}

const std::array<Key, States>& Optimiser::columnCap(const RotatingShared& sh, int ci) const
{
    const auto i = static_cast<std::size_t>(ci);
    return sh.capped && !sh.colDone[i] ? sh.capKeys[i] : sh.colKeys[i];
}

std::array<Key, States> Optimiser::columnKeys(const RotatingShared& sh, int ci)
{
    return keysOf(evalLine(sh.x0 + ci * g_, LineKind::FirstColumn, std::numeric_limits<Real>::infinity())).key;
}

// A row is worked out again only when its print changes (the keys and the touch of the first
// column are all the programme reads of it), and the programme runs again from the lowest row
// that changed. Rows of equal prints have equal keys: the keys of each print met are kept, and
// a row whose print is known takes them without being worked out (its plans are then not kept:
// the rows of the layout chosen are worked out again for their members). The programme's
// answer lives until the next call on the thread.
const Optimiser::Dp& Optimiser::rowsFor(const RotatingShared& sh, RowState& st, Real c)
{
    const int ny = sh.ny;
    if (!st.known) {
        st.prints.assign(static_cast<std::size_t>(ny), {});
        st.keys.resize(static_cast<std::size_t>(ny));
    }
    const Real limit = c - t_ / 2 - kerf_;
    int from = st.known ? ny : 0;
    for (int k = 0; k < ny; ++k) {
        const Real u = sh.y0 + k * g_;
        const std::vector<Interval>& band = sh.rowBands[static_cast<std::size_t>(k)];
        const RowStretches& stretch = sh.stretches[static_cast<std::size_t>(k)];
        RowPrint print = stretch.known ? rowPrintAt(stretch, limit) : linePrint(u, LineKind::Row, limit, band);
        numberPrint(print);
        RowPrint& known = st.prints[static_cast<std::size_t>(k)];
        if (st.known && printsTell() && samePrint(print, known)) continue;
        known = print;
        from = std::min(from, k);
        LineKeys& keys = st.keys[static_cast<std::size_t>(k)];
        const bool numbered = printsTell() && print.numbered;
        if (numbered) {
            const auto found = st.byPrint.find(print.number);
            if (found != st.byPrint.end()) {
                keys = found->second;
                continue;
            }
        }
        evalLine(u, LineKind::Row, limit, st.row, &band);
        keys = keysOf(st.row, packed_);
        if (numbered) st.byPrint.emplace(print.number, keys);
    }
    st.known = true;
    Dp& dp = threadDp();
    runDp(st.keys, LineKind::Row, dp, from);
    return dp;
}

// The rows of one first column position against the best so far. leftmostWins: of equal
// layouts the one at the smaller position replaces the one kept (positions come in any order);
// otherwise the earlier one stays (positions come from the left).
void Optimiser::evaluate(const RotatingShared& sh, RowState& st, int ci, const std::array<Key, States>& colKeys,
                         std::array<Real, States>* rowArea, bool leftmostWins, RotatingFound& found)
{
    const Real c = sh.x0 + ci * g_;
    const Dp& dp = rowsFor(sh, st, c);
    if (rowArea) {
        for (int rs = 0; rs < States; ++rs) {
            const int i = dp.bestAt[static_cast<std::size_t>(rs)];
            (*rowArea)[static_cast<std::size_t>(rs)] =
                i < 0 ? -1.0 : keyOf(dp.at[static_cast<std::size_t>(i)][static_cast<std::size_t>(rs)]).area;
        }
    }
    std::array<Key, States> here{};
    std::array<Choice, States> hereChoice{};
    for (int cs = 0; cs < States; ++cs) {
        const Key& ck = colKeys[static_cast<std::size_t>(cs)];
        if (!ck.valid()) continue;
        for (int rs = 0; rs < States; ++rs) {
            if ((cs & HasHolder) && (rs & HasHolder)) continue;
            const int i = dp.bestAt[static_cast<std::size_t>(rs)];
            if (i < 0) continue;
            const DpEntry& d = dp.at[static_cast<std::size_t>(i)][static_cast<std::size_t>(rs)];
            const Key first = bound_ ? leastFirstRow(d.firstTouch) : firstRow_[d.firstTouch ? 0 : 1];
            const Key k = ck + keyOf(d) + first;
            const int s = cs | rs;
            if (better(k, here[static_cast<std::size_t>(s)])) {
                here[static_cast<std::size_t>(s)] = k;
                hereChoice[static_cast<std::size_t>(s)] = {ci, cs, rs};
            }
        }
    }
    for (int s = 0; s < States; ++s) {
        const Key& k = here[static_cast<std::size_t>(s)];
        if (!k.valid()) continue;
        Key& b = found.best[static_cast<std::size_t>(s)];
        Choice& ch = found.choice[static_cast<std::size_t>(s)];
        const bool take = leftmostWins ? better(k, b) || (!better(b, k) && ci < ch.c) : better(k, b);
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
void Optimiser::searchPositions(RotatingShared& sh, RotatingFound& found, Real* reach)
{
    RowState st;
    std::map<int, std::array<Real, States>> searched;  // position -> the rows' best area per state
    // Asked of the column's cap first, then (where the cap leaves it open) of its keys.
    auto mayReach = [&](const std::array<Real, States>& rowArea, const std::array<Key, States>& col) {
        for (int cs = 0; cs < States; ++cs) {
            const Key& p = col[static_cast<std::size_t>(cs)];
            if (!p.valid()) continue;
            for (int rs = 0; rs < States; ++rs) {
                if (rowArea[static_cast<std::size_t>(rs)] < 0 || ((cs & HasHolder) && (rs & HasHolder))) continue;
                const Key& b = found.best[static_cast<std::size_t>(cs | rs)];
                const Real need = b.valid() ? std::max(b.area, atLeast_) : atLeast_;
                if (p.area + rowArea[static_cast<std::size_t>(rs)] >= need) return true;
            }
        }
        return false;
    };
    auto worthSearching = [&](int ci) {
        const auto right = searched.lower_bound(ci);
        if (right == searched.end()) return true;
        const std::array<Real, States>& rowArea = right->second;
        return mayReach(rowArea, columnCap(sh, ci)) && mayReach(rowArea, columnAt(sh, ci));
    };
    auto search = [&](int ci) {
        std::array<Real, States> rowArea{};
        evaluate(sh, st, ci, columnAt(sh, ci), &rowArea, true, found);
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
            most = std::max(most, combined(columnAt(sh, *ci), top, true));
        *reach = most;
        return;
    }
    std::vector<std::pair<Real, int>> order;
    for (auto ci = begin; ci != end; ++ci)
        if (*ci != rightmost) order.emplace_back(combined(columnCap(sh, *ci), top, false), *ci);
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
void Optimiser::rotatingMembers(const RotatingShared& sh, const RotatingFound& found,
                                std::array<std::vector<TBuzai>, States>& members)
{
    const int chosen = chooseState(found.best, r_, false);
    if (chosen < 0) return;
    const Choice& ch = found.choice[static_cast<std::size_t>(chosen)];
    if (ch.c < 0) return;
    const Real c = sh.x0 + ch.c * g_;
    const LineTable col = evalLine(c, LineKind::FirstColumn, std::numeric_limits<Real>::infinity());
    auto& out = members[static_cast<std::size_t>(chosen)];
    for (const auto& a : lineMembers(col[static_cast<std::size_t>(ch.cs)])) out.push_back({a.second, 0, c, a.first});
    RowState st;
    const Dp& dp = rowsFor(sh, st, c);
    std::vector<TBuzai> rowMembers;
    rebuild(dp, dp.bestAt[static_cast<std::size_t>(ch.rs)], ch.rs, sh.y0, LineKind::Row, c - t_ / 2 - kerf_,
            &sh.rowBands, rowMembers);
    out.insert(out.end(), rowMembers.begin(), rowMembers.end());
}

std::array<Key, States> Optimiser::rotating(std::array<std::vector<TBuzai>, States>* members, Real* reach)
{
    if (reach) *reach = -1.0;
    if (!valid_) return {};
    // The bound credits no member across the piths, so it caps nothing where one may stand.
    if (reach && (holder_ >= 0 || (bound_ && crossKind_ >= 0))) {
        *reach = std::numeric_limits<Real>::infinity();
        return {};
    }
    // The thread's room, kept from one search to the next (searches never run inside each other).
    thread_local RotatingShared sh;
    rotatingSetup(sh);
    RotatingFound found;
    if ((bound_ && !reach) || holder_ >= 0) {
        RowState st;
        for (int ci = 0; ci < sh.nx; ++ci) {
            const auto colKeys = columnKeys(sh, ci);
            if (anyPlan(colKeys)) evaluate(sh, st, ci, colKeys, nullptr, false, found);
        }
    } else if (bound_ && reach) {
        // The coarse bound's question (RotatingMayReach): positions from the right, each passed
        // over where its column with the rows of the last one worked out (which hold as much as
        // its own or more) falls short; the first that does not settles it.
        // A row that may touch the first column at one position may not at a position further
        // right, where the column has moved past the row's end: the rows' keys that bound the
        // positions to the left take every row as one that may touch.
        RowState st;
        std::array<Key, States> here{}, last{};
        bool haveLast = false, open = false;
        int worked = 0;
        auto keysOfRows = [&](const Dp& dp, std::array<Key, States>& out) {
            for (int rs = 0; rs < States; ++rs) {
                const int i = dp.bestAt[static_cast<std::size_t>(rs)];
                if (i < 0) {
                    out[static_cast<std::size_t>(rs)] = Key{};
                    continue;
                }
                const DpEntry& d = dp.at[static_cast<std::size_t>(i)][static_cast<std::size_t>(rs)];
                out[static_cast<std::size_t>(rs)] = keyOf(d) + leastFirstRow(d.firstTouch || anyTouch_);
            }
        };
        for (auto ci = sh.candidates.rbegin(); ci != sh.candidates.rend() && !open; ++ci) {
            const std::array<Key, States>& col = sh.colKeys[static_cast<std::size_t>(*ci)];
            if (haveLast && !reaches(combinedKey(col, last))) continue;
            if (worked++ == CapEffort) {
                open = true;  // not settled with the effort allowed
                break;
            }
            // The keys taking every row as touching bound those that tell touching rows apart:
            // the latter are worked out only where the former reach.
            anyTouch_ = true;
            keysOfRows(rowsFor(sh, st, sh.x0 + *ci * g_), last);
            anyTouch_ = false;
            haveLast = true;
            open = reaches(combinedKey(col, last));
            if (open) {
                thread_local Dp told;
                runDp(st.keys, LineKind::Row, told);
                keysOfRows(told, here);
                open = reaches(combinedKey(col, here));
            }
        }
        *reach = open ? std::numeric_limits<Real>::infinity() : -1.0;
        return found.best;
    } else {
        searchPositions(sh, found, reach);
        if (reach) return found.best;
    }
    if (members) rotatingMembers(sh, found, *members);
    return found.best;
}

int requiredState(const LayoutRules& r)
{
    int need = 0;
    if (r.Shinmochi > 0) need |= HasHolder;
    if (r.Yusen > 0 && r.Komi == 1 && !r.SquaresOptional) need |= HasSquare;
    if (r.Yusen == 0) need |= HasSquare;
    return need;
}

// Of the states that meet the rules, the best one: with the priority beam when any such state
// has it.
int chooseState(const std::array<Key, States>& keys, const LayoutRules& r, bool requireBeam)
{
    const int need = requiredState(r);
    int pick = -1;
    for (int pass = 0; pass < 2 && pick < 0; ++pass) {
        const bool wantBeam = r.Yusen > 0 && pass == 0;
        if (!wantBeam && requireBeam && r.Yusen > 0) break;
        for (int s = 0; s < States; ++s) {
            if ((s & need) != need) continue;
            if (wantBeam && !(s & HasBeam)) continue;
            if (!keys[static_cast<std::size_t>(s)].valid()) continue;
            if (pick < 0 || better(keys[static_cast<std::size_t>(s)], keys[static_cast<std::size_t>(pick)])) pick = s;
        }
    }
    return pick;
}

struct Box {
    Real x0, x1, y0, y1;
};

Box boxOf(const TBuzai& m, const TZaishu& z)
{
    Real hx = z[m.Zaishu].t / 2, hy = z[m.Zaishu].b / 2;
    if (m.Muki == 1) std::swap(hx, hy);
    return {m.X - hx, m.X + hx, m.Y - hy, m.Y + hy};
}

Real distanceTo(const Box& b, Real x, Real y)
{
    const Real dx = std::max({b.x0 - x, 0.0, x - b.x1});
    const Real dy = std::max({b.y0 - y, 0.0, y - b.y1});
    return std::sqrt(dx * dx + dy * dy);
}

Real depthIn(const Box& b, Real x, Real y) { return std::min({x - b.x0, b.x1 - x, y - b.y0, b.y1 - y}); }

// No point strictly inside the box enlarged by margin on every side.
bool clearOfAll(const Box& b, const std::vector<TAxis>& points, Real margin)
{
    for (const TAxis& p : points)
        if (p.x > b.x0 - margin && p.x < b.x1 + margin && p.y > b.y0 - margin && p.y < b.y1 + margin) return false;
    return true;
}

// Whether members shifted by (dx, dy) still lie in the region and keep the pith rule.
bool validShift(const std::vector<TBuzai>& members, const TZaishu& z, const LayoutRegion& region,
                const LayoutRules& r, Real dx, Real dy)
{
    for (const TBuzai& m : members) {
        Box b = boxOf(m, z);
        b = {b.x0 + dx, b.x1 + dx, b.y0 + dy, b.y1 + dy};
        bool inside = false;
        for (const Interval& i : region.Column(b.x0, b.x1)) inside = inside || (i.lo <= b.y0 && b.y1 <= i.hi);
        if (!inside) return false;
        if (r.ClearOf && r.Shinmochi == 0) {
            if (m.Zaishu != r.ClearExempt && !clearOfAll(b, *r.ClearOf, r.PithMargin)) return false;
            continue;
        }
        const bool holds = depthIn(b, r.Pith.x, r.Pith.y) >= r.PithMargin;
        const bool clear = clearOfAll(b, {r.Pith}, r.PithMargin);
        if (!(clear || (holds && r.Shinmochi > 0))) return false;
    }
    return true;
}

// Of the shifts of a whole layout that keep it valid (its counts do not change), the one that
// centres its extent best on the pith, along x and then along y.
void centreLayout(std::vector<TBuzai>& members, const TZaishu& z, const LayoutRegion& region, const LayoutRules& r)
{
    if (members.empty()) return;
    for (int axis = 0; axis < 2; ++axis) {
        Real lo = std::numeric_limits<Real>::infinity(), hi = -lo;
        for (const TBuzai& m : members) {
            const Box b = boxOf(m, z);
            lo = std::min(lo, axis == 0 ? b.x0 : b.y0);
            hi = std::max(hi, axis == 0 ? b.x1 : b.y1);
        }
        const Real want = (axis == 0 ? r.Pith.x : r.Pith.y) - (lo + hi) / 2;
        const int steps = static_cast<int>(std::fabs(want) / r.Grid + 0.5);
        const int dir = want < 0 ? -1 : 1;
        int best = 0;
        for (int k = 1; k <= steps; ++k) {
            const Real d = dir * k * r.Grid;
            if (!validShift(members, z, region, r, axis == 0 ? d : 0.0, axis == 0 ? 0.0 : d)) break;
            best = k;
        }
        for (TBuzai& m : members) (axis == 0 ? m.X : m.Y) += dir * best * r.Grid;
    }
}

}  // namespace

LayoutResult OptimiseLayout(const LayoutRegion& region, const TZaishu& zaishu, const LayoutRules& rules, Real atLeast)
{
    LayoutResult result;
    Optimiser opt(region, zaishu, rules, false);
    opt.findFrom(atLeast);
    std::array<std::vector<TBuzai>, States> members;
    const auto keys = rules.Mawashi ? opt.rotating(&members) : opt.ordinary(&members);
    const int s = chooseState(keys, rules, false);
    if (s < 0) return result;
    result.Found = true;
    result.Members = members[static_cast<std::size_t>(s)];
    centreLayout(result.Members, zaishu, region, rules);
    result.Area = keys[static_cast<std::size_t>(s)].area;
    result.HasPriority = rules.Yusen == 0 ? true : (s & HasBeam) != 0;
    result.Counts = countOf(zaishu, result.Members, rules.Mawashi);
    return result;
}

Real RotatingReach(const LayoutRegion& region, const TZaishu& zaishu, const LayoutRules& rules, bool needBeam)
{
    Optimiser opt(region, zaishu, rules, false);
    opt.capStates(needBeam);
    Real reach = -1.0;
    opt.rotating(nullptr, &reach);
    return reach;
}

namespace {

// The rules on the coarsest of a few grids that the pitch, the kerf and every kind's length
// with its kerf are whole numbers of steps of, for the caps; none where no such grid fits.
// Every run's length is then a whole number of steps too, so that the caps, which look a
// stretch's runs up by its whole steps, credit it with every run that fits in it.
std::optional<LayoutRules> coarseRules(const TZaishu& zaishu, const LayoutRules& rules, Real coarsest)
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

}  // namespace

bool Precedes(const LayoutKey& a, const LayoutKey& b)
{
    return better(Key{a.Area, a.Cuts, a.Turns}, Key{b.Area, b.Cuts, b.Turns});
}

LayoutKey KeyOf(const LayoutResult& r)
{
    if (!r.Found) return {};
    return {r.Area, r.Counts.SawCuts + r.Counts.ExtraCuts, r.Counts.Turns};
}

LayoutKey ColumnsCap(const LayoutRegion& region, const TZaishu& zaishu, const LayoutRules& rules, bool needBeam,
                     Real coarsest)
{
    const LayoutKey none{std::numeric_limits<Real>::infinity(), 0, 0};
    const std::optional<LayoutRules> coarse = coarseRules(zaishu, rules, coarsest);
    if (!coarse) return none;
    try {
        Optimiser opt(region, zaishu, *coarse, true);
        if (!opt.boundsEveryLayout()) return none;
        opt.capStates(needBeam);
        Key most;
        const auto keys = opt.ordinary(nullptr);
        for (int st = 0; st < States; ++st)
            if (keys[static_cast<std::size_t>(st)].valid() && opt.counts(st) &&
                better(keys[static_cast<std::size_t>(st)], most))
                most = keys[static_cast<std::size_t>(st)];
        if (!most.valid()) return {};
        most = most + opt.base();
        return {most.area, most.cuts, most.turns};
    } catch (const std::invalid_argument&) {
        return none;
    }
}

bool RotatingMayReach(const LayoutRegion& region, const TZaishu& zaishu, const LayoutRules& rules,
                      const LayoutKey& need, bool equalCounts, bool needBeam, Real coarsest)
{
    const std::optional<LayoutRules> coarse = coarseRules(zaishu, rules, coarsest);
    if (!coarse) return true;
    try {
        Optimiser opt(region, zaishu, *coarse, true);
        opt.reachFor({need.Area, need.Cuts, need.Turns}, equalCounts);
        opt.capStates(needBeam);
        Real reach = -1.0;
        opt.rotating(nullptr, &reach);
        return reach > 0;
    } catch (const std::invalid_argument&) {
        return true;
    }
}

Real LayoutBound(const LayoutRegion& region, const TZaishu& zaishu, const LayoutRules& rules, bool requirePriority)
{
    Optimiser opt(region, zaishu, rules, true);
    const auto keys = rules.Mawashi ? opt.rotating(nullptr) : opt.ordinary(nullptr);
    // The most of every state a layout may be in, not the state a search would choose: a state
    // of the bound may hold the priority beam where no layout on the grid does, and the layout
    // then found, without the beam, may hold more than any bound state with it.
    opt.capStates(requirePriority);
    Real most = 0.0;
    for (int s = 0; s < States; ++s)
        if (keys[static_cast<std::size_t>(s)].valid() && opt.counts(s))
            most = std::max(most, keys[static_cast<std::size_t>(s)].area);
    return most;
}


Real PithReach(const std::vector<TBuzai>& members, const TZaishu& zaishu, TAxis pith, Real margin, Real angle,
               Real limit)
{
    std::vector<Box> boxes;
    for (const TBuzai& m : members) boxes.push_back(boxOf(m, zaishu));
    // The holder: the member the pith lies in.
    int holder = -1;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        if (depthIn(boxes[i], pith.x, pith.y) > 0) holder = static_cast<int>(i);
    const Real c = std::cos(angle), s = std::sin(angle);
    Real reach = 0.0;
    for (int step = 1;; ++step) {
        const Real d = step * 0.25;
        if (d > limit) break;
        const Real x = pith.x + d * c, y = pith.y + d * s;
        bool ok = true;
        if (holder >= 0) ok = depthIn(boxes[static_cast<std::size_t>(holder)], x, y) > 0;
        else
            for (const Box& b : boxes) ok = ok && distanceTo(b, x, y) >= margin;
        if (!ok) break;
        reach = d;
    }
    return reach;
}

Real PithDirection(const std::vector<TBuzai>& members, const TZaishu& zaishu, TAxis pith, Real margin)
{
    static const int degrees[8] = {90, 270, 0, 180, 45, 135, 225, 315};
    Real best = -1.0, dir = Pi / 2;
    for (int d : degrees) {
        const Real a = d / 180.0 * Pi;
        const Real reach = PithReach(members, zaishu, pith, margin, a, 200.0);
        if (reach > best) {
            best = reach;
            dir = a;
        }
    }
    return dir;
}

}  // namespace lumbrevia
