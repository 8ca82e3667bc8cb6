#pragma once
// The pattern file Lumbrevia.ptn: the three lumber sizes and the table of default sawing
// patterns.

#include <string>

#include "core/Records.h"
#include "files/MeasuredLog.h"

namespace lumbrevia {

inline constexpr const char* PatternFileName = "Lumbrevia.ptn";

std::string MissingPatternFileMessage();
std::string FaultyPatternFileMessage();

// The largest magnitude of a size or a position (mm) or a pith direction (degrees) in the file:
// ten metres lies far outside any log, and beyond it the drawing's coordinates would leave the
// range of its numbers. A number beyond it makes the file faulty.
constexpr Real MaxPatternNumber = 10000.0;

// Reads the pattern file at path into zaishu and patterns and derives the composite kinds. A
// missing or faulty file (a folder of that name, or a file that cannot be read, is faulty) gives
// ok = false with the fixed message and leaves both records as they were: there is no partial
// load.
ReadResult ReadPatterns(const std::string& path, TZaishu& zaishu, TPatterns& patterns);

// Entries −1..−5: composite members made of the three read kinds lying next to each other
// along b, 2.5 mm apart.
void DeriveComposites(TZaishu& zaishu);

}  // namespace lumbrevia
