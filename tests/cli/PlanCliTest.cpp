#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/wait.h>

#include "support/TempDir.h"

using lumbrevia::test::TempDir;
using nlohmann::json;

namespace {

const std::string Cli = std::string(LUMBREVIA_PROGRAM_DIR) + "/lumbrevia-cli";
const std::string Shipped = std::string(LUMBREVIA_PROGRAM_DIR) + "/";

struct PlanRun {
    int code = -1;
    std::string out;
    std::vector<json> lines;
};

PlanRun runCli(const std::string& args)
{
    PlanRun r;
    const std::string command = Cli + " " + args + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    std::array<char, 4096> buffer{};
    std::size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0) r.out.append(buffer.data(), n);
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] == '{') r.lines.push_back(json::parse(line));
    return r;
}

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
        const json& chosen = j["options"].at(j["chosen"].get<std::size_t>());
        for (std::size_t k = 0; k < 3; ++k) counts[k] += chosen["members"][k].get<int>();
        volume += chosen["volume"].get<double>();
    }
    const json& plan = r.lines[5]["plan"];
    EXPECT_EQ(plan["targets"], json::array({6, 2, 1}));
    EXPECT_EQ(plan["counts"], json(counts));
    EXPECT_DOUBLE_EQ(plan["volume"].get<double>(), volume);
    EXPECT_EQ(plan["optimal"], true);
    for (const char* key : {"counts", "shortfall", "volume"}) EXPECT_TRUE(plan["greedy"].contains(key)) << key;
    // The plan is never worse than sawing log by log.
    EXPECT_LE(plan["shortfall"].get<int>(), plan["greedy"]["shortfall"].get<int>());
    if (plan["shortfall"] == plan["greedy"]["shortfall"])
        EXPECT_GE(plan["volume"].get<double>(), plan["greedy"]["volume"].get<double>());
}

TEST(PlanCli, TargetsComeFromTheSettingsFileUnlessGiven)
{
    TargetsDir d({7, 3, 0});
    PlanRun r = runCli("--plan --dir " + d.dir.path() + samples());
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.lines.back()["plan"]["targets"], json::array({7, 3, 0}));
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
    for (const char* bad : {"1,2", "1,2,3,4", "-1,0,0", "a,b,c", "1,,2", "1,2,3,", "1.5,2,3", "99999999999,0,0"}) {
        const PlanRun r = runCli(std::string("--plan --targets=") + bad + " " + Shipped + "kara01.dat");
        EXPECT_EQ(r.code, 2) << bad;
        EXPECT_TRUE(r.lines.empty()) << bad;
    }
    const PlanRun r = runCli("--targets 1,2,3 " + Shipped + "kara01.dat");
    EXPECT_EQ(r.code, 2) << "--targets belongs to --plan";
    TempDir dir;
    for (const std::string& other : std::vector<std::string>{"--summary", "--wane-member 0", "--jwc " + dir.file("a.jwc"), "--svg " + dir.file("a.svg")}) {
        const PlanRun refused = runCli("--plan " + other + " " + Shipped + "kara01.dat");
        EXPECT_EQ(refused.code, 2) << other;
        EXPECT_TRUE(refused.lines.empty()) << other;
    }
}

TEST(PlanCli, WithGenerateTheGeneratedPatternIsOneMoreOption)
{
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
        for (std::size_t i = 0; i < plainOptions.size(); ++i) EXPECT_EQ(options[i], plainOptions[i]);
        const json& last = options.back();
        EXPECT_EQ(last["pattern"], 255);
        EXPECT_EQ(last["members"], g["ZaishuNum"]);
        EXPECT_GT(last["volume"].get<double>(), 0.0);
    }
    EXPECT_GT(withMembers, 0);
}
