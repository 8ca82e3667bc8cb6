#pragma once
// The best layout of members inside a region, in the families the saw line cuts: columns of
// standing members (ordinary sawing), or one first column at the right followed by rows of
// turned members (rotating sawing). Column and row positions are searched exhaustively on a
// grid, members are packed along each column or row, and the layout with the most sawn area
// wins; of equal areas the one with fewer saw cuts, then fewer log turns.
//
// Alongside, an upper bound that no layout of the same family reaches, on any finer grid or
// with positions anywhere: every column or row is credited with the most it could hold
// anywhere within one grid step of its position.

#include <array>
#include <optional>
#include <vector>

#include "core/Records.h"
#include "generation/SawingRule.h"
#include "optimisation/LayoutKey.h"
#include "optimisation/LayoutRegion.h"
#include "selection/SawCuts.h"

namespace lumbrevia {

struct LayoutRules {
    int Yusen = 0;      // priority kind: 0 正角 (squares only), 1 平角24cm, 2 平角27cm
    int Komi = 0;       // 1: squares mixed into a flat-beam layout, at least one of them
    int Shinmochi = 0;  // 0 no member's rectangle enlarged by PithMargin holds the pith; 1 a square
                        // holds it, 2 the priority flat beam (with PithMargin to spare on every
                        // side), every other member's enlarged rectangle clear of it
    int Mawashi = 0;    // 0 columns; 1 a first column and at least one row of turned members
    TAxis Pith;         // where the pith is taken to lie
    Real PithMargin = lumbrevia::PithMargin;
    Real Grid = 0.25;   // step of column, row and member positions, mm
    // Where set, and Shinmochi is 0, the pith rule of a real log in place of the one above: no
    // member's rectangle enlarged by PithMargin on every side holds one of these points (the
    // piths of all its sections) strictly inside. An empty list sets no pith rule.
    std::optional<std::vector<TAxis>> ClearOf;
    // With ClearOf: the kind (0 squares, or the priority beam) that may hold those points; −1
    // none. Its members may stand anywhere in a stretch, the others keep the rule.
    int ClearExempt = -1;
    // With Komi 1: squares may be mixed in, but a layout without them counts as well.
    bool SquaresOptional = false;
    // Where set, layouts rank by value in place of sawn area: the weights of the kinds 0 正角,
    // 1 平角24cm, 2 平角27cm, each what a member earns per mm² of its sawn section (the price
    // list's ValuePerSawnArea). Every search and bound of the family then sums ObjectiveArea in
    // place of the sawn section: a bound over the sawn area is one over the value.
    std::optional<std::array<Real, 3>> Weights;
    // With Weights: the kind whose members count, besides their value, one part in ObjectiveTies
    // of the value's unit more (TieKindOf), so that of layouts of equal value the one of more
    // sawn area comes first; −1 none.
    int TieKind = -1;
};

// With weights, a member's value counts in units of 1/ObjectiveTies of 1/4096 mm², and the
// members of the tie kind one unit more: no layout holds as many as ObjectiveTies of them
// (TieKindOf), so the units of value decide first and the count of the tie kind second.
inline constexpr int ObjectiveTies = 128;

// The tie kind of a run whose layouts hold squares and the flat beam of kind beam (1, 2; 0 for
// squares alone, compared in their tier with layouts of that beam): of two layouts of the two
// kinds of equal value, the one of more sawn area holds more members of the kind that earns
// less per mm² of its sawn section, and as many of the other fewer. −1 where both earn alike
// (equal value is then equal area), where the weights are none, or where a region of area
// room could hold ObjectiveTies members of that kind.
int TieKindOf(const TZaishu& zaishu, const std::array<Real, 3>& weights, int beam, Real room);

// What a member of kind counts for in the order of layouts: its sawn section t × b; with
// weights, the section times its kind's weight over the largest weight, rounded to whole
// 1/4096 mm² (the unit of the exact sums), times ObjectiveTies, plus one for a member of the
// tie kind, so that value orders layouts as area does otherwise, and area orders layouts of
// equal value. Weights of which none is above 0 count as none.
Real ObjectiveArea(const TZaishu& zaishu, const LayoutRules& rules, int kind);

struct LayoutResult {
    bool Found = false;
    std::vector<TBuzai> Members;  // in sawing order, positions on the grid
    Real Area = 0.0;              // sawn area, mm² (with Weights: the sum of ObjectiveArea)
    bool HasPriority = false;     // a member of the priority kind is in it
    SawCounts Counts;             // CountSawCuts of the layout
};

// The layout's place in the order of layouts (LayoutKey.h).
LayoutKey KeyOf(const LayoutResult& r);

// The best layout under the rules. The priority kind must appear in it whenever some layout
// under the rules can hold one. All kinds used must share t, ts and one kerf (bs − b = ts − t).
// atLeast (rotating sawing without a holder; ignored otherwise): every layout of at least this
// sawn area is still found, in every state, but where the best lies below it the result may be
// a worse layout or none; a caller that needs only layouts of that area or more (one found
// elsewhere already has it) saves the first column positions that cannot reach it.
LayoutResult OptimiseLayout(const LayoutRegion& region, const TZaishu& zaishu, const LayoutRules& rules,
                            Real atLeast = -1.0);

// The upper bound of the sawn area over every layout of the family under the rules, with
// column and row positions anywhere (not only on the grid). requirePriority: count only
// layouts that hold a member of the priority kind; otherwise every layout, with it or without
// (OptimiseLayout returns one without it where none with it fits on its grid).
Real LayoutBound(const LayoutRegion& region, const TZaishu& zaishu, const LayoutRules& rules, bool requirePriority);

// Caps on what a run can give a caller that searches many regions and keeps only layouts that
// beat or equal one it has: each counts only the states a layout of the run may be chosen in
// (those holding what the rules require, and the priority beam where needBeam says a layout
// without it is thrown away), so no layout OptimiseLayout returns and the caller keeps lies
// above them.
//
// RotatingReach (rules.Mawashi 1): the most a first column position with the rows of the
// rightmost one could hold (the rows only hold more as the column moves right). +∞ where a
// member holds the pith (no such cap is known), −1 where no first column fits. Costs a small
// part of the search.
Real RotatingReach(const LayoutRegion& region, const TZaishu& zaishu, const LayoutRules& rules, bool needBeam = false);

// The caps below are keys in that order: no layout of the run comes before them. Their area
// is the bound's; their cuts and turns are the fewest a layout of that area can take (each
// line its members' fewest inside it, each change of line its fewest), so that of layouts
// as large as the cap none saws with fewer.
//
// ColumnsCap (rules.Mawashi 0), on the rules' grid or any finer one: the bound worked out on a
// coarse grid (every column credited with the most it could hold within a coarse step). Area
// −1 where no column fits; +∞ where the bound caps nothing (no coarse grid fits the pitch). coarsest: the coarse grid at most this (a finer
// one gives a tighter cap for more work).
LayoutKey ColumnsCap(const LayoutRegion& region, const TZaishu& zaishu, const LayoutRules& rules,
                     bool needBeam = false, Real coarsest = 2.5);

// RotatingMayReach (rules.Mawashi 1), on the rules' grid or any finer one: false only where
// the bound (LayoutBound's, worked out on a coarse grid, with the fewest cuts and turns as
// in the caps) shows that no layout comes before need, or equals it where equalCounts. First
// column positions are taken from the right, each passed over where its column with the rows
// of the last position worked out falls short (the rows hold less as the column moves left);
// a few positions' rows at most are worked out. True where the bound cannot tell (a member
// may hold the pith, no coarse grid fits the pitch, or the effort runs out).
bool RotatingMayReach(const LayoutRegion& region, const TZaishu& zaishu, const LayoutRules& rules,
                      const LayoutKey& need, bool equalCounts, bool needBeam = false, Real coarsest = 2.5);

// BeamLayoutMayExist, on the rules' grid or any finer one: false only where no layout of the
// run holds the priority beam. For a run whose squares may stand across the piths (ClearExempt
// 0) and whose layouts need hold no squares, where the caps above, worked out with no pith rule
// at all, cannot tell: every layout holding the beam, its squares taken from the lines that
// hold the beam, is one whose lines of the beam keep clear of the piths and whose lines of
// squares stand anywhere, and the bound over such lines has none in a state with the beam.
// True where the run is not of that kind.
bool BeamLayoutMayExist(const LayoutRegion& region, const TZaishu& zaishu, const LayoutRules& rules,
                        Real coarsest = 2.5);

// The pattern's pith direction (radians): for a layout without a pith-holding member, the
// direction, among the eight of the compass, in which the pith can move furthest from the pith
// point before it comes within margin of a member; for a holding layout (the pith inside a
// member), the direction in which it can move furthest inside the holding member. Of equal
// reaches the first of 90°, 270°, 0°, 180°, 45°, 135°, 225°, 315° wins.
Real PithDirection(const std::vector<TBuzai>& members, const TZaishu& zaishu, TAxis pith, Real margin);

// How far the pith can move from the pith point in direction angle before it comes within
// margin of a member (no holder), or before it leaves the holder;
// searched up to limit in steps of 0.25 mm.
Real PithReach(const std::vector<TBuzai>& members, const TZaishu& zaishu, TAxis pith, Real margin, Real angle,
               Real limit);

}  // namespace lumbrevia
