// The value of the lumber under a price list on the command line: the JSON, the CSV, the
// readable summary and the report say the same yen; without a price list nothing is added.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/wait.h>

#include "support/TempDir.h"

using lumbrevia::test::readFile;
using lumbrevia::test::TempDir;
using nlohmann::json;

namespace {

const std::string Cli = std::string(LUMBREVIA_PROGRAM_DIR) + "/lumbrevia-cli";
const std::string Shipped = std::string(LUMBREVIA_PROGRAM_DIR) + "/";

struct CliCall {
    int code = -1;
    std::string out;
    std::vector<json> lines;
};

CliCall run(const std::string& args, const TempDir& dir)
{
    CliCall r;
    const std::string command = "cd '" + dir.path() + "' && " + Cli + " " + args + " 2>&1";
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
    for (int i = 1; i <= 5; ++i) s += " " + Shipped + "kara0" + std::to_string(i) + ".dat";
    return s;
}

// Whole yen as the mill writes them, "12,345円".
std::string yen(long long v)
{
    std::string digits = std::to_string(v < 0 ? -v : v), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return (v < 0 ? "-" : "") + out + "円";
}

std::vector<std::vector<std::string>> csvRows(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> cells;
        std::string cell;
        bool quoted = false;
        for (char c : line) {
            if (c == '"') quoted = !quoted;
            else if (c == ',' && !quoted) {
                cells.push_back(cell);
                cell.clear();
            } else cell += c;
        }
        cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

}  // namespace

// One price for every kind: the value is the finished volume times it, rounded once; the log's
// cost its volume times the log price; the margin the difference.
TEST(Value, OnePriceForEveryKindIsTheFinishedVolumeTimesIt)
{
    TempDir dir;
    const CliCall r = run("--dir " + Shipped + " --prices 61000,61000,61000,17500" + samples(), dir);
    ASSERT_EQ(r.code, 0) << r.out;
    ASSERT_EQ(r.lines.size(), 5u);
    for (const json& j : r.lines) {
        SCOPED_TRACE(j["file"].get<std::string>());
        const json& v = j["value"];
        EXPECT_EQ(v["Value"].get<long long>(), std::llrint(j["mill"]["FinishedVolume"].get<double>() * 61000));
        EXPECT_EQ(v["LogCost"].get<long long>(), std::llrint(j["mill"]["LogVolume"].get<double>() * 17500));
        EXPECT_EQ(v["Margin"].get<long long>(), v["Value"].get<long long>() - v["LogCost"].get<long long>());
        EXPECT_EQ(j["texts"]["ValueEdt"], " 価値: " + yen(v["Value"]) + " 差益: " + yen(v["Margin"]));
    }
}

// The JSON, the CSV, the summary and the report (each page's title block and the summary with
// its day total) give each sample the same yen, the shown pattern's and the generated one's.
TEST(Value, JsonCsvSummaryAndReportAgreeToTheYen)
{
    TempDir dir;
    const std::string prices = " --dir " + Shipped + " --prices 52000,61000,104000,16000";
    const CliCall json = run("--generate" + prices + samples(), dir);
    ASSERT_EQ(json.code, 0) << json.out;
    ASSERT_EQ(json.lines.size(), 5u);
    const CliCall csv = run("--csv --generate" + prices + samples(), dir);
    ASSERT_EQ(csv.code, 0) << csv.out;
    const auto rows = csvRows(csv.out);
    ASSERT_EQ(rows.size(), 6u);
    std::map<std::string, std::size_t> column;
    for (std::size_t c = 0; c < rows[0].size(); ++c) column[rows[0][c]] = c;
    for (const char* name : {"value", "log_cost", "margin", "gen_value", "gen_margin"}) ASSERT_TRUE(column.count(name)) << name;
    const CliCall summary = run("--summary" + prices + samples(), dir);
    ASSERT_EQ(summary.code, 0);
    ASSERT_EQ(run("--report day.html" + prices + samples(), dir).code, 0);
    const std::string html = readFile(dir.file("day.html"));
    const std::string table = html.substr(html.find("<section class=\"summary\">"));

    long long total = 0, margin = 0;
    for (std::size_t i = 0; i < 5; ++i) {
        const nlohmann::json& j = json.lines[i];
        SCOPED_TRACE(j["file"].get<std::string>());
        // The display run's pattern: --generate adopts the generated one only afterwards.
        const long long v = j["value"]["Value"], m = j["value"]["Margin"];
        EXPECT_EQ(rows[i + 1][column["value"]], std::to_string(v));
        EXPECT_EQ(rows[i + 1][column["margin"]], std::to_string(m));
        EXPECT_EQ(rows[i + 1][column["log_cost"]], std::to_string(j["value"]["LogCost"].get<long long>()));
        if (j["generated"]["BuzaiNum"].get<int>() > 0) {
            EXPECT_EQ(rows[i + 1][column["gen_value"]], std::to_string(j["generated"]["value"]["Value"].get<long long>()));
            EXPECT_EQ(j["generated"]["texts"]["ValueEdt"],
                      " 価値: " + yen(j["generated"]["value"]["Value"]) + " 差益: " + yen(j["generated"]["value"]["Margin"]));
        }
        const std::string text = " 価値: " + yen(v) + " 差益: " + yen(m);
        EXPECT_EQ(j["texts"]["ValueEdt"], text);
        EXPECT_NE(summary.out.find(text + "\n"), std::string::npos);
        // The report's page (its title block) and its row in the summary table.
        const std::string name = "kara0" + std::to_string(i + 1) + ".dat";
        const std::size_t page = html.find("<h2>" + std::to_string(i + 1) + ". " + name + "</h2>");
        ASSERT_NE(page, std::string::npos);
        EXPECT_NE(html.substr(page, html.find("</section>", page) - page).find(yen(v)), std::string::npos);
        const std::size_t row = table.find("<td>" + name + "</td>");
        ASSERT_NE(row, std::string::npos);
        EXPECT_NE(table.substr(row, table.find("</tr>", row) - row).find("<td class=\"n\">" + yen(v) + "</td>"),
                  std::string::npos);
        total += v;
        margin += m;
    }
    EXPECT_NE(table.find("<th>価値</th>"), std::string::npos);
    EXPECT_NE(table.find("価値合計: " + yen(total) + "（原木 " + yen(total - margin) + "，差益 " + yen(margin)),
              std::string::npos)
        << table;
}

// Without a price list nothing of the value appears: no key, no column, no text, no cell.
TEST(Value, WithoutAPriceListNothingIsAdded)
{
    TempDir dir;
    const std::string opt = " --dir " + Shipped;
    const CliCall json = run("--generate" + opt + samples(), dir);
    ASSERT_EQ(json.lines.size(), 5u);
    for (const nlohmann::json& j : json.lines) {
        EXPECT_FALSE(j.contains("value"));
        EXPECT_FALSE(j["texts"].contains("ValueEdt"));
        EXPECT_FALSE(j["generated"].contains("value"));
    }
    const CliCall csv = run("--csv --generate" + opt + samples(), dir);
    EXPECT_EQ(csv.out.find("value"), std::string::npos);
    EXPECT_EQ(run("--summary" + opt + samples(), dir).out.find("価値"), std::string::npos);
    ASSERT_EQ(run("--report day.html" + opt + samples(), dir).code, 0);
    EXPECT_EQ(readFile(dir.file("day.html")).find("価値"), std::string::npos);
}

// 表示順 価値: rank 1 is the candidate of most value, the ranks follow the value down; the
// candidates are those of the other orders.
TEST(Value, OrderByValueRanksTheCandidatesByTheirValue)
{
    TempDir dir;
    const std::string opt = " --dir " + Shipped + " --prices 40000,60000,120000";
    int ranked = 0;
    for (int i = 1; i <= 5; ++i) {
        const std::string log = " " + Shipped + "kara0" + std::to_string(i) + ".dat";
        const CliCall first = run("--order value" + opt + log, dir);
        ASSERT_EQ(first.lines.size(), 1u) << first.out;
        std::vector<int> byValue = first.lines[0]["selection"]["candidates"];
        std::vector<int> byYield = run("--order yield" + opt + log, dir).lines[0]["selection"]["candidates"];
        std::sort(byValue.begin(), byValue.end());
        std::sort(byYield.begin(), byYield.end());
        EXPECT_EQ(byValue, byYield);
        long long before = LLONG_MAX;
        for (std::size_t rank = 1; rank <= byValue.size(); ++rank) {
            const CliCall r = run("--order value --rank " + std::to_string(rank) + opt + log, dir);
            const long long v = r.lines[0]["value"]["Value"];
            EXPECT_LE(v, before) << "rank " << rank;
            before = v;
        }
        ranked += byValue.size() > 1;
    }
    EXPECT_GT(ranked, 0) << "some sample has candidates to rank";
}

TEST(Value, OptionFaultsAreRefusedBeforeAnyLog)
{
    TempDir dir;
    struct Case {
        const char* args;
        const char* says;
    };
    for (const Case& c : {Case{"--prices 1,2", "オプション --prices: '1,2'"},
                          Case{"--prices 1,2,-3", "オプション --prices: '1,2,-3'"},
                          Case{"--prices 1,2,3,4,5", "オプション --prices"},
                          Case{"--order value", "--order value には価格表 (--prices) が要ります"},
                          Case{"--optimise --objective value", "--objective value には価格表 (--prices) が要ります"},
                          Case{"--optimise --objective size --prices 1,2,3", "オプション --objective: 'size'"},
                          Case{"--objective value --prices 1,2,3", "--objective は --optimise か --fallback optimise と"}}) {
        SCOPED_TRACE(c.args);
        const CliCall r = run(std::string(c.args) + " --dir " + Shipped + " " + Shipped + "kara01.dat", dir);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        EXPECT_TRUE(r.lines.empty());
    }
}

// Prices that make a 27 cm flat beam worth twice a square per m³: 最適化 by value finds on
// every sample a layout worth at least the area-optimal one, the generated and the default
// pattern, and on some sample more than the area-optimal one; the same kinds' rules and the
// same tolerance as by area.
TEST(Value, OptimisingByValueEarnsAtLeastTheAreaOptimalLayout)
{
    TempDir dir;
    const std::string opt = " --dir " + Shipped + " --priority 2 --mix 1 --prices 50000,75000,100000";
    int more = 0;
    for (int i = 1; i <= 5; ++i) {
        const std::string log = " " + Shipped + "kara0" + std::to_string(i) + ".dat";
        SCOPED_TRACE(log);
        const CliCall byValue = run("--optimise --objective value" + opt + log, dir);
        const CliCall byArea = run("--optimise" + opt + log, dir);
        const CliCall generated = run("--generate" + opt + log, dir);
        ASSERT_EQ(byValue.code, 0) << byValue.out;
        ASSERT_EQ(byArea.code, 0) << byArea.out;
        ASSERT_EQ(generated.code, 0) << generated.out;
        const json& v = byValue.lines.at(0)["optimised"];
        const json& a = byArea.lines.at(0)["optimised"];
        ASSERT_TRUE(v["ok"].get<bool>());
        EXPECT_TRUE(v["sound"].get<bool>()) << "the layout keeps the sawing rule";
        const long long value = v["value"]["Value"], area = a["value"]["Value"];
        EXPECT_GE(value, area);
        EXPECT_GE(value, generated.lines.at(0)["generated"]["value"]["Value"].get<long long>());
        EXPECT_GE(value, byValue.lines.at(0)["value"]["Value"].get<long long>()) << "the default pattern";
        // The area optimum has at least the sawn area of the value optimum.
        EXPECT_GE(a["mill"]["SawnVolume"].get<double>(), v["mill"]["SawnVolume"].get<double>() - 1e-12);
        more += value > area;
        // The adopted layout's texts say its value.
        EXPECT_EQ(v["texts"]["ValueEdt"], " 価値: " + yen(value));
    }
    EXPECT_GT(more, 0) << "the value changes the optimum on some sample";
}

// 正角 and 平角24 at one price per m³: two squares earn what one 24 cm beam earns (2 × 120 × 120
// = 120 × 240) and saw more (2 × 130 × 130 > 130 × 255), so layouts of equal value differ in
// area. The one of more sawn area is chosen: the layout a price of the square a yen higher
// chooses (where more squares earn more), of the same value to the yen. (On kara03 and kara04
// fewer saw cuts would choose a beam in place of two squares.)
TEST(Value, OfEqualValueTheOptimiserTakesTheLayoutOfMoreSawnArea)
{
    TempDir dir;
    const std::string opt = " --dir " + Shipped + " --priority 1 --mix 1 --pith 0 --rotating 0 --optimise --objective value";
    for (int i : {1, 3, 4}) {
        const std::string log = " " + Shipped + "kara0" + std::to_string(i) + ".dat";
        SCOPED_TRACE(log);
        const CliCall tie = run(opt + " --prices 60000,60000,90000" + log, dir);
        const CliCall squares = run(opt + " --prices 60001,60000,90000" + log, dir);
        const CliCall area = run(" --dir " + Shipped + " --priority 1 --mix 1 --pith 0 --rotating 0 --optimise" + log, dir);
        ASSERT_EQ(tie.code, 0) << tie.out;
        ASSERT_EQ(squares.code, 0) << squares.out;
        const json& t = tie.lines.at(0)["optimised"];
        const json& s = squares.lines.at(0)["optimised"];
        ASSERT_TRUE(t["ok"].get<bool>());
        EXPECT_EQ(t["Buzai"], s["Buzai"]);
        EXPECT_EQ(t["Rotation"], s["Rotation"]);
        EXPECT_EQ(t["mill"]["SawnVolume"], s["mill"]["SawnVolume"]);
        // The squares' price moves the value by less than a yen per member.
        EXPECT_NEAR(t["value"]["Value"].get<double>(), s["value"]["Value"].get<double>(), 20);
        // The area optimum saws at least as much.
        EXPECT_GE(area.lines.at(0)["optimised"]["mill"]["SawnVolume"].get<double>(),
                  t["mill"]["SawnVolume"].get<double>() - 1e-12);
    }
}
