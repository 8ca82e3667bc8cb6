#pragma once
// The main window's side of automatic generation: adopting the work pattern as the result.

#include <optional>
#include <string>

#include "pipeline/Driver.h"

namespace lumbrevia {

// The relaxation field after adoption: logs above 425 mm (with allowance) need no rotating
// sawing to be relaxed, smaller ones are laid out as if it were.
std::string AdoptedKanwaText(const TLog& log);

// The work pattern as the main result: drawn on image (or its texts alone without one), its
// texts spread over the view, pattern 255 the one shown. Nothing happens, and nullopt comes
// back, when the work pattern has no members.
std::optional<ResultTexts> AdoptWorkPattern(TKidoriRecords& records, TKidoriView& view, TXYImage* image);

}  // namespace lumbrevia
