// The batch report of the command line (HTML and PDF), its refusals, the help on measured.dat,
// and a standard error that stays quiet while pictures are drawn.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <sys/wait.h>

#include "cli/Progress.h"
#include "support/LogText.h"
#include "support/TempDir.h"

using lumbrevia::test::readFile;
using lumbrevia::test::TempDir;
using nlohmann::json;

namespace {

// Both paths come from one macro. It must hold an absolute folder, since run() changes into the
// temporary folder before it starts the program or names a shipped file.
const std::string Cli = std::string(LUMBREVIA_PROGRAM_DIR) + "/lumbrevia-cli";
const std::string Shipped = std::string(LUMBREVIA_PROGRAM_DIR) + "/";

// The outcome of one program run. code stays -1 unless the process ended by an ordinary exit, and
// lines holds the parsed JSON lines of out in the order they were printed, so tests index it by
// the position of a log in the arguments.
struct CliCall {
    int code = -1;
    std::string out, err;
    std::vector<json> lines;
};

// Standard output and standard error apart; env is put before the command.
CliCall run(const std::string& args, const TempDir& dir, const std::string& env = "")
{
    // The command runs inside dir, so a bare name such as day.html lands in the temporary folder
    // and two tests cannot overwrite each other's reports.
    CliCall r;
    const std::string errFile = dir.file("stderr.txt");
    // args goes to the shell unquoted, which lets one string carry several options and paths.
    // Standard error goes to a file because popen hands back a single stream.
    const std::string command = "cd '" + dir.path() + "' && " + env + " " + Cli + " " + args + " 2>'" + errFile + "'";
    FILE* p = popen(command.c_str(), "r");
    std::array<char, 4096> buffer{};
    // Output is read to its end before pclose waits for the process. Waiting first could hang,
    // with the program blocked on a full pipe.
    std::size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0) r.out.append(buffer.data(), n);
    const int status = pclose(p);
    // The shell passes on the code of the last command it ran, so a cd that fails also shows as a
    // non-zero code.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = readFile(errFile);
    std::istringstream in(r.out);
    // Other text on standard output is left in out and not parsed. A line that opens with a brace
    // but is no valid JSON makes json::parse throw, which fails the calling test.
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] == '{') r.lines.push_back(json::parse(line));
    return r;
}

// Returns standard output alone and drops the exit code; a tool that fails gives an empty or short
// text, on which the caller's search then fails.
std::string output(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
    return out;
}

// Both tools are needed by the PDF test, so one without the other counts as none. The lookup's own
// output is discarded to keep the test log readable.
bool havePoppler() { return std::system("command -v pdfinfo >/dev/null 2>&1 && command -v pdftotext >/dev/null 2>&1") == 0; }

