#pragma once
// The bound of the column optimiser: every line credited with the most it could hold anywhere
// within one grid step of its position (LineReading::WithinStep), with the fewest cuts and
// turns a line of that area and state takes wherever its members stand, and every change of
// line with the fewest it can take wherever the two lines stand within their steps. The best
// over the lines so credited caps every layout of the family on any finer grid, in area, and
// of layouts of its area in cuts and turns.

#include <array>
#include <optional>

#include "optimisation/ColumnOptimiser.h"
#include "optimisation/LayoutKey.h"
#include "optimisation/LayoutStates.h"
#include "optimisation/LineEvaluation.h"
#include "optimisation/LineProgramme.h"

namespace lumbrevia {

// The fewest cuts and turns a change of line, the first row, or neighbours inside a line can
// take, however the members stand within a grid step.
class LeastCounts {
public:
    explicit LeastCounts(LineEvaluator& lines);

    // What the count of a whole layout adds to the sum of its lines and changes: its first
    // member.
    const LayoutKey& Base() const { return base_; }
    LayoutKey Change(LineKind kind, bool apart, bool touch) const
    {
        return change_[kind == LineKind::Row ? 1 : 0][apart ? 1 : 0][touch ? 1 : 0];
    }
    // The programme's changes; anyTouch: every line taken as one whose first member may touch
    // the limit.
    LineChanges Changes(LineKind kind, bool anyTouch = false) const;
    LayoutKey FirstRow(bool touch) const { return first_[touch ? 1 : 0]; }
    // The fewest cuts inside a line holding the members of a plan, or any other mix of the
    // kinds of the same area and the same kinds present: what a line of that area in that
    // state takes at least, wherever its members stand.
    LayoutKey Inside(const LinePlan& plan, LineKind kind) const;

private:
    LayoutKey inside(LineKind kind, int ns, int nb) const;
    struct Pairs {
        LayoutKey unlike, like, likeAgain;
    };
    const TZaishu& z_;
    bool exact_;
    int beam_;
    std::int64_t unitsS_ = 0, unitsB_ = 0;  // what a square and a beam count for, in 1/4096 mm²
    LayoutKey base_{0.0, 0, 0};
    // [rows][apart][the line's first member may touch the limit]
    LayoutKey change_[2][2][2];
    LayoutKey first_[2];  // [may touch]
    // [kind of line]: neighbours of two kinds; like ones, every second of which the saw may cut
    // from the other side.
    std::array<Pairs, 3> pairs_{};
};

class BoundSearch {
public:
    // Throws std::invalid_argument as LineEvaluator does. reading: WithinStep, or
    // WithinStepSquaresAnywhere for whether a layout holding the beam exists.
    BoundSearch(const LayoutRegion& region, const TZaishu& zaishu, const LayoutRules& rules,
                LineReading reading = LineReading::WithinStep);

    // The bound's best key per state, the base not added: columns (rules.Mawashi 0) or a first
    // column and rows (every first column position worked out).
    StateKeys Columns();
    StateKeys Rotating();
    // The bound's question for the rotating family: may a layout in a counted state come before
    // need (or equal it, where equalCounts)? First column positions are taken from the right,
    // each passed over where its column with the rows of the last position worked out falls
    // short; true where the effort runs out or the bound caps nothing (a member may hold the
    // pith).
    bool RotatingMayReach(const LayoutKey& need, bool equalCounts, const CountedStates& counted);
    // The first column at u credited with the most a first column within its step holds.
    LineTable FirstColumn(Real u);

    const LayoutKey& Base() const { return least_.Base(); }
    // Every layout the exact search can find: its lines within their steps, a block of the
    // exempt kind across the piths included. Not so for the reading of whether a layout holding
    // the beam exists (WithinStepSquaresAnywhere), which credits no block in a line of the beam.
    bool BoundsEveryLayout() const { return !squaresAnywhere_; }
    bool Valid() const { return lines_.Valid(); }

private:
    LineEvaluator lines_;
    LeastCounts least_;
    bool squaresAnywhere_;
};

// The rules on the coarsest of a few grids (at most coarsest) that the pitch, the kerf and
// every kind's length with its kerf are whole numbers of steps of, for the caps; none where no
// such grid fits. Every run's length is then a whole number of steps too, so that the caps,
// which look a stretch's runs up by its whole steps, credit it with every run that fits in it.
std::optional<LayoutRules> CoarseRules(const TZaishu& zaishu, const LayoutRules& rules, Real coarsest = 2.5);

}  // namespace lumbrevia
