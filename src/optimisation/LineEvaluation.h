#pragma once
// One line of a layout, a column of standing members or a row of turned ones: the stretches of
// its band inside the region, cut where a member would come too near the piths, and the best
// packing of members in them per state (a table over every stretch length of the best run of
// squares and beams), with the cuts the line's members take inside it.
//
// A line is read at its position (the exact search) or within one grid step of it (the bound:
// the line is credited with the most any position of the step could hold, so that a bound over
// the lines of one grid caps every layout on any finer grid).

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/Records.h"
#include "optimisation/ColumnOptimiser.h"
#include "optimisation/LayoutKey.h"
#include "optimisation/LayoutRegion.h"
#include "optimisation/LayoutStates.h"
#include "selection/SawCuts.h"

namespace lumbrevia {

class LeastCounts;

// WithinStepSquaresAnywhere: within a step, for runs whose squares may stand across the piths
// (ClearExempt 0): a line holding the beam credited only with members clear of the piths, a line
// of squares alone with squares anywhere. It caps no area, but every layout holding the beam
// with its squares taken from the lines that hold the beam: whether such a layout exists.
enum class LineReading { AtPosition, WithinStep, WithinStepSquaresAnywhere };

enum class LineKind { Column, FirstColumn, Row };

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

// The best content of one line in one state.
struct LinePlan {
    LayoutKey key;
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
    // The keys as they are, or packed where the programme packs them: a reader reads the one
    // written.
    union {
        StateKeys key;
        std::array<PackedKey, States> packed;
    };
    std::array<bool, States> touches{};
    bool any = false;  // a plan in some state
    LineKeys() : key() {}
    explicit LineKeys(bool isPacked)
    {
        if (isPacked) new (&packed) std::array<PackedKey, States>();
        else new (&key) StateKeys();
    }
};

LineKeys KeysOf(const LineTable& table, bool packed = false);

// What a line's plans are made of in the programme's eyes: its parts' runs, in order, and
// whether the first part reaches the limit. Lines with the same print have the same keys and
// the same touch of the first column; their members only stand elsewhere.
struct LinePrint {
    bool plain = false;  // false: the line has no print and is always worked out
    int parts = 0;
    bool top = false;
    std::array<const std::array<RunEntry, 4>*, 6> runs{};
    // The print in one number, lines of equal numbers having equal prints (NumberPrint); none
    // where there is no print, or too many kinds of run to number.
    bool numbered = false;
    std::uint64_t number = 0;
};

// A row's stretches without a limit, the piths' zones cut out, from the high end: under a limit
// its stretches are these clipped to the limit (those still long enough to hold a member), so
// its print follows without the band being cut again (RowPrintAt).
struct RowStretches {
    bool known = false;     // false: the print is worked out from the band (PrintOf)
    bool crossing = false;  // a member across the piths may stand in it: no print
    Real lowest = 0.0;      // the low end of its lowest stretch before the zones are cut out
    bool none = true;       // no stretch at all
    std::vector<Part> pieces;
    std::vector<char> closeFrom;  // [k]: two neighbours of pieces k.. lie a kerf apart or less
};

// The changes of line the programme adds: [apart][the first member of the line it follows
// touches the limit].
using LineChanges = std::array<std::array<LayoutKey, 2>, 2>;

inline Real FloorGrid(Real v, Real g) { return std::floor(v / g) * g; }
inline Real CeilGrid(Real v, Real g) { return std::ceil(v / g) * g; }

// The count of a few members as the saw line would cut them.
SawCounts CountOf(const TZaishu& z, const std::vector<TBuzai>& members, int mawashi);

class LineEvaluator {
public:
    // Throws std::invalid_argument where the kinds differ in width, pitch or kerf, or the pitch
    // is no whole number of grid steps.
    LineEvaluator(const LayoutRegion& region, const TZaishu& zaishu, const LayoutRules& rules, LineReading reading);

    // The bound's fewest counts, which a line read within its step is credited with.
    void CreditLeast(const LeastCounts* least) { least_ = least; }

