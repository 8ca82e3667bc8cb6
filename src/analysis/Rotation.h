#pragma once
// Turning the shape model about the log axis: towards a pattern's pith direction in 10° steps,
// or to an orientation chosen for generation.

#include <string>

#include "core/Records.h"

namespace lumbrevia {

void RotatePoint(Real& x, Real& y, Real a);

// Turns every section (but the envelope's pith mark) and the four centres by a and stores a in
// Rotation. Returns the caption of the check box 原木回転 for this angle.
std::string RotateLog(TLog& log, Real a);

// The caption 原木回転 shows for an angle a (mirrored when the operator stands behind).
std::string RotationCaption(Real a, bool hanten);

// Turns the log so that its mean pith lies in direction shinDir. Returns the new caption, or
// an empty string when the mean pith is too close to the centre to give a direction (nothing
// turns then).
std::string TurnToPattern(TLog& log, Real shinDir);

// The angle for an orientation of the rotation dialog: 0 bow up, 1 short axis vertical,
// 2 top-end pith left, 3 right, 4 up.
Real RotationForSetting(const TLog& log, int setRotation);

}  // namespace lumbrevia