// Counts matches that do not overlap: "aa" is found twice in "aaaa". The search moves on by the
// length of what, so what must hold at least one character.
std::size_t occurrences(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// Every path is preceded by a blank, so the result can be appended straight to an option's value,
// as in "--report day.html" + samples().
std::string samples()
{
    std::string s;
    for (int i = 1; i <= 5; ++i) s += " " + Shipped + "kara0" + std::to_string(i) + ".dat";
    return s;
}

// The mean yield of the logs with a pattern, each weighted by its volume, as the summary
// writes it.
std::string meanYield(const std::vector<json>& lines)
{
    double sum = 0, volume = 0;
    for (const json& j : lines) {
        if (!j["ok"].get<bool>() || j["selection"]["Selected"].get<int>() < 0) continue;
        const double v = j["mill"]["LogVolume"].get<double>();
        sum += j["selection"]["Budomari"].get<double>() * v;
        volume += v;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", sum / volume);
    return text;
}

// A program folder whose every pattern (diameter classes 20 to 69) holds two squares, and logs
// with and without a pattern.
struct ProgramDir {
    TempDir dir;
    ProgramDir()
    {
        std::string ptn;
        for (int i = 0; i < 12; ++i) ptn += "free\r\n";
        ptn += "0 132.5 132.5 130 130 120 120\r\n1 132.5 257.5 130 255 120 240\r\n2 132.5 287.5 130 285 120 270\r\n";
        for (int i = 0; i < 14; ++i) ptn += "free\r\n";
        // Two squares either side of a band 33 mm wide: the piths of the 320 mm log, bowed by
        // 30 mm and turned upwards, keep the pith margin from them, and their corners lie inside
        // its allowance.
        for (int k = 20; k < 70; ++k) ptn += std::to_string(k) + " 90 1 1 0 1 2\r\n0 0 -81.5 0\r\n0 0 81.5 0\r\n";
        dir.write("Lumbrevia.ptn", ptn);
        dir.write("Lumbrevia.ini", readFile(Shipped + "Lumbrevia.ini"));
        using lumbrevia::test::circleRadii;
        using lumbrevia::test::logText;
        dir.write("big.dat", logText(30, 1700, 3650, circleRadii(160, 180)));
        dir.write("bigger.dat", logText(30, 1700, 3650, circleRadii(200, 220)));
        dir.write("thin.dat", logText(0, 1700, 3650, circleRadii(40, 45)));
    }
    std::string opt() const { return "--dir " + dir.path(); }
    std::string logs() const { return dir.file("big.dat") + " " + dir.file("thin.dat") + " " + dir.file("bigger.dat"); }
};

}  // namespace

TEST(Report, HtmlHasAPageWithADrawingForEveryLogAndTheSummary)
{
    TempDir dir;
    const CliCall r = run("--report day.html" + samples() + " missing.dat", dir);
    EXPECT_EQ(r.code, 1) << "a missing log is reported as always" << r.err;
    ASSERT_EQ(r.lines.size(), 6u) << "the JSON lines are printed as without a report";
    const std::string html = readFile(dir.file("day.html"));
    ASSERT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_EQ(occurrences(html, "<section class=\"log\""), 5u);
    EXPECT_EQ(occurrences(html, "<svg"), 5u) << "one drawing per log that could be read";
    // Each page names its log and holds its drawing before the next page begins.
    for (int i = 1; i <= 5; ++i) {
        const std::string name = "kara0" + std::to_string(i) + ".dat";
        const std::size_t page = html.find("<h2>" + std::to_string(i) + ". " + name + "</h2>");
        ASSERT_NE(page, std::string::npos) << name;
        const std::size_t svg = html.find("<svg", page), end = html.find("</section>", page);
        EXPECT_LT(svg, end) << name;
        EXPECT_NE(html.find(name, svg), std::string::npos);
    }
    const std::size_t summary = html.find("<section class=\"summary\">");
    ASSERT_NE(summary, std::string::npos);
    const std::string table = html.substr(summary);
    for (int i = 1; i <= 5; ++i) EXPECT_NE(table.find("<td>kara0" + std::to_string(i) + ".dat</td>"), std::string::npos);
    EXPECT_NE(table.find("<td>missing.dat</td>"), std::string::npos);
    EXPECT_NE(table.find("見つかりません"), std::string::npos) << "the failure's message";
    EXPECT_NE(table.find("原木 6 本（読めなかった原木 1 本）"), std::string::npos);
    EXPECT_NE(table.find("平均歩留り（材積加重）: " + meanYield(r.lines) + "%"), std::string::npos) << meanYield(r.lines);
}

TEST(Report, SummaryCountsMembersPerKindAndTheLogsWithoutAPattern)
{
    ProgramDir p;
    const CliCall r = run(p.opt() + " --report day.html " + p.logs(), p.dir);
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(r.lines.size(), 3u);
    ASSERT_GE(r.lines[0]["selection"]["Selected"].get<int>(), 0);
    ASSERT_EQ(r.lines[1]["selection"]["Selected"].get<int>(), -1) << "the thin log has no pattern";
    ASSERT_GE(r.lines[2]["selection"]["Selected"].get<int>(), 0);
    const std::string html = readFile(p.dir.file("day.html"));
    EXPECT_EQ(occurrences(html, "<svg"), 3u) << "a log without a pattern is drawn too";
    EXPECT_NE(html.find("材種別本数: 正角 4 本，平角24cm 0 本，平角27cm 0 本"), std::string::npos);
    EXPECT_NE(html.find("パターンなし: 1 本　thin.dat"), std::string::npos);
    EXPECT_NE(html.find("平均歩留り（材積加重）: " + meanYield(r.lines) + "%（パターンのある原木 2 本）"), std::string::npos);
}

TEST(Report, PdfHasAPagePerLogAndASummaryPage)
{
    TempDir dir;
    const CliCall r = run("--report day.pdf" + samples(), dir);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string pdf = readFile(dir.file("day.pdf"));
    ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u);
    // The skip comes after the checks that need no outside tool, so the exit code and the file's
    // signature are tested everywhere.
    if (!havePoppler()) GTEST_SKIP() << "poppler-utils read the PDF";
    const std::string info = output("pdfinfo '" + dir.file("day.pdf") + "'");
    // Five logs and the summary make 6 pages. The run of blanks is pdfinfo's own column padding
    // and has to match exactly.
    EXPECT_NE(info.find("Pages:           6"), std::string::npos) << info;
    // The width comes first: 297 x 210 mm is 842 x 595 points, which is A4 lying on its side.
    EXPECT_NE(info.find("842 x 595 pts (A4)"), std::string::npos) << info;
    for (int page = 1; page <= 5; ++page) {
        const std::string text = output("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" +
                                        dir.file("day.pdf") + "' -");
        EXPECT_NE(text.find("kara0" + std::to_string(page) + ".dat"), std::string::npos) << "page " << page;
        // The label is cut off and the value alone is looked for. substr counts bytes, so the
        // length is taken from the label itself: in UTF-8 it is 13 bytes, one blank and four
        // characters of three bytes.
        EXPECT_NE(text.find(r.lines[static_cast<std::size_t>(page - 1)]["texts"]["KyodanEdt"].get<std::string>().substr(
                      std::string(" 鋸断数：").size())),
                  std::string::npos)
            << text;
    }
    const std::string summary = output("pdftotext -f 6 -l 6 '" + dir.file("day.pdf") + "' -");
    for (int i = 1; i <= 5; ++i) EXPECT_NE(summary.find("kara0" + std::to_string(i) + ".dat"), std::string::npos);
    EXPECT_NE(summary.find(meanYield(r.lines)), std::string::npos);
}

