#pragma once
// The one rule a layout must keep to be sawn: every member inside the allowance outline (every
// corner inside, no edge crossing it), one kerf from every other member, and clear of the pith
// where its kind may not hold it. The generator, the optimiser, the pattern table and the
// command line's soundness keys all ask here, and nowhere else.

#include <vector>

#include "core/Records.h"

namespace lumbrevia {

// Index of the allowance outline in Log.Danmen.
inline int AllowanceSection(const TLog& log) { return log.LNum + 2; }

// A member of a kind that may not hold the pith keeps its rectangle, enlarged by this margin on
// every side, off the pith of every section.
inline constexpr Real PithMargin = 12.5;

// Logs above this (KeiVAlw, mm) are laid out in rows of turned members where rotating sawing
// is allowed; at or below it rotating sawing is what a pattern needs relaxed.
inline constexpr Real RotatingSawingAbove = 425;

// Whether rows of turned members apply to a log of this diameter (with allowance).
inline bool RotatingSawingFor(Real keiVAlw, bool mawashi) { return mawashi && keiVAlw > RotatingSawingAbove; }

// Which kinds may hold the pith under 心持ち許容 (0 不可, 1 正角, 2 平角, 3 両方).
inline bool SquaresMayHoldPith(int shinmochi) { return shinmochi % 2 == 1; }
inline bool BeamsMayHoldPith(int shinmochi) { return shinmochi >= 2; }
// A piece of kind 0..2, or a composite (all of its pieces must be free to count as free).
bool KindMayHoldPith(int kind, int shinmochi);

// Whether a point lies inside a section's outline 1..37 (even-odd rule).
bool InsideOutline(const TDanmen& danmen, Real x, Real y);

// The sawn rectangle of a piece.
struct MemberBox {
    Real X0 = 0, X1 = 0, Y0 = 0, Y1 = 0;
};
MemberBox BoxOf(const TZaishu& zaishu, int kind, int muki, Real x, Real y);

// The pieces of a member as the work pattern stores them (kind 0..2), at their own centres.
std::vector<TBuzai> PiecesOf(const TZaishu& zaishu, int kind, int muki, Real x, Real y);

// A member touches the outline as the generator's moves leave it, on the step that meets it:
// it may lie across it by less than one slide step.
inline constexpr Real OutlineTouch = 0.05;

// A default pattern is made for its diameter-class circle, and a log counts as of a class from
// half a millimetre of diameter below it: a table pattern's member may lie across the log's
// allowance outline by this much.
inline constexpr Real TablePatternTouch = 0.5;

// Inside the outline (points 1..37 of a section): every corner inside, no outline segment
// passing through the rectangle shrunk by touch on every side. Touching is inside.
bool InsideAllowance(const TDanmen& outline, const MemberBox& box, Real touch = OutlineTouch);

// The least distance from the rectangle to the outline: positive where the rectangle lies
// wholly inside, negative (how far it pokes out, at most) where it crosses or leaves it.
Real Clearance(const TDanmen& outline, const MemberBox& box);

// Two rectangles keep the pitch when they lie at least a kerf apart across x or across y.
bool KeepsPitch(const MemberBox& a, const MemberBox& b, Real kerf);
bool KeepsPitch(const MemberBox& box, const std::vector<MemberBox>& others, Real kerf);
// The gap the generator's composite members keep between their pieces.
inline constexpr Real CompositeGap = 2.5;
// The saw's kerf between two neighbours: a square's pitch less its width, or the composites'
// gap where that is smaller (their pieces stand that far apart whatever the sizes say).
Real KerfOf(const TZaishu& zaishu);

// No point strictly inside the rectangle enlarged by PithMargin on every side.
bool ClearOfPiths(const MemberBox& box, const std::vector<TAxis>& piths);
// The piths of the log's sections 0..LNum (the sections' element 0).
std::vector<TAxis> PithsOf(const TLog& log);
// The pith rule: a kind that may hold the pith is free, any other keeps clear of every pith.
bool PithAllowed(const MemberBox& box, int kind, int shinmochi, const std::vector<TAxis>& piths);

// A whole layout on a log: pieces (kind 0..2) at absolute positions in the log's coordinates,
// checked against its allowance outline (Danmen[LNum+2], built) and the piths of its sections.
struct LayoutSoundness {
    bool Sound = true;
    Real Clearance = 0;  // the least over the pieces; 0 for no piece
};
// touch: how far a piece may lie across the outline (OutlineTouch, or TablePatternTouch for a
// pattern of the table).
LayoutSoundness CheckLayout(const TLog& log, const TZaishu& zaishu, int shinmochi, const std::vector<TBuzai>& pieces,
                            Real touch = OutlineTouch);
// The same for a pattern whose members stand relative to the log's inscribed centre (the work
// pattern on the log it was laid out for, a table pattern as the result drawing lays it).
LayoutSoundness CheckPattern(const TLog& log, const TZaishu& zaishu, int shinmochi, const TPtn& pattern,
                             Real touch = OutlineTouch);

}  // namespace lumbrevia
