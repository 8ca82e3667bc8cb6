#pragma once
// The command line's options: what a call asks for, read from its arguments. A fault in them
// is one line in Japanese that names the option and says what is wrong with its value.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/Prices.h"

namespace lumbrevia::cli {

struct Options {
    std::string dir;
    std::string settings;
    std::string patterns;
    std::optional<int> priority, mix, pith, rotating, wane, axisAtPith, turn, rank, hanten, orientation;
    std::optional<int> waneMember, waneEdge;
    std::optional<std::string> order;
    // The eight shape-correction values, each a decimal number, as given.
    std::optional<std::array<std::string, 8>> correction;
    // The optimiser's positioning tolerance MM,DEG as given (read by cli::ToleranceFor).
    std::optional<std::string> tolerance;
    // The price list of --prices; none: no value is shown.
    std::optional<TPriceList> prices;
    // --objective value: 最適化 seeks the most value (needs prices).
    bool objectiveValue = false;
    bool generate = false;
    bool optimise = false;
    bool fallbackOptimise = false;
    std::string jwc, png, svg, pdf, dxf;
    std::string report;
    int pngWidth = 1600, pngHeight = 1131;
    bool csv = false;
    bool summary = false;
    bool plan = false;
    std::optional<std::string> targets;
    int jobs = 1;
    std::vector<std::string> logs;
};

struct ParsedOptions {
    bool Run = false;   // the options are sound: go on with the logs
    int Exit = 0;       // otherwise the exit code: 0 after the help or the version, 2 after a fault
    std::string Out;    // the help or the version text
    std::string Error;  // the fault, one line
};

// args without the program's name; jobs is the default of -j.
ParsedOptions ParseOptions(const std::vector<std::string>& args, Options& o, int jobs, const std::string& version);

}  // namespace lumbrevia::cli