TEST(Report, RefusedBeforeAnyLogIsRead)
{
    TempDir dir;
    const CliCall wrongKind = run("--report day.txt" + samples(), dir);
    EXPECT_EQ(wrongKind.code, 2);
    EXPECT_TRUE(wrongKind.lines.empty());
    EXPECT_NE(wrongKind.err.find("オプション --report: "), std::string::npos) << wrongKind.err;
    for (const char* path : {"no/such/folder/day.pdf", "no/such/folder/day.html"}) {
        const CliCall unwritable = run(std::string("--report ") + path + samples(), dir);
        EXPECT_EQ(unwritable.code, 2) << path;
        EXPECT_TRUE(unwritable.lines.empty()) << path;
        EXPECT_NE(unwritable.err.find("を書き込めません"), std::string::npos) << unwritable.err;
    }
}

// Qt's report of a missing runtime folder is no business of a script's.
TEST(Report, StandardErrorStaysQuietWhileDrawing)
{
    TempDir dir;
    // Three surroundings: no runtime folder, no runtime folder with neither platform nor display
    // named, and a runtime folder that does not exist. In the second the program has to draw
    // without being told to work offscreen.
    for (const std::string env : {"env -u XDG_RUNTIME_DIR QT_QPA_PLATFORM=offscreen", "env -u XDG_RUNTIME_DIR -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY",
                                  "env XDG_RUNTIME_DIR=/nonexistent QT_QPA_PLATFORM=offscreen"}) {
        const CliCall r = run("--png a.png --svg a.svg " + Shipped + "kara01.dat", dir, env);
        EXPECT_EQ(r.code, 0) << env;
        EXPECT_EQ(r.err, "") << env;
        const CliCall report = run("--report a.pdf" + samples(), dir, env);
        EXPECT_EQ(report.code, 0) << env;
        EXPECT_EQ(report.err, "") << env;
    }
}

