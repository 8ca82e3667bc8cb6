// A measured log file, read and analysed: either the reader calls the file faulty, or every
// value the analysis derives is finite. The first line of the input may carry a shape
// correction, eight numbers, so that the fuzzer varies it too.

#include <cstdint>
#include <sstream>

#include "FuzzSupport.h"
#include "analysis/SectionGeometry.h"
#include "files/MeasuredLog.h"

using namespace lumbrevia;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto [text, correction] = fuzz::parts<2>(data, size);
    ShapeCorrection c;
    if (!correction.empty()) {
        std::istringstream in(correction);
        in >> c.SueX >> c.SueY >> c.MotoX >> c.MotoY >> c.SueScale >> c.MotoScale >> c.MagariZAdd >> c.MagariRAdd;
    }
    for (const bool axisAtPith : {false, true}) {
        TLog log;
        ReadResult read;
        try {
            read = ReadMeasuredLogText(text, "fuzz.dat", c, log);
        } catch (const std::exception&) {
            return 0;  // a correction the reader refuses
        }
        if (!read.ok) return 0;
        if (AnalyseLog(log, axisAtPith)) fuzz::checkAnalysedLog(log);
    }
    return 0;
}
