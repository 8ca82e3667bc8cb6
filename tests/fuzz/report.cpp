// The batch report, HTML or PDF, on a batch made of the input: logs read and run through the
// pipeline as the command line runs them, listed under file names of any bytes, and logs that
// could not be read, with their messages. The report must be finished and well formed: a PDF
// from its header to its end-of-file mark; an HTML page whose every section and table is
// closed, in which no text of the batch stands unescaped, and which is UTF-8 throughout, as it
// says it is.
//
// The input: a first part whose first byte chooses the kind ('p' a PDF, else HTML), then up to
// four logs, each part after a line "=====": its first line the name it is listed under, the
// rest the log's text.

#include <cstdint>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "cli/Drawing.h"
#include "pipeline/Driver.h"
#include "pipeline/StartUp.h"
#include "plot/XYImage.h"

extern "C" lumbrevia::cli::DrawingModule* lumbrevia_cli_drawing();

using namespace lumbrevia;

namespace {

bool isUtf8(const std::string& s)
{
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || (n == 2 && c < 0xC2) || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += n;
    }
    return true;
}

std::size_t count(const std::string& s, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

// Written into every failure's message: it may reach the page only escaped.
const std::string Marker = "<b id=\"fuzz\">&";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static std::unique_ptr<cli::DrawingModule> module(lumbrevia_cli_drawing());
    static const std::string shippedIni = fuzz::readFile(LUMBREVIA_DATA_DIR "/Lumbrevia.ini");
    static const std::string shippedPtn = fuzz::readFile(LUMBREVIA_DATA_DIR "/Lumbrevia.ptn");
    const auto part = fuzz::parts<5>(data, size);
    const bool pdf = !part[0].empty() && part[0][0] == 'p';
    const std::string path = fuzz::scratchFolder() + (pdf ? "report.pdf" : "report.html");

    TKidoriRecords r;
    TKidoriControls controls;
    SettingsHandler handler(controls.Panel, r.SetJoken, &r.Log);
    if (!StartUp(r, handler, fuzz::scratchFolder(), fuzz::asFile("Lumbrevia.ini", shippedIni),
                 fuzz::asFile("Lumbrevia.ptn", shippedPtn))
             .ok)
        fuzz::finding("shipped files");
    const TKidoriRecords start = r;

    std::string error;
    std::unique_ptr<cli::BatchReport> report = module->OpenReport(path, error);
    if (!report) fuzz::finding("report not opened");
    for (std::size_t k = 1; k < part.size(); ++k) {
        if (part[k].empty()) continue;
        const std::size_t eol = part[k].find('\n');
        const std::string name = part[k].substr(0, eol);
        const std::string text = eol == std::string::npos ? std::string() : part[k].substr(eol + 1);
        TKidoriView view;
        r = start;
        TXYImage::ResetSharedState();
        try {
            const MainResult m = Main(r, view, controls, fuzz::asFile("log.dat", text), false, true, nullptr);
            if (m.Outcome == MainOutcome::Done) report->AddLog(name, r, view);
            else report->AddFailure(name, m.Message + Marker);
        } catch (const std::exception& e) {
            report->AddFailure(name, std::string(e.what()) + Marker);
        }
    }
    if (!report->Finish()) fuzz::finding("report not finished");
    report.reset();

    const std::string out = fuzz::readFile(path);
    if (pdf) {
        if (out.rfind("%PDF-", 0) != 0) fuzz::finding("no PDF header");
        const std::size_t end = out.rfind("%%EOF");
        if (end == std::string::npos || end + 7 < out.size()) fuzz::finding("no PDF end-of-file mark");
        return 0;
    }
    if (!isUtf8(out)) fuzz::finding("HTML that is not UTF-8");
    if (out.find(Marker) != std::string::npos) fuzz::finding("a text of the batch unescaped");
    for (const char* tag : {"section", "table", "tr", "html", "body"})
        if (count(out, std::string("<") + tag + ">") + count(out, std::string("<") + tag + " ") !=
            count(out, std::string("</") + tag + ">"))
            fuzz::finding("a tag not closed");
    if (out.find("</html>") == std::string::npos) fuzz::finding("HTML not finished");
    return 0;
}