TEST(Report, HelpSaysWhereMeasuredDatGoes)
{
    TempDir dir;
    const CliCall r = run("--help", dir);
    EXPECT_EQ(r.code, 0);
    // The help is wrapped: its words are compared with the line breaks taken as blanks.
    const std::string help = std::regex_replace(r.out, std::regex("\\s+"), " ");
    for (const char* s : {"measured.dat", "YYYYMMDDhhmmss.dat", "現在の作業フォルダ", "--report"})
        EXPECT_NE(help.find(s), std::string::npos) << s << "\n" << r.out;
}

// With --generate a log's page and row show what the window shows: the adopted generated
// pattern (entry 255), or the display run's pattern when nothing was adopted.
TEST(Report, GeneratedPatternsAreReportedAsAdopted)
{
    TempDir dir;
    const CliCall r = run("--generate --report day.html" + samples(), dir);
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(r.lines.size(), 5u);
    const std::string html = readFile(dir.file("day.html"));
    const std::string summary = html.substr(html.find("<section class=\"summary\">"));
    int adopted = 0;
    for (std::size_t i = 0; i < 5; ++i) {
        const json& j = r.lines[i];
        const bool took = j["generated"].contains("texts");
        adopted += took;
        const std::string pattern = took ? "自動生成" : std::to_string(j["selection"]["Selected"].get<int>());
        const std::string row = "<td>kara0" + std::to_string(i + 1) + ".dat</td>";
        const std::size_t at = summary.find(row);
        ASSERT_NE(at, std::string::npos);
        const std::string cells = summary.substr(at, summary.find("</tr>", at) - at);
        EXPECT_NE(cells.find("<td class=\"n\">" + pattern + "</td>"), std::string::npos) << cells;
        if (took) {
            char yield[32];
            std::snprintf(yield, sizeof yield, "%.1f", j["generated"]["Budomari"].get<double>());
            EXPECT_NE(cells.find(std::string("<td class=\"n\">") + yield + "</td>"), std::string::npos) << cells;
        }
    }
    EXPECT_GT(adopted, 0) << "no generated pattern was adopted: the test shows nothing";
}

namespace {

// A field's value as the title block shows it: the text after its label's colon.
std::string fieldValue(const std::string& text)
{
    std::size_t at = text.find("：");
    std::size_t skip = 3;
    if (at == std::string::npos || (text.find(':') != std::string::npos && text.find(':') < at)) {
        at = text.find(':');
        skip = 1;
    }
    std::string v = at == std::string::npos ? text : text.substr(at + skip);
    const std::size_t b = v.find_first_not_of(' '), e = v.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : v.substr(b, e - b + 1);
}

}  // namespace

