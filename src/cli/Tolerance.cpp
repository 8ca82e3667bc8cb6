#include "cli/Tolerance.h"

#include <sstream>
#include <stdexcept>

#include "core/Convert.h"
#include "files/UserSettings.h"

namespace lumbrevia::cli {

std::optional<PositionTolerance> ParseTolerance(const std::string& text)
{
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos) return std::nullopt;
    PositionTolerance t;
    try {
        t.Shift = TextToReal(text.substr(0, comma));
        t.TurnDegrees = TextToReal(text.substr(comma + 1));
    } catch (const std::exception&) {
        return std::nullopt;
    }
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
            m << "--tolerance takes MM,DEG: a shift of 0 to " << MaxToleranceMm << " mm and a turn of 0 to "
              << MaxToleranceDeg << " degrees, e.g. 3,1";
            throw std::invalid_argument(m.str());
        }
        return *t;
    }
    if (settingsPath.empty()) return {};
    const TUserSettings user = ReadUserSettings(UserSettingsPath(settingsPath));
    return {user.ToleranceMm, user.ToleranceDeg};
}

void AddToleranceJson(nlohmann::ordered_json& j, const LogOptimum& optimum)
{
    if (!optimum.Tolerance.Any()) return;
    j["tolerance"] = {optimum.Tolerance.Shift, optimum.Tolerance.TurnDegrees};
    j["yield_given_up"] = optimum.YieldGivenUp;
}

}  // namespace lumbrevia::cli
