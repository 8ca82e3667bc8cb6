// The pipeline end to end as the command line runs it: settings and pattern file at start-up,
// then a measured log loaded, analysed, matched, oriented and drawn into a JWC file, then a
// pattern generated for it and adopted. The input is the log, optionally followed by a pattern
// file and a settings file, each after a line "====="; a part left out is the shipped file.

#include <cstdint>

#include "FuzzSupport.h"
#include "files/PatternFile.h"
#include "files/Settings.h"
#include "pipeline/Driver.h"
#include "pipeline/Generate.h"
#include "pipeline/StartUp.h"
#include "plot/Canvas.h"
#include "plot/XYImage.h"

using namespace lumbrevia;

namespace {

void noNonFinite(const std::string& text)
{
    for (const char* word : {"nan", "inf"})
        if (text.find(word) != std::string::npos) fuzz::finding("non-finite number in a text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto [logText, ptnText, iniText] = fuzz::parts<3>(data, size);
    static const std::string shippedPtn = fuzz::readFile(LUMBREVIA_DATA_DIR "/Lumbrevia.ptn");
    static const std::string shippedIni = fuzz::readFile(LUMBREVIA_DATA_DIR "/Lumbrevia.ini");
    const std::string ini = fuzz::asFile("Lumbrevia.ini", iniText.empty() ? shippedIni : iniText);
    const std::string ptn = fuzz::asFile("Lumbrevia.ptn", ptnText.empty() ? shippedPtn : ptnText);
    const std::string logPath = fuzz::asFile("log.dat", logText);
    const std::string jwc = fuzz::scratchFolder() + "out.jwc";

    TKidoriRecords r;
    TKidoriControls controls;
    SettingsHandler handler(controls.Panel, r.SetJoken, &r.Log);
    if (!StartUp(r, handler, fuzz::scratchFolder(), ini, ptn).ok) return 0;

    TXYImage::ResetSharedState();
    TXYImage::RedirectJwc(jwc);
    NullCanvas canvas(1600, 1131);
    TXYImage image(canvas);
    TKidoriView view;
    MainResult result;
    try {
        result = Main(r, view, controls, logPath, false, true, &image);
    } catch (const std::exception&) {
        return 0;  // reported by the caller's error report
    }
    if (result.Outcome != MainOutcome::Done) return 0;
    fuzz::checkAnalysedLog(r.Log);
    for (const std::string& s : view.Status) noNonFinite(s);
    for (const std::string* s : {&view.BudomariEdt, &view.HenpeiEdt, &view.KaitenCB, &view.KyodanEdt,
                                 &view.KimawashiEdt})
        noNonFinite(*s);
    if (result.Selection && result.Selection->Selected != NoPattern &&
        (result.Selection->Selected < 0 || result.Selection->Selected >= r.Patterns.Num))
        fuzz::finding("selected pattern outside the table");

    NullCanvas generatorCanvas(1600, 1131);
    TXYImage generatorImage(generatorCanvas);
    try {
        const GenerationRun run = OrientAndGenerate(r, view, controls, generatorImage);
        if (!run.Generation) return 0;
        TXYImage::RedirectJwc(jwc);
        (void)AdoptWorkPattern(r, view, &image);
    } catch (const std::exception&) {
        return 0;
    }
    fuzz::checkAnalysedLog(r.Log);
    for (const TBuzai& m : r.Patterns.Pattern[WorkPattern].Buzai) {
        fuzz::finite(m.X, "generated member");
        fuzz::finite(m.Y, "generated member");
    }
    for (const std::string& s : view.Status) noNonFinite(s);
    for (const std::string* s : {&view.BudomariEdt, &view.HenpeiEdt, &view.KaitenCB, &view.KanwaEdt}) noNonFinite(*s);
    return 0;
}
