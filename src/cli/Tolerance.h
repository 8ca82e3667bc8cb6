#pragma once
// The optimiser's positioning tolerance on the command line: --tolerance MM,DEG, else the
// user's own settings beside the settings file, else none; and the keys an optimised layout
// made under one adds to its JSON.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "optimisation/LogOptimiser.h"

namespace lumbrevia::cli {

// "MM,DEG": two decimal numbers, 0..MaxToleranceMm mm and 0..MaxToleranceDeg degrees.
std::optional<PositionTolerance> ParseTolerance(const std::string& text);

// The tolerance of a run: option's where given (std::invalid_argument with the message for a
// faulty one), else the user settings' beside settingsPath (std::runtime_error naming the file
// for a faulty file), else none; none either for an empty settingsPath.
PositionTolerance ToleranceFor(const std::optional<std::string>& option, const std::string& settingsPath);

// With a tolerance: "tolerance": [MM, DEG] and "yield_given_up" (points of yield, as the result
// texts compute it, against the best layout without a tolerance). Nothing without one.
void AddToleranceJson(nlohmann::ordered_json& j, const PositionTolerance& tolerance, Real yieldGivenUp);

}  // namespace lumbrevia::cli