// Each log's page of an optimised batch shows the optimised pattern it draws with that
// pattern's own texts, as the JSON line gives them; a log beyond the table is marked so.
TEST(Report, EveryPageShowsTheTextsOfThePatternAdopted)
{
    if (!havePoppler()) GTEST_SKIP() << "pdftotext is not installed";
    TempDir dir;
    dir.write("big62.dat", lumbrevia::test::logText(20, 1800, 3650, lumbrevia::test::circleRadii(312, 330)));
    const CliCall r = run("--optimise --report opt.pdf" + samples() + " big62.dat", dir);
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(r.lines.size(), 6u);
    const std::string text = output("pdftotext -layout '" + dir.file("opt.pdf") + "' -");
    std::vector<std::string> pages;
    std::istringstream in(text);
    for (std::string page; std::getline(in, page, '\f');) pages.push_back(page);
    ASSERT_GE(pages.size(), 7u);
    for (std::size_t i = 0; i < 6; ++i) {
        const json& j = r.lines[i];
        SCOPED_TRACE(j["file"].get<std::string>());
        ASSERT_TRUE(j["optimised"].contains("texts"));
        const json& t = j["optimised"]["texts"];
        for (const char* key : {"status3", "KanwaEdt", "BudomariEdt", "KyodanEdt", "KimawashiEdt"})
            EXPECT_NE(pages[i].find(fieldValue(t[key].get<std::string>())), std::string::npos) << key << "\n" << pages[i];
        EXPECT_NE(pages[i].find("(255)"), std::string::npos) << pages[i];
        EXPECT_NE(pages[i].find("最適化の木取り"), std::string::npos);
        const bool beyond = j["selection"]["Selected"].get<int>() < 0;
        EXPECT_EQ(beyond, i == 5);
        EXPECT_EQ(pages[i].find("既定パターンなし") != std::string::npos, beyond);
        EXPECT_EQ(pages[i].find("該当なし"), std::string::npos);
    }

    // Without --optimise the page of the log beyond the table says what 最適化 would give it.
    const CliCall plain = run("--report plain.pdf " + dir.file("big62.dat"), dir);
    ASSERT_EQ(plain.code, 0) << plain.err;
    const std::string page = output("pdftotext -layout '" + dir.file("plain.pdf") + "' -");
    const std::string found = "最適化なら " + std::to_string(r.lines[5]["optimised"]["BuzaiNum"].get<int>()) + " 本";
    EXPECT_NE(page.find("該当なし"), std::string::npos) << page;
    EXPECT_EQ(occurrences(page, found), 2u) << "on the page and in the summary: " << page;
}

// kara01 is 3650 mm long and its top end's inscribed diameter falls in the 34 cm class, so by
// the 末口二乗法 its volume is 34² × 3.65 / 10,000 = 1156 × 3.65 / 10,000 = 0.42194 m³. No 心去り
// pattern of its class keeps the pith margin from the piths of its bowed sections, so the pith
// condition is relaxed and pattern 44 is shown: three squares, sawn 130 × 130 and finished
// 120 × 120: 3 × 0.13 × 0.13 × 3.65 = 0.185055 m³ sawn, 3 × 0.12 × 0.12 × 3.65 = 0.15768 m³
// finished, a 製材歩留り of 0.15768 / 0.42194 = 37.4 %. The JSON line, the CSV row and the
// report's page and summary give the same.
TEST(Report, TheMillsFiguresOfKara01AsReckonedByHand)
{
    if (!havePoppler()) GTEST_SKIP() << "pdftotext is not installed";
    TempDir dir;
    const std::string kara01 = Shipped + "kara01.dat";
    const CliCall r = run("--report day.pdf " + kara01, dir);
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(r.lines.size(), 1u);
    const json& j = r.lines[0];
    ASSERT_EQ(j["selection"]["Selected"], 44);
    EXPECT_NEAR(j["mill"]["LogVolume"].get<double>(), 0.42194, 1e-12);
    EXPECT_NEAR(j["mill"]["SawnVolume"].get<double>(), 0.185055, 1e-12);
    EXPECT_NEAR(j["mill"]["FinishedVolume"].get<double>(), 0.15768, 1e-12);
    EXPECT_NEAR(j["mill"]["SeizaiBudomari"].get<double>(), 0.15768 / 0.42194 * 100, 1e-9);

    const CliCall csv = run("--csv " + kara01, dir);
    std::istringstream rows(csv.out);
    std::string head, row;
    std::getline(rows, head);
    std::getline(rows, row);
    EXPECT_NE(head.find(",log_volume,sawn_volume,finished_volume,seizai_budomari"), std::string::npos) << head;
    EXPECT_NE(row.find(",0.42194,0.185055,0.15768,"), std::string::npos) << row;

    const std::string text = output("pdftotext -layout '" + dir.file("day.pdf") + "' -");
    const std::string page = text.substr(0, text.find('\f'));
    EXPECT_NE(page.find("0.4219 m³"), std::string::npos) << page;
    EXPECT_NE(page.find("0.1851 / 0.1577 m³"), std::string::npos) << page;
    EXPECT_NE(page.find("37.4%"), std::string::npos) << page;
    const std::string summary = text.substr(text.find('\f'));
    EXPECT_NE(summary.find("0.4219"), std::string::npos) << summary;
    EXPECT_NE(summary.find("製材歩留り: 37.4%"), std::string::npos) << summary;
}

