/*
 * Turns the tolerance option's text into two checked numbers, falls back to the user settings when
 * the option is absent, and adds a tolerance in force to a layout's JSON. ParseTolerance answers a
 * bad text with nullopt; ToleranceFor turns that into an exception carrying the message.
 */
#include "cli/Tolerance.h"

#include <sstream>
#include <stdexcept>

#include "core/Convert.h"
#include "files/UserSettings.h"

namespace lumbrevia::cli {

std::optional<PositionTolerance> ParseTolerance(const std::string& text)
{
    const std::size_t comma = text.find(',');
    // Exactly one comma is accepted: "3,1" passes, "3" and "3,1,0" do not.
    if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos) return std::nullopt;
    PositionTolerance t;
    try {
        t.Shift = TextToReal(text.substr(0, comma));
        t.TurnDegrees = TextToReal(text.substr(comma + 1));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // Written as a negated conjunction so that a NaN, which fails these comparisons, is refused as
    // well; 0 and the two limits are accepted.
    if (!(t.Shift >= 0 && t.Shift <= MaxToleranceMm && t.TurnDegrees >= 0 && t.TurnDegrees <= MaxToleranceDeg))
        return std::nullopt;
    return t;
}

PositionTolerance ToleranceFor(const std::optional<std::string>& option, const std::string& settingsPath)
{
    if (option) {
        const std::optional<PositionTolerance> t = ParseTolerance(*option);
        if (!t) {
            std::ostringstream m;
            m << "オプション --tolerance: '" << *option << "' は MM,DEG (ずれ 0 から " << MaxToleranceMm << " mm, 回転 0 から "
              << MaxToleranceDeg << " 度) ではありません (例 3,1).";
            throw std::invalid_argument(m.str());
        }
        return *t;
    }
    if (settingsPath.empty()) return {};
    const TUserSettings user = ReadUserSettings(UserSettingsPath(settingsPath));
    return {user.ToleranceMm, user.ToleranceDeg};
}

void AddToleranceJson(nlohmann::ordered_json& j, const PositionTolerance& tolerance, Real yieldGivenUp)
{
    if (!tolerance.Any()) return;
    j["tolerance"] = {tolerance.Shift, tolerance.TurnDegrees};
    j["yield_given_up"] = yieldGivenUp;
}

}  // namespace lumbrevia::cli
