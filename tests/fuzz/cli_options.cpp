// The command line's arguments, one to a line of the input: the options are either refused
// with one line that says why, or taken with every value inside its range.

#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "cli/Options.h"

using namespace lumbrevia;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> args;
    std::string arg;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\n') {
            args.push_back(arg);
            arg.clear();
        } else {
            arg += c;
        }
    }
    if (!arg.empty()) args.push_back(arg);
    for (std::string& a : args)
        if (a.find('\0') != std::string::npos) return 0;  // no argument of a process holds one

    cli::Options o;
    const cli::ParsedOptions p = cli::ParseOptions(args, o, 4, "lumbrevia-cli 0");
    if (p.Run) {
        if (!p.Error.empty() || !p.Out.empty()) fuzz::finding("a run with a message");
        if (o.logs.empty()) fuzz::finding("a run without logs");
        auto within = [](const std::optional<int>& v, int lo, int hi) { return !v || (*v >= lo && *v <= hi); };
        if (!within(o.priority, 0, 2) || !within(o.mix, 0, 1) || !within(o.pith, 0, 3) || !within(o.wane, -5, 15) ||
            !within(o.orientation, 0, 4) || !within(o.rank, 1, 2147483647) || !within(o.waneMember, 0, 2147483647) ||
            !within(o.waneEdge, 0, 1) || o.jobs < 1 || o.pngWidth < 16 || o.pngHeight < 16 || o.pngWidth > 20000 ||
            o.pngHeight > 20000)
            fuzz::finding("a value outside its range taken");
        if (o.order && *o.order != "yield" && *o.order != "index") fuzz::finding("an order outside yield and index");
    } else if (p.Exit == 2) {
        if (p.Error.empty() || p.Error.find('\n') != std::string::npos) fuzz::finding("a fault not in one line");
    } else if (p.Exit != 0 || p.Out.empty()) {
        fuzz::finding("neither a run, a fault nor the help");
    }
    return 0;
}
