#include "files/UserSettings.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/Platform.h"

namespace lumbrevia {

std::string UserSettingsPath(const std::string& settingsPath)
{
    const std::size_t slash = settingsPath.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string() : settingsPath.substr(0, slash + 1);
    return folder + UserSettingsFileName;
}

namespace {

Real readNumber(const nlohmann::json& object, const char* key, Real max, const std::string& path)
{
    if (!object.contains(key)) return 0.0;
    const nlohmann::json& v = object[key];
    if (!v.is_number() || !std::isfinite(v.get<Real>()) || v.get<Real>() < 0 || v.get<Real>() > max) {
        std::ostringstream m;
        m << path << ": optimiser." << key << " must be a number from 0 to " << max;
        throw std::runtime_error(m.str());
    }
    return v.get<Real>();
}

}  // namespace

TUserSettings ReadUserSettings(const std::string& path)
{
    TUserSettings s;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::FILE* probe = std::fopen(path.c_str(), "rb");
        if (!probe) return s;  // no file yet: the defaults
        std::fclose(probe);
        throw std::runtime_error(path + ": cannot be read");
    }
    try {
        s.All = nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(path + ": not a JSON settings file (" + e.what() + ")");
    }
    if (!s.All.is_object()) throw std::runtime_error(path + ": not a JSON settings file (no object at the top)");
    if (s.All.contains("optimiser")) {
        const nlohmann::json& o = s.All["optimiser"];
        if (!o.is_object()) throw std::runtime_error(path + ": optimiser must be an object");
        s.ToleranceMm = readNumber(o, "tolerance_mm", MaxToleranceMm, path);
        s.ToleranceDeg = readNumber(o, "tolerance_deg", MaxToleranceDeg, path);
    }
    return s;
}

void WriteUserSettings(const std::string& path, const TUserSettings& settings)
{
    nlohmann::json all = settings.All.is_object() ? settings.All : nlohmann::json::object();
    if (!all["optimiser"].is_object()) all["optimiser"] = nlohmann::json::object();
    all["optimiser"]["tolerance_mm"] = settings.ToleranceMm;
    all["optimiser"]["tolerance_deg"] = settings.ToleranceDeg;
    // Written as every file is: through a link into the file it points to, whole or not at all.
    try {
        WriteFileReplacing(path, all.dump(2) + "\n");
    } catch (const FileError& e) {
        throw std::runtime_error(path + ": cannot be written (" + e.reason() + ")");
    }
}

}  // namespace lumbrevia