    // The best plans of one line, written over table (only the keys of its old plans are
    // cleared: no field of a plan without a valid key is ever read). band: the region's answer
    // for the line's band (BandAt(u)), when the caller has it.
    void Evaluate(Real u, LineKind kind, Real limit, LineTable& table, const std::vector<Interval>* band = nullptr);
    LineTable Evaluate(Real u, LineKind kind, Real limit)
    {
        LineTable table{};
        Evaluate(u, kind, limit, table);
        return table;
    }
    // The band a line's members cover, across it; within a step the part of it that every
    // position of the step covers.
    std::pair<Real, Real> BandAt(Real u) const { return {(withinStep_ ? u + g_ : u) - t_ / 2, u + t_ / 2}; }
    // A line's print from its band under the limit (a column's first member touches nothing).
    LinePrint PrintOf(Real u, LineKind kind, Real limit, const std::vector<Interval>& band);
    void NumberPrint(LinePrint& p) const;
    static bool SamePrint(const LinePrint& a, const LinePrint& b);
    // Lines of one print have the same keys where positions add up exactly (sizes in 1/64 mm:
    // a run's members then stand exactly a pitch apart wherever it stands), and within a step,
    // where keys follow from the runs (their areas and the fewest counts of the mixes they
    // hold) and rows may touch the limit where the print's highest part reaches it.
    bool PrintsTell() const { return exact_ || withinStep_; }
    void StretchesOf(Real u, const std::vector<Interval>& band, RowStretches& out);
    LinePrint RowPrintAt(const RowStretches& s, Real limit) const;
    // What RowPrintAt reads of the limit, in one number: under two limits of one sign a row's
    // prints are the same (SamePrint: the same parts, the same runs of each, the same touch of
    // the limit; only the entries of the run table holding the highest part's runs may differ).
    // PlainEmpty: a print of no parts; NoSign: no print (the row is always worked out).
    static constexpr std::uint64_t NoSign = 0, PlainEmpty = 1;
    std::uint64_t RowPrintSign(const RowStretches& s, Real limit) const;
    // Members of a plan along its line, from the high end: (position along the line, kind).
    std::vector<std::pair<Real, int>> MembersOf(const LinePlan& plan) const;
    void MembersInto(const LinePlan& plan, std::vector<std::pair<Real, int>>& out) const;
    // The cuts inside one line, from the count of the line alone: they depend only on the kinds
    // in order and on which neighbours touch.
    LayoutKey InsideCost(const std::vector<std::pair<Real, int>>& along, LineKind kind);

