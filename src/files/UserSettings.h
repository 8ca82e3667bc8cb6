#pragma once
// The user's own settings that the settings file (Lumbrevia.ini, whose lines other programs and
// older versions read) has no line for: a JSON file, Lumbrevia.user.json, beside the settings
// file. Each part of the program keeps its own object in it; objects and keys this version does
// not know are kept as they were when the file is written again, so that a newer version's
// settings survive an older one.
//
//   {"optimiser": {"tolerance_mm": 3.0, "tolerance_deg": 1.0, "objective": "value"},
//    "prices": {"per_m3": [60000, 72000, 80000], "log_per_m3": 20000},
//    "selection": {"order": "value"}}
//
// "prices" is the price list (円 per m³ of finished 正角, 平角24cm, 平角27cm, and optionally of
// log); without it no value is shown. "objective" is what 最適化 seeks ("area" or "value");
// "order" "value" ranks the candidates by value in place of the settings file's 表示順.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/Prices.h"
#include "core/Records.h"

namespace lumbrevia {

inline constexpr const char* UserSettingsFileName = "Lumbrevia.user.json";

// The largest positioning tolerance the settings and the command line accept.
inline constexpr Real MaxToleranceMm = 50.0;
inline constexpr Real MaxToleranceDeg = 10.0;

struct TUserSettings {
    // The optimiser's positioning tolerance: shifts up to ToleranceMm in any direction, turns up
    // to ToleranceDeg either way. 0, 0: none.
    Real ToleranceMm = 0.0;
    Real ToleranceDeg = 0.0;
    // 最適化 seeks the most value (with a price list) in place of the most area.
    bool OptimiseValue = false;
    std::optional<TPriceList> Prices;
    // The candidates ranked by value (with a price list), whatever the settings file's 表示順.
    bool OrderByValue = false;
    nlohmann::json All = nlohmann::json::object();  // the whole file as read, written back with the above
};

// The user settings file beside the settings file at settingsPath.
std::string UserSettingsPath(const std::string& settingsPath);

// Reads the file; a file that does not exist gives the defaults. Throws std::runtime_error
// naming the file and the fault for a file that cannot be read, is not JSON, or holds a value
// out of range (nothing is changed then).
TUserSettings ReadUserSettings(const std::string& path);

// Writes the file whole (through a file beside it, renamed over it, so that a failed write
// leaves the old one). Throws std::runtime_error naming the file when it cannot be written.
void WriteUserSettings(const std::string& path, const TUserSettings& settings);

}  // namespace lumbrevia