// --png, --svg and --pdf write the sheet the window exports: the drawing with every member's
// finished size, the end views' captions and the legend, and the title block of the run's
// texts and figures.
TEST(Report, DrawingFilesAreTheAnnotatedSheet)
{
    if (!havePoppler()) GTEST_SKIP() << "pdftotext is not installed";
    TempDir dir;
    const CliCall r = run("--png a.png --svg a.svg --pdf a.pdf --png-size 1200x849 " + Shipped + "kara05.dat", dir);
    ASSERT_EQ(r.code, 0) << r.err;
    const json& j = r.lines[0];
    // Runs of spaces as one: the PDF's text is laid out again by its reader.
    auto squeezed = [](const std::string& in) { return std::regex_replace(in, std::regex("\\s+"), " "); };
    const std::string text = output("pdftotext -layout '" + dir.file("a.pdf") + "' -");
    // The SVG writer splits a text where its script changes: its texts joined as one.
    std::string svg;
    const std::string document = readFile(dir.file("a.svg"));
    const std::regex node("<text[^>]*>([^<]*)</text>");
    for (auto it = std::sregex_iterator(document.begin(), document.end(), node); it != std::sregex_iterator(); ++it)
        svg += (*it)[1].str();
    for (const std::string& page : {squeezed(text), squeezed(svg)}) {
        for (const char* key : {"BudomariEdt", "KanwaEdt", "KyodanEdt", "KimawashiEdt"})
            EXPECT_NE(page.find(squeezed(fieldValue(j["texts"][key].get<std::string>()))), std::string::npos) << key;
        EXPECT_NE(page.find(squeezed(fieldValue(j["texts"]["status"][3].get<std::string>()))), std::string::npos);
        for (const char* word : {"kara05.dat", "末口", "元口", "原木外形", "製材歩留り"})
            EXPECT_NE(page.find(word), std::string::npos) << word;
    }
    // kara05's pattern: one 24 cm flat beam and four squares (the one of two 27 cm beams and two
    // squares would hold the piths of its bowed sections in its beams).
    EXPECT_EQ(occurrences(text, "120×240"), 1u) << text;
    EXPECT_EQ(occurrences(text, "120×120"), 4u) << text;
    const std::string png = readFile(dir.file("a.png"));
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    auto be32 = [&](std::size_t at) {
        return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
    };
    EXPECT_EQ(be32(16), 1200);
    EXPECT_EQ(be32(20), 849);
}

// Printed, each log takes one page, the summary follows, every page carries its number, and
// the first page lists the run's conditions: the report's own PDF, and its HTML as a browser
// engine (WeasyPrint) prints it.
TEST(Report, OnePagePerLogNumberedWithTheConditionsFirst)
{
    if (!havePoppler()) GTEST_SKIP() << "pdftotext is not installed";
    TempDir dir;
    ASSERT_EQ(run("--rotating 0 --report day.pdf" + samples(), dir).code, 0);
    const bool weasyprint = std::system("command -v weasyprint >/dev/null 2>&1") == 0;
    if (weasyprint) {
        ASSERT_EQ(run("--rotating 0 --report day.html" + samples(), dir).code, 0);
        ASSERT_EQ(std::system(("weasyprint '" + dir.file("day.html") + "' '" + dir.file("html.pdf") + "' 2>/dev/null").c_str()), 0);
    }
    for (const std::string& pdf : {std::string("day.pdf"), std::string("html.pdf")}) {
        if (pdf == "html.pdf" && !weasyprint) continue;
        SCOPED_TRACE(pdf);
        const std::string text = output("pdftotext -layout '" + dir.file(pdf) + "' -");
        std::vector<std::string> pages;
        std::istringstream in(text);
        for (std::string page; std::getline(in, page, '\f');)
            if (page.find_first_not_of(" \n") != std::string::npos) pages.push_back(page);
        ASSERT_EQ(pages.size(), 6u) << "five logs and the summary";
        for (std::size_t i = 0; i < 6; ++i) {
            const std::string number = pdf == "day.pdf" ? std::to_string(i + 1) + " ページ" : std::to_string(i + 1) + " / 6";
            EXPECT_NE(pages[i].find(number), std::string::npos) << pages[i];
            if (i < 5) {
                EXPECT_NE(pages[i].find("kara0" + std::to_string(i + 1) + ".dat"), std::string::npos);
            }
            EXPECT_EQ(pages[i].find("条件: ") != std::string::npos, i == 0);
        }
        EXPECT_NE(pages[0].find("回し挽き なし"), std::string::npos) << "the option given";
        EXPECT_NE(pages[0].find("緩和の順序: "), std::string::npos);
        EXPECT_NE(pages[0].find("--rotating 0"), std::string::npos);
        EXPECT_NE(pages[5].find("木取り日報 集計"), std::string::npos);
    }
}

