/*
 * Loads a JSON file of optional settings into typed fields and saves them back. Reading keeps the
 * whole parsed tree in All beside the fields taken from it; writing lays the fields over a copy of
 * that tree, so keys unknown here survive a round trip only when the struct being saved came from
 * the reader. The private helpers check one value or object each and throw with the file's path
 * and the key at fault.
 */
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
    // Either separator counts, and it stays in the folder: "a/b/Lumbrevia.ini" gives
    // "a/b/Lumbrevia.user.json". A bare file name gives a bare file name, relative to the working
    // directory.
    const std::size_t slash = settingsPath.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string() : settingsPath.substr(0, slash + 1);
    return folder + UserSettingsFileName;
}

namespace {

bool inRange(const nlohmann::json& v, Real max)
{
    // The type test must come first, since get would throw the library's own exception on a string
    // or an object. Both ends are allowed.
    return v.is_number() && std::isfinite(v.get<Real>()) && v.get<Real>() >= 0 && v.get<Real>() <= max;
}

Real readNumber(const nlohmann::json& object, const char* key, Real max, const std::string& path,
                const char* part = "optimiser")
{
    // An absent key reads as 0. The test also guards the lookup below: on a const object, [] may
    // not be used with a missing key.
    if (!object.contains(key)) return 0.0;
    const nlohmann::json& v = object[key];
    if (!inRange(v, max)) {
        std::ostringstream m;
        // Cast to an integer so that a large limit prints as plain digits, not in exponent form.
        m << path << ": " << part << "." << key << " must be a number from 0 to " << static_cast<long long>(max);
        throw std::runtime_error(m.str());
    }
    return v.get<Real>();
}

// One of two words; absent: the first.
bool readChoice(const nlohmann::json& object, const char* part, const char* key, const char* off, const char* on,
                const std::string& path)
{
    if (!object.contains(key)) return false;
    const nlohmann::json& v = object[key];
    // A value that is no string equals neither word and so ends in the error, without a type test.
    if (v == off) return false;
    if (v == on) return true;
    throw std::runtime_error(path + ": " + part + "." + key + " must be \"" + off + "\" or \"" + on + "\"");
}

TPriceList readPrices(const nlohmann::json& o, const std::string& path)
{
    std::ostringstream range;
    range << static_cast<long long>(MaxPricePerM3);
    if (!o.is_object()) throw std::runtime_error(path + ": prices must be an object");
    // A missing per_m3 becomes null, which fails the array test and gets the same message as a
    // malformed one.
    const nlohmann::json& each = o.contains("per_m3") ? o["per_m3"] : nlohmann::json();
    bool sound = each.is_array() && each.size() == PriceKinds;
    for (std::size_t k = 0; sound && k < each.size(); ++k) sound = inRange(each[k], MaxPricePerM3);
    if (!sound)
        throw std::runtime_error(path + ": prices.per_m3 must be three prices (正角, 平角24cm, 平角27cm), each a number from 0 to " +
                                 range.str());
    TPriceList p;
    for (std::size_t k = 0; k < PriceKinds; ++k) p.PerM3[k] = each[k].get<Real>();
    // Tested here because readNumber gives 0 for an absent key, while an absent log price must
    // stay distinct from a price of 0.
    if (o.contains("log_per_m3")) p.LogPerM3 = readNumber(o, "log_per_m3", MaxPricePerM3, path, "prices");
    return p;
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
        // The library's exceptions do not derive from std::runtime_error, so they are turned into
        // the type callers are promised.
        throw std::runtime_error(path + ": not a JSON settings file (" + e.what() + ")");
    }
    if (!s.All.is_object()) throw std::runtime_error(path + ": not a JSON settings file (no object at the top)");
    if (s.All.contains("optimiser")) {
        const nlohmann::json& o = s.All["optimiser"];
        if (!o.is_object()) throw std::runtime_error(path + ": optimiser must be an object");
        s.ToleranceMm = readNumber(o, "tolerance_mm", MaxToleranceMm, path);
        s.ToleranceDeg = readNumber(o, "tolerance_deg", MaxToleranceDeg, path);
        s.OptimiseValue = readChoice(o, "optimiser", "objective", "area", "value", path);
    }
    if (s.All.contains("prices")) s.Prices = readPrices(s.All["prices"], path);
    if (s.All.contains("selection")) {
        const nlohmann::json& o = s.All["selection"];
        if (!o.is_object()) throw std::runtime_error(path + ": selection must be an object");
        s.OrderByValue = readChoice(o, "selection", "order", "settings", "value", path);
    }
    return s;
}

void WriteUserSettings(const std::string& path, const TUserSettings& settings)
{
    nlohmann::json all = settings.All.is_object() ? settings.All : nlohmann::json::object();
    // On a missing key [] inserts null, which this then replaces with an empty object, as it does
    // any other non-object.
    if (!all["optimiser"].is_object()) all["optimiser"] = nlohmann::json::object();
    all["optimiser"]["tolerance_mm"] = settings.ToleranceMm;
    all["optimiser"]["tolerance_deg"] = settings.ToleranceDeg;
    // The choices are written only once made, so that a file without them reads as before.
    if (settings.OptimiseValue || all["optimiser"].contains("objective"))
        all["optimiser"]["objective"] = settings.OptimiseValue ? "value" : "area";
    if (settings.Prices) {
        if (!all["prices"].is_object()) all["prices"] = nlohmann::json::object();
        all["prices"]["per_m3"] = settings.Prices->PerM3;
        // Without the erase, a log price removed by the user would come back from the copied tree.
        if (settings.Prices->LogPerM3) all["prices"]["log_per_m3"] = *settings.Prices->LogPerM3;
        else all["prices"].erase("log_per_m3");
    } else {
        // The whole object goes, since the reader demands a valid per_m3 wherever prices is
        // present.
        all.erase("prices");
    }
    // The contains test keeps [] from inserting a null selection, which the next read would
    // refuse. Once the object exists, order is written even when false, so an earlier "value" is
    // reset to "settings".
    if (settings.OrderByValue || (all.contains("selection") && all["selection"].is_object())) {
        if (!all["selection"].is_object()) all["selection"] = nlohmann::json::object();
        all["selection"]["order"] = settings.OrderByValue ? "value" : "settings";
    }
    // Written as every file is: through a link into the file it points to, whole or not at all.
    try {
        WriteFileReplacing(path, all.dump(2) + "\n");
    } catch (const FileError& e) {
        throw std::runtime_error(path + ": cannot be written (" + e.reason() + ")");
    }
}

}  // namespace lumbrevia