    const LayoutRegion& Region() const { return region_; }
    const TZaishu& Zaishu() const { return z_; }
    const LayoutRules& Rules() const { return r_; }
    // False where the rules ask for a holder of a kind the run does not use: no layout.
    bool Valid() const { return valid_; }
    Real Grid() const { return g_; }
    Real Width() const { return t_; }
    Real Pitch() const { return ts_; }
    Real Kerf() const { return kerf_; }
    int Beam() const { return beam_; }
    int Holder() const { return holder_; }
    int CrossKind() const { return crossKind_; }
    int PitchSteps() const { return pitchSteps_; }
    // The states a line can be in: without a holder, none with HasHolder.
    int LineStates() const { return states_; }
    // Sizes, kerf and grid in 1/64 mm: sums and differences of positions are then exact, so a
    // run's members are exactly a pitch apart wherever the run stands.
    bool Exact() const { return exact_; }
    // The programme packs its keys: sizes in 1/64 mm, and no layout can count PackedCounts cuts
    // or turns.
    bool Packed() const { return packed_; }
    // Changes of line from the count of two squares: one line after another (apart: further
    // than a pitch), the first row after the first column, a row after a row.
    const LayoutKey& ColumnChange(bool apart) const { return columnChange_[apart ? 1 : 0]; }
    const LayoutKey& FirstRow(bool apart) const { return firstRow_[apart ? 1 : 0]; }
    const LayoutKey& RowChange(bool touch, bool apart) const { return rowChange_[touch ? 1 : 0][apart ? 1 : 0]; }

private:
    void buildRunTable();
    void buildTransitions();
    const std::array<RunEntry, 4>& runsFor(Real length) const
    {
        if (!(length >= 0)) return NoRuns;
        const auto i = static_cast<std::size_t>(std::floor(length / g_));
        return runTable_[std::min(i, runTable_.size() - 1)];
    }
    // The runs of a stretch of no length: none but the empty one.
    static const std::array<RunEntry, 4> NoRuns;
    const std::vector<Interval>& pithZones(Real a0, Real a1, bool row) const;
    void cutInto(const Interval& s, const std::vector<Interval>& zones, int align, std::vector<Part>& out) const;
    const std::vector<Part>& clearOfPiths(const std::vector<Interval>& clipped, Real a0, Real a1, int align,
                                          std::vector<Part>& parts) const;
    void crossPiths(const std::vector<Interval>& clipped, Real a0, Real a1, int align, LineTable& table);
    // Within a step: a block of the exempt kind across the piths, credited with the most any
    // line of the step holds with one block (its positions continuous, the parts a little
    // generous at the block's ends; a line of more than six parts merged to six, not dropped).
    // Whether some block may reach the line's high end (a row's touch of the first column).
    bool crossPithsWithinStep(const std::vector<Interval>& clipped, Real a0, Real a1, int align, LineTable& table);
    // The stretches from the high end, cut where a member's rectangle enlarged by the margin
    // would hold the one pith point (the rule without ClearOf).
    void pithCut(const std::vector<Interval>& clipped, Real a0, Real a1, int align, std::vector<Part>& parts) const;
    // kinds: the kinds the runs may hold (HasSquare, HasBeam).
    void combineParts(const std::vector<Part>& parts, int holderAfter, Real holderAt, LineTable& table,
                      int kinds = HasSquare | HasBeam);
    // The stretches of a line's band clipped to the limit, on the grid (within a step they are
    // kept whole), those long enough to hold a member; a stretch that begins less than a kerf
    // above the one below it gives way, so that members on both sides keep the kerf.
    void clipBand(const std::vector<Interval>& band, Real limit, std::vector<Interval>& clipped) const;
    // A line's parts when neither a holder nor a member across the piths can stand in it, from
    // the high end; false when one can (the parts then do not tell the line's plans).
    bool plainParts(Real u, LineKind kind, const std::vector<Interval>& clipped, std::vector<Part>& parts);
    // Whether a row's part ending at hi lets its first member touch the limit: within a step, at
    // some position of the first column within its step (the limit given is the lowest).
    bool reachesLimit(Real hi, Real limit) const { return withinStep_ ? hi >= limit : hi == limit; }
    bool quickKey(const LinePlan& plan, LineKind kind, std::uint64_t& key) const;
    // The top of a row's stretches under a limit (RowPrintAt), for the limit last asked: the
    // rows of one first column position share it.
    Real rowTop(Real limit) const
    {
        if (!topKnown_ || std::bit_cast<std::uint64_t>(limit) != std::bit_cast<std::uint64_t>(topLimit_)) {
            top_ = withinStep_ ? limit + g_ : FloorGrid(limit, g_);
            topLimit_ = limit;
            topKnown_ = true;
        }
        return top_;
    }

    const LayoutRegion& region_;
    const TZaishu& z_;
    LayoutRules r_;
    bool withinStep_;
    bool squaresAnywhere_;
    const LeastCounts* least_ = nullptr;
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
    mutable bool topKnown_ = false;
    mutable Real topLimit_ = 0.0, top_ = 0.0;
    // Working room of Evaluate, which never runs inside itself.
    std::vector<Interval> bandScratch_, clippedScratch_;
    std::vector<Part> partsScratch_, wholeScratch_;
    std::vector<std::pair<Real, int>> alongScratch_;
    std::vector<std::int64_t> signatureScratch_;
    struct Acc {
        Real area = -1.0;
        int members = 0;
        std::array<Run, 6> run{};
    };
    std::array<Acc, 4> accRounds_[2];
    int pitchSteps_ = 0;
    int states_ = States;
    std::vector<std::array<RunEntry, 4>> runTable_;
    // Of each entry of the run table, the number of its kind: neighbours with the same runs in
    // every state share one (the entries only grow with the length).
    std::vector<int> runClass_;
    std::map<std::vector<std::int64_t>, LayoutKey> costCache_;  // by the kind of line, then the signature
    bool exact_ = false;
    bool packed_ = false;
    // The cuts inside a line by its kind and the runs of its parts (quickKey), for lines whose
    // members are placed by runs alone.
    std::unordered_map<std::uint64_t, LayoutKey> quickCost_;
    // [apart] for columns and the first row, [the row's first member touches the first
    // column][apart] for rows.
    LayoutKey columnChange_[2];
    LayoutKey firstRow_[2];
    LayoutKey rowChange_[2][2];
};

}  // namespace lumbrevia
