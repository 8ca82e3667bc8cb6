#pragma once
// Helpers shared by the generator, the result drawing, the pattern browser, the wane view and the
// production bookkeeping: drawing members, patterns and section outlines, segment and
// member-outline crossings, and the test whether square timber should come next.

#include "core/Records.h"
#include "plot/XYImage.h"

namespace lumbrevia {

// A member of kind −5..2 centred at (x, y), hatched by lumber kind with a cross through each
// piece. The pen is the caller's.
void DrawMember(TXYImage& image, const TZaishu& zaishu, int kind, int muki, Real x, Real y);

// Pattern ptnNo (0..255) with its origin at (x, y): the diameter-class circle (not for the work
// pattern 255), the members, and the red line half a pitch right of the right-most member.
void DrawPattern(TXYImage& image, const TZaishu& zaishu, const TPatterns& patterns, int ptnNo, Real x, Real y);

// The closed outline of a section, with its pith mark when it has one.
void DrawSection(TXYImage& image, const TDanmen& danmen, TJwColor color, Real width);

// Whether A→B and C→D meet, end points included; parallel segments never do.
bool SegmentIntersection(Real& px, Real& py, Real ax, Real ay, Real bx, Real by, Real cx, Real cy, Real dx, Real dy);

// Crossings of the edges of a member's rectangle (sawn section, or finished with finished ≠ 0)
// with the outline of a section, per edge 0 right, 1 top, 2 left, 3 bottom. Slots without a
// point keep what the caller put there; an edge keeps at most ten points, and the count
// includes any beyond that.
int MemberCrossings(const TDanmen& danmen, const TZaishu& zaishu, int kind, int muki, int finished, Real x, Real y,
                    TMarumiSection& points);

// True when square timber should be produced next: squares have priority, or they may be mixed
// in and their share of production is below their share of the targets.
bool SquaresWanted(const TJoken& joken, const TPatterns& patterns, bool excludeWork);

}  // namespace lumbrevia
