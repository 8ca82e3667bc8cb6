// A pattern file, read, and when it is sound every pattern weighed against a shipped log and
// the selection run under every panel condition: yields finite, candidates inside the table.

#include <cstdint>

#include "FuzzSupport.h"
#include "analysis/SectionGeometry.h"
#include "files/MeasuredLog.h"
#include "files/PatternFile.h"
#include "selection/SelectPattern.h"

using namespace lumbrevia;

namespace {

// Built by the lambda on the first call and then shared by every later input in the process, so
// callers get it const: a change made for one input would carry over into the next.
const TLog& shippedLog()
{
    static const TLog log = [] {
        TLog l;
        // The analysis runs only on a log that was read; either failure aborts, since it lies in
        // the shipped data and not in the input.
        if (!ReadMeasuredLog(LUMBREVIA_DATA_DIR "/kara01.dat", {}, l).ok || !AnalyseLog(l, false)) std::abort();
        l.KeiVAlw = l.KeiV;
        return l;
    }();
    return log;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::asFile("Lumbrevia.ptn", std::string(reinterpret_cast<const char*>(data), size));
    TZaishu zaishu;
    TPatterns patterns;
    if (!ReadPatterns(path, zaishu, patterns).ok) return 0;
    // Num bounds the index into Pattern in the loop below, so it is checked first.
    if (patterns.Num < 0 || patterns.Num > PatternCount) fuzz::finding("pattern count");
    const TLog& log = shippedLog();
    for (int i = 0; i < patterns.Num; ++i) {
        const TPtn& p = patterns.Pattern[static_cast<std::size_t>(i)];
        if (p.BuzaiNum > MaxBuzai) fuzz::finding("member count");
        const YieldPair y = PatternYield(log, zaishu, p);
        fuzz::finite(y.ofClass, "yield");
        fuzz::finite(y.ofMean, "yield");
        fuzz::finite(p.ShinDir, "pith direction");
    }
    // Six selections per input: priorities 0 to 2, each with byYield off and on; the other
    // conditions keep TJoken's defaults.
    for (int priority = 0; priority < 3; ++priority)
        for (const bool byYield : {false, true}) {
            TJoken j;
            j.YusenZaishu = priority;
            const SelectionResult r =
                SelectPattern(log, patterns, zaishu, j, byYield, FitOnLog(log, zaishu, patterns, j, /*turnToPattern=*/byYield));
            for (const int c : r.Candidates)
                if (c < 0 || c >= patterns.Num) fuzz::finding("candidate outside the table");
            // NoPattern is a valid answer and is exempt from the range check.
            if (r.Selected != NoPattern && (r.Selected < 0 || r.Selected >= patterns.Num)) fuzz::finding("selected");
        }
    return 0;
}
