/*
 * Runs the lumbrevia-cli program as a child process with --plan and checks what it prints, the
 * reports it writes and its exit code: 0 for success, 1 when a log cannot be read, 2 for refused
 * options. runCli collects the output and parses its JSON lines, which the tests then take by
 * position: one per log in argument order, the plan last. Expected figures are mostly recomputed
 * from those lines or taken from a second run, so few results are fixed numbers. The HTML and PDF
 * checks rebuild the plan page's wording from the plan's JSON and search the page for it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/wait.h>

#include "support/TempDir.h"

using lumbrevia::test::TempDir;
using nlohmann::json;

namespace {

// runCli changes folder before it starts this path, so the program folder has to be an absolute
// path for the test that passes a working folder of its own.
const std::string Cli = std::string(LUMBREVIA_PROGRAM_DIR) + "/lumbrevia-cli";
const std::string Shipped = std::string(LUMBREVIA_PROGRAM_DIR) + "/";

// The code stays -1 unless the program exits by itself, a value no test expects. The lines hold
// only the JSON objects, while the text keeps everything printed.
struct PlanRun {
    int code = -1;
    std::string out;
    std::vector<json> lines;
};

// Only the working folder is quoted: the arguments go to the shell as they are and split at
// blanks. Standard error is merged into the output, so refusals appear in failure messages without
// becoming JSON lines.
PlanRun runCli(const std::string& args, const std::string& workingFolder = ".")
{
    PlanRun r;
    const std::string command = "cd '" + workingFolder + "' && " + Cli + " " + args + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    std::array<char, 4096> buffer{};
    std::size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0) r.out.append(buffer.data(), n);
    // pclose returns a wait status, not the exit code; a program ended by a signal has no exit
    // code and is given -1.
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream in(r.out);
    // Messages and CSV rows are passed over by their first character. A line that begins as an
    // object but is malformed makes the parser throw, which fails the test.
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] == '{') r.lines.push_back(json::parse(line));
    return r;
}

// Each path is preceded by a blank, so callers append the result straight to their options.
std::string samples()
{
    std::string s;
    for (int n = 1; n <= 5; ++n) s += " " + Shipped + "kara0" + std::to_string(n) + ".dat";
    return s;
}

// The shipped program folder with other production targets in its settings file.
struct TargetsDir {
    TempDir dir;
    explicit TargetsDir(const std::array<int, 3>& targets)
    {
        std::istringstream in(lumbrevia::test::readFile(Shipped + "Lumbrevia.ini"));
        std::string text, line;
        for (int n = 1; std::getline(in, line); ++n) {
            if (n >= 27 && n <= 29) line = std::to_string(targets[static_cast<std::size_t>(n - 27)]) + line.substr(line.find(' '));
            text += line + "\n";
        }
        dir.write("Lumbrevia.ini", text);
        dir.write("Lumbrevia.ptn", lumbrevia::test::readFile(Shipped + "Lumbrevia.ptn"));
    }
};

}  // namespace

TEST(PlanCli, PrintsEachLogsOptionsAndChoiceThenThePlan)
{
    // Five logs and the plan make the six lines asserted below, which must hold before the lines
    // are indexed.
    const PlanRun r = runCli("--plan --targets 6,2,1" + samples());
    ASSERT_EQ(r.code, 0) << r.out;
    ASSERT_EQ(r.lines.size(), 6u);
    std::array<int, 3> counts{};
    double volume = 0;
    for (std::size_t l = 0; l < 5; ++l) {
        const json& j = r.lines[l];
        EXPECT_EQ(j["file"], Shipped + "kara0" + std::to_string(l + 1) + ".dat");
        EXPECT_EQ(j["ok"], true);
        ASSERT_FALSE(j["options"].empty());
        for (const json& o : j["options"]) {
            for (const char* key : {"pattern", "priority", "rank", "members", "volume"}) EXPECT_TRUE(o.contains(key)) << key;
            EXPECT_EQ(o["members"].size(), 3u);
        }
        // The choice is an index into the log's own options, not a pattern number; at() throws if
        // it lies beyond them.
        const json& chosen = j["options"].at(j["chosen"].get<std::size_t>());
        // Summing the chosen options independently gives the counts and the volume the plan line
        // has to state.
        for (std::size_t k = 0; k < 3; ++k) counts[k] += chosen["members"][k].get<int>();
        volume += chosen["volume"].get<double>();
    }
    const json& plan = r.lines[5]["plan"];
    EXPECT_EQ(plan["targets"], json::array({6, 2, 1}));
    EXPECT_EQ(plan["counts"], json(counts));
    EXPECT_DOUBLE_EQ(plan["volume"].get<double>(), volume);
    EXPECT_EQ(plan["optimal"], true);
    EXPECT_EQ(plan["bound"], plan["volume"]) << "an optimal plan is its own bound";
    EXPECT_FALSE(plan.contains("seconds")) << "an optimal plan's line is the same on every run";
    for (const char* key : {"counts", "shortfall", "volume"}) EXPECT_TRUE(plan["greedy"].contains(key)) << key;
    // The share of each target missing, and the plan never worse than sawing log by log: the
    // shares short, the largest first, no larger, and at the same shares no less timber.
    const std::array<int, 3> targets = {6, 2, 1};
    std::vector<double> shares, greedyShares;
    for (std::size_t k = 0; k < 3; ++k) {
        // With a target of 6 and 4 pieces sawn the share is 2 / 6; a surplus counts as 0 and does
        // not offset another kind. The division needs targets above zero, which 6, 2 and 1 are.
        const double share = std::max(0, targets[k] - counts[k]) / double(targets[k]);
        EXPECT_DOUBLE_EQ(plan["short_shares"][k].get<double>(), share) << k;
        shares.push_back(share);
        greedyShares.push_back(std::max(0, targets[k] - plan["greedy"]["counts"][k].get<int>()) / double(targets[k]));
    }
    // Reverse iterators sort the largest share first. Vectors compare element by element, so the
    // worst shortage decides before the next one is looked at: (0.5, 0, 0) is better than (0.5,
    // 0.5, 0).
    std::sort(shares.rbegin(), shares.rend());
    std::sort(greedyShares.rbegin(), greedyShares.rend());
    EXPECT_LE(shares, greedyShares);
    // Exact comparison is sound here: both sides divide small whole numbers in the same way, so
    // equal shares give identical doubles.
    if (shares == greedyShares) {
        EXPECT_GE(plan["volume"].get<double>(), plan["greedy"]["volume"].get<double>());
    }
}

TEST(PlanCli, TargetsComeFromTheSettingsFileUnlessGiven)
{
    TargetsDir d({7, 3, 0});
    PlanRun r = runCli("--plan --dir " + d.dir.path() + samples());
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.lines.back()["plan"]["targets"], json::array({7, 3, 0}));
    // The same folder is used again, so the zeros can only come from the option, which overrides
    // the file. With nothing asked for, nothing can be short.
    r = runCli("--plan --dir " + d.dir.path() + " --targets 0,0,0" + samples());
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.lines.back()["plan"]["targets"], json::array({0, 0, 0}));
    EXPECT_EQ(r.lines.back()["plan"]["shortfall"], 0);
}

TEST(PlanCli, FaultyLogsAreReportedInTheirLineAndLeftOut)
{
    TempDir dir;
    const std::string faulty = dir.write("faulty.dat", "x\r\ny\r\n30 1700 abc\r\n");
    const std::string one = Shipped + "kara04.dat";
    const PlanRun alone = runCli("--plan --targets 5,1,0 " + one);
    const PlanRun r = runCli("--plan --targets 5,1,0 " + faulty + " " + one + " " + dir.file("missing.dat"));
    EXPECT_EQ(r.code, 1) << r.out;
    ASSERT_EQ(r.lines.size(), 4u);
    for (std::size_t l : {0u, 2u}) {
        EXPECT_EQ(r.lines[l]["ok"], false);
        EXPECT_FALSE(r.lines[l]["error"].get<std::string>().empty());
        EXPECT_TRUE(r.lines[l]["options"].empty());
        EXPECT_TRUE(r.lines[l]["chosen"].is_null());
    }
    ASSERT_EQ(alone.lines.size(), 2u);
    EXPECT_EQ(r.lines[1], alone.lines[0]);
    EXPECT_EQ(r.lines[3], alone.lines[1]) << "the faulty logs add nothing to the plan";

    // With no readable log a plan line is still printed, and the whole demand is short: 2 + 0 + 1
    // = 3.
    const PlanRun none = runCli("--plan --targets 2,0,1 " + faulty + " " + dir.file("missing.dat"));
    EXPECT_EQ(none.code, 1);
    ASSERT_EQ(none.lines.size(), 3u);
    const json& plan = none.lines[2]["plan"];
    EXPECT_EQ(plan["counts"], json::array({0, 0, 0}));
    EXPECT_EQ(plan["shortfall"], 3);
    EXPECT_EQ(plan["volume"], 0.0);
    EXPECT_EQ(plan["greedy"]["shortfall"], 3);
}

TEST(PlanCli, CsvGivesTheTableOfLogs)
{
    // The header, five samples and the missing log make seven rows. Searching with rfind from
    // position 0 tests only the beginning of a row, so later columns are left open.
    const PlanRun r = runCli("--plan --csv --targets 6,2,1" + samples() + " " + Shipped + "missing.dat");
    EXPECT_EQ(r.code, 1);
    std::istringstream in(r.out);
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);) rows.push_back(line);
    ASSERT_EQ(rows.size(), 7u) << r.out;
    EXPECT_EQ(rows[0].rfind("file,ok,options,chosen,pattern,priority,rank,members0,members1,members2,volume", 0), 0u);
    EXPECT_EQ(rows[1].rfind(Shipped + "kara01.dat,true,", 0), 0u);
    EXPECT_EQ(rows[6].rfind(Shipped + "missing.dat,false,0,,", 0), 0u);
    EXPECT_NE(rows[6].find("見つかりません"), std::string::npos);
}

TEST(PlanCli, RefusesTargetsThatAreNotThreeWholeNumbersAndOutputsOfOneLog)
{
    // The equals form ties the value to its option, where "-1,0,0" standing apart could be read as
    // an option itself. The last value has three parts but exceeds a 32-bit integer.
    for (const char* bad : {"1,2", "1,2,3,4", "-1,0,0", "a,b,c", "1,,2", "1,2,3,", "1.5,2,3", "99999999999,0,0"}) {
        const PlanRun r = runCli(std::string("--plan --targets=") + bad + " " + Shipped + "kara01.dat");
        EXPECT_EQ(r.code, 2) << bad;
        EXPECT_TRUE(r.lines.empty()) << bad;
    }
    const PlanRun r = runCli("--targets 1,2,3 " + Shipped + "kara01.dat");
    EXPECT_EQ(r.code, 2) << "--targets belongs to --plan";
    TempDir dir;
    // Each of these is refused together with --plan, with code 2 and no JSON line at all, unlike
    // an unreadable log, which still gets its line.
    for (const std::string& other : std::vector<std::string>{"--summary", "--wane-member 0", "--jwc " + dir.file("a.jwc"), "--svg " + dir.file("a.svg")}) {
        const PlanRun refused = runCli("--plan " + other + " " + Shipped + "kara01.dat");
        EXPECT_EQ(refused.code, 2) << other;
        EXPECT_TRUE(refused.lines.empty()) << other;
    }
}

TEST(PlanCli, WithGenerateTheGeneratedPatternIsOneMoreOption)
{
    // Three runs over the same logs: the options without generation, those with it, and the
    // generated patterns themselves to compare the added option with.
    const PlanRun plain = runCli("--plan" + samples());
    const PlanRun planned = runCli("--plan --generate" + samples());
    const PlanRun generated = runCli("--generate" + samples());
    ASSERT_EQ(planned.code, 0) << planned.out;
    ASSERT_EQ(generated.code, 0) << generated.out;
    ASSERT_EQ(planned.lines.size(), 6u);
    ASSERT_EQ(generated.lines.size(), 5u);
    int withMembers = 0;
    for (std::size_t l = 0; l < 5; ++l) {
        const json& options = planned.lines[l]["options"];
        const json& plainOptions = plain.lines[l]["options"];
        for (const json& o : plainOptions) EXPECT_NE(o["pattern"], 255);
        const json& g = generated.lines[l]["generated"];
        if (g["BuzaiNum"].get<int>() == 0) {
            EXPECT_EQ(options, plainOptions) << "a generation without members adds nothing";
            continue;
        }
        ++withMembers;
        ASSERT_EQ(options.size(), plainOptions.size() + 1);
        // The generated option is appended, so the options before it keep their content and their
        // indices.
        for (std::size_t i = 0; i < plainOptions.size(); ++i) EXPECT_EQ(options[i], plainOptions[i]);
        const json& last = options.back();
        EXPECT_EQ(last["pattern"], 255);
        EXPECT_EQ(last["members"], g["ZaishuNum"]);
        EXPECT_GT(last["volume"].get<double>(), 0.0);
    }
    // Without this the test could pass with every log taking the early continue above.
    EXPECT_GT(withMembers, 0);
}

namespace {

// Returns standard output only; the exit status is dropped, so a failed command shows up as
// missing text.
std::string commandOutput(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    std::array<char, 4096> buffer{};
    std::size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0) out.append(buffer.data(), n);
    pclose(p);
    return out;
}

// Text without its blanks, ideographic ones included, as text read back from a PDF may space it.
std::string withoutBlanks(std::string s)
{
    // The ideographic blank takes several bytes in UTF-8, so it is erased as a string; the
    // bytewise pass after it could not match it.
    for (std::size_t at; (at = s.find("　")) != std::string::npos;) s.erase(at, std::string("　").size());
    std::erase_if(s, [](char c) { return c == ' ' || c == '\n'; });
    return s;
}

// Counts occurrences that do not overlap, resuming after each match. The text sought must not be
// empty, or the search would never advance.
std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The lines of the plan page that follow from the plan line of the JSON output.
std::vector<std::string> planLines(const json& plan)
{
    // The wide blanks before 不足 and 材積 are part of the expected text, and the PDF check splits the
    // line at them.
    auto figures = [](const json& f) {
        char volume[32];
        std::snprintf(volume, sizeof volume, "%.3f", f["volume"].get<double>());
        return "正角 " + std::to_string(f["counts"][0].get<int>()) + " 本，平角24cm " +
               std::to_string(f["counts"][1].get<int>()) + " 本，平角27cm " + std::to_string(f["counts"][2].get<int>()) +
               " 本　不足 " + std::to_string(f["shortfall"].get<int>()) + " 本　材積 " + volume + " m³";
    };
    // The wording 最適 is fixed, so these lines fit only an optimal plan. The last one subtracts the
    // shortfalls: 3 short log by log and 1 short as planned gives "2 本減".
    return {"計画: " + figures(plan) + "（最適）", "1本ずつ: " + figures(plan["greedy"]),
            "計画の得: 不足 " + std::to_string(plan["greedy"]["shortfall"].get<int>() - plan["shortfall"].get<int>()) +
                " 本減"};
}

}  // namespace

TEST(PlanCli, TheReportShowsThePlanBesideSawingLogByLog)
{
    TempDir dir;
    const PlanRun plain = runCli("--plan" + samples());
    const PlanRun r = runCli("--plan --report " + dir.file("day.html") + samples());
    ASSERT_EQ(r.code, 0) << r.out;
    // Whole lines can be compared between two runs because an optimal plan's line carries no
    // running time.
    EXPECT_EQ(r.lines, plain.lines) << "the report changes nothing of the output";
    const std::string html = lumbrevia::test::readFile(dir.file("day.html"));
    EXPECT_EQ(count(html, "<section class=\"log\""), 5u) << "each log's page as sawn log by log";
    EXPECT_EQ(count(html, "<section class=\"summary\">"), 1u);
    const std::size_t plan = html.find("<section class=\"plan\">");
    ASSERT_NE(plan, std::string::npos);
    EXPECT_GT(plan, html.find("<section class=\"summary\">")) << "the plan follows the summary";
    // Cut from the plan section onwards, so that the log pages and the summary, which name the
    // same files, cannot satisfy the searches.
    const std::string page = html.substr(plan);
    for (int n = 1; n <= 5; ++n) EXPECT_NE(page.find("kara0" + std::to_string(n) + ".dat"), std::string::npos);
    for (const std::string& line : planLines(r.lines.back()["plan"])) EXPECT_NE(page.find(line), std::string::npos) << line;
    EXPECT_NE(page.find("目的: 目標に対する不足の割合"), std::string::npos) << "the page says what the plan seeks";
    // The chosen pattern of each log is in its row.
    for (std::size_t l = 0; l < 5; ++l) {
        const json& o = r.lines[l]["options"][r.lines[l]["chosen"].get<std::size_t>()];
        const std::string row = page.substr(page.find("kara0" + std::to_string(l + 1) + ".dat"));
        // The pattern has to stand in the cell directly after the log's name: the first closing
        // tag is five characters long, and the cell with the number must begin right behind it.
        EXPECT_EQ(row.find("<td>" + std::to_string(o["pattern"].get<int>()) + "（"), row.find("</td>") + 5) << l;
    }

    const PlanRun pdf = runCli("--plan --report " + dir.file("day.pdf") + samples());
    ASSERT_EQ(pdf.code, 0) << pdf.out;
    // Only reading the PDF back needs these tools; the HTML checks and the writing of the PDF have
    // been tested by then.
    if (std::system("command -v pdfinfo >/dev/null 2>&1 && command -v pdftotext >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "poppler-utils read the PDF";
    const std::string info = commandOutput("pdfinfo '" + dir.file("day.pdf") + "'");
    EXPECT_NE(info.find("Pages:           7"), std::string::npos) << "five logs, the summary and the plan: " << info;
    const std::string last = commandOutput("pdftotext -f 7 -l 7 '" + dir.file("day.pdf") + "' -");
    EXPECT_NE(last.find("木取り計画"), std::string::npos) << last;
    // A PDF reader may take the parts of a line, between its wide blanks, for columns of their own.
    for (const std::string& line : planLines(pdf.lines.back()["plan"])) {
        std::size_t from = 0;
        // Each step takes the text up to the next wide blank and goes on behind it, ending after
        // the part that has none. A line of figures gives three parts, the line of the gain one.
        for (std::size_t to; from != std::string::npos; from = to == std::string::npos ? to : to + std::string("　").size()) {
            to = line.find("　", from);
            const std::string part = line.substr(from, to == std::string::npos ? std::string::npos : to - from);
            EXPECT_NE(withoutBlanks(last).find(withoutBlanks(part)), std::string::npos) << part << "\n" << last;
        }
    }

    const PlanRun unplanned = runCli("--report " + dir.file("plain.html") + samples());
    ASSERT_EQ(unplanned.code, 0);
    EXPECT_EQ(lumbrevia::test::readFile(dir.file("plain.html")).find("<section class=\"plan\">"), std::string::npos);
}

TEST(PlanCli, AMeasuredLogIsRenamedOnceAndPlannedAndReported)
{
    TempDir dir;
    dir.write("measured.dat", lumbrevia::test::readFile(Shipped + "kara03.dat"));
    // Run inside the temporary folder with relative names, so the renamed log and the report both
    // land there.
    const PlanRun r = runCli("--plan --report day.html measured.dat", dir.path());
    ASSERT_EQ(r.code, 0) << r.out;
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0]["ok"], true);
    EXPECT_FALSE(r.lines[0]["options"].empty());
    const std::string html = lumbrevia::test::readFile(dir.file("day.html"));
    EXPECT_EQ(count(html, "<section class=\"log\""), 1u) << "the page of the renamed log";
    // Planning and reporting both need the log after its renaming; a search under its old name
    // would put this message on the page.
    EXPECT_EQ(html.find("見つかりません"), std::string::npos);
    int stamped = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().extension() == ".dat") {
            ++stamped;
            // A stem of 14 characters also rules out a leftover measured.dat, whose stem has 8.
            // Together with the count of one, this shows a single renaming and no second copy.
            EXPECT_EQ(entry.path().stem().string().size(), 14u) << entry.path();
        }
    EXPECT_EQ(stamped, 1);
}
