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

// Reads the pattern file at path into zaishu and patterns and derives the composite kinds. A
// missing or faulty file gives ok = false with the fixed message and leaves both records as
// they were: there is no partial load.
ReadResult ReadPatterns(const std::string& path, TZaishu& zaishu, TPatterns& patterns);

// Entries −1..−5: composite members made of the three read kinds lying next to each other
// along b, 2.5 mm apart.
void DeriveComposites(TZaishu& zaishu);

}  // namespace lumbrevia
