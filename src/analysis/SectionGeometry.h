#pragma once
// The geometric model of the log: inscribed and circumscribed circles of an outline, centred end
// sections, intermediate sections carrying the bow, the envelope and the pith offset.

#include "core/Records.h"

namespace lumbrevia {

struct CircleFit {
    Real cx = 0.0;
    Real cy = 0.0;
    Real r = 0.0;
    Real dir = 0.0;  // along the short axis: the farthest point's measuring angle turned by 90°
};

struct FitTrace {
    int passes = 0;
};

// Hill climb of the extreme distance from a moving centre to the outline points 1..36.
CircleFit FitCircle(const TDanmen& section, bool inscribed, FitTrace* trace = nullptr);

// Inscribed circle of an end section; unless the axis is the pith, the section is moved so
// that this centre becomes the origin and (0, 0, r) is returned.
CircleFit CentreSection(TDanmen& section, bool axisAtPith);

// Height above the chord of a circular arc of rise h over the half-span L at distance x from
// the apex. A negative rise gives the mirrored arc, below the chord.
Real BowOffset(Real h, Real L, Real x);

void InterpolateSections(TLog& log);
void BuildEnvelope(TLog& log);
void MeasurePithOffset(TLog& log);

// 2 × Trunc(SueKeiR / 10 × 1.005): the top-end inscribed radius in cm, allowed to fall 0.5 %
// short of a whole centimetre, doubled.
int DiameterClass(Real sueKeiR);

// The analysis takes end sections, a length and a bow that lie within this many mm of the axis,
// and everything it derives lies within ten times as much; beyond either the log is absurd.
constexpr Real MaxExtent = 1e5;

// The whole analysis after reading: centred ends, diameter class, bow, envelope, its circles
// and the pith offset. false when the log is absurd: its measured part beyond MaxExtent or not
// finite, or a derived value not finite or beyond ten times MaxExtent (a circle fit that never
// left its start, a bow too slight or too great for its arc). The log then holds whatever the
// analysis had reached and must not be shown.
bool AnalyseLog(TLog& log, bool axisAtPith);

}  // namespace lumbrevia