// A report that cannot be written to its end leaves the report that stood there as it was,
// and no part of the new one beside it.
TEST(Report, AReportWrittenWholeOrNotAtAll)
{
    TempDir dir;
    for (const std::string name : {"day.html", "day.pdf"}) {
        SCOPED_TRACE(name);
        dir.write(name, "yesterday's report");
        // A file size limit of 64 KiB, its signal ignored, makes the writes fail part-way.
        const CliCall r = run("--report " + name + samples(), dir, "trap '' XFSZ; ulimit -f 64;");
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("報告書ファイル '" + name + "' を書き込めません"), std::string::npos) << r.err;
        EXPECT_EQ(readFile(dir.file(name)), "yesterday's report");
        std::size_t files = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            files += e.path().filename().string().rfind("day.", 0) == 0;
        EXPECT_EQ(files, name == "day.html" ? 1u : 2u) << "no temporary file left";
    }
}

// A long batch shows its progress on standard error when that is a terminal (here the
// pseudo-terminal of script(1)), and nothing when it is a pipe or a file.
TEST(Report, ProgressOnATerminalOnly)
{
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script is not installed";
    TempDir dir;
    std::string logs;
    for (int i = 0; i < 48; ++i) logs += samples();
    const std::string call = Cli + " --report day.pdf" + logs + " >'" + dir.file("out.jsonl") + "'";
    const std::string terminal = output("cd '" + dir.path() + "' && script -qec \"" + call + "\" /dev/null");
    EXPECT_NE(terminal.find("処理中 "), std::string::npos) << terminal;
    EXPECT_NE(terminal.find("/240 本"), std::string::npos);
    EXPECT_NE(terminal.find("残り 約 "), std::string::npos);
    EXPECT_NE(terminal.find("\r\x1b[K"), std::string::npos) << "the line is cleared at the end";
    EXPECT_EQ(occurrences(readFile(dir.file("out.jsonl")), "\n"), 240u) << "standard output as without a terminal";

    const CliCall piped = run("--report day.pdf" + logs, dir);
    EXPECT_EQ(piped.code, 0);
    EXPECT_EQ(piped.err, "") << "no progress on a pipe";
}

TEST(Report, ProgressLineCountsAndReckonsTheTimeLeft)
{
    struct Case {
        std::size_t done, total;
        double elapsed;
        std::string line;
    };
    const Case cases[] = {
        {0, 200, 0.5, "処理中 0/200 本 (0%)"},
        {50, 200, 10, "処理中 50/200 本 (25%)  残り 約 30 秒"},
        {100, 10000, 74, "処理中 100/10000 本 (1%)  残り 約 2 時間 2 分"},
        {1000, 2000, 95, "処理中 1000/2000 本 (50%)  残り 約 1 分 35 秒"},
        {2000, 2000, 190, "処理中 2000/2000 本 (100%)"},
    };
    for (const Case& c : cases) EXPECT_EQ(lumbrevia::cli::ProgressLine(c.done, c.total, c.elapsed), c.line);
}
