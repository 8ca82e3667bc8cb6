/*
 * Runs the built command line program through a shell and judges it from outside, by its exit
 * code, the text and JSON it prints and the files it leaves. ProgramDir supplies a small folder of
 * settings, patterns and one log, while other tests use the shipped folder. run() hands back both
 * output streams mixed, with the JSON lines parsed, and runSplit() keeps them apart where it
 * matters which stream a message went to. The tests expect exit code 0 for success, 1 when a log
 * or an output file fails, and 2 when the options, settings or patterns are refused before any log
 * is read.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "support/LogText.h"
#include "support/TempDir.h"

using lumbrevia::test::TempDir;
using nlohmann::json;

namespace {

// The program folder is a string literal set by the build. The path goes into the shell command
// without quotes, so it must hold no space or other character the shell would act on.
const std::string Cli = std::string(LUMBREVIA_PROGRAM_DIR) + "/lumbrevia-cli";
// Ends in a slash, so a file name is appended to it directly.
const std::string Shipped = std::string(LUMBREVIA_PROGRAM_DIR) + "/";

// A finished run. out holds standard output and standard error in one text, so a search in it
// cannot tell which stream a message came from.
struct CliRun {
    // Stays -1 when the child did not end by a normal exit, for example when a signal killed it.
    int code = -1;
    std::string out;
    // Only output lines that begin with '{', in printed order. Messages and CSV rows appear in out
    // alone.
    std::vector<json> lines;
};

// shell: commands the shell runs before it starts the program in its place.
CliRun run(const std::string& args, const std::string& workingFolder = ".", const std::string& shell = "")
{
    CliRun r;
    // args is shell text: a caller quotes names with spaces, commas or odd bytes, and may add a
    // redirection. With the folder /tmp/x and the shell text "ulimit -f 8;" the command reads: cd
    // '/tmp/x' && ulimit -f 8; exec lumbrevia-cli ARGS 2>&1. As 2>&1 comes last, a "> file" within
    // args takes standard error into that file too, and out stays empty.
    const std::string command = "cd '" + workingFolder + "' && " + shell + (shell.empty() ? "" : " exec ") + Cli + " " +
                                args + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    // The pipe is read to its end before pclose waits for the child. Waiting first could block for
    // ever, with the child stuck on a full pipe. Appending by length keeps zero bytes as well.
    std::array<char, 4096> buffer{};
    std::size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0) r.out.append(buffer.data(), n);
    // pclose gives a wait status, not the exit code, so the code has to be taken out with the W
    // macros.
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // A line that starts with '{' but is not valid JSON throws here and fails the test. Callers
    // therefore need no check of their own that the output parses.
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] == '{') r.lines.push_back(json::parse(line));
    return r;
}

// A program folder with the shipped settings and a pattern table of one two-member pattern per
// diameter class.
struct ProgramDir {
    TempDir dir;
    ProgramDir()
    {
        // The table has 12 free lines, 3 lines of numbers, 14 more free lines, and then three
        // lines for each of the 50 classes from 20 to 69, which makes 179 lines. The reader goes
        // by position, so a line added or dropped here shifts what follows.
        std::string ptn;
        for (int i = 0; i < 12; ++i) ptn += "free\r\n";
        ptn += "0 132.5 132.5 130 130 120 120\r\n1 132.5 257.5 130 255 120 240\r\n2 132.5 287.5 130 285 120 270\r\n";
        for (int i = 0; i < 14; ++i) ptn += "free\r\n";
        for (int k = 20; k < 70; ++k) ptn += std::to_string(k) + " 90 1 1 0 1 2\r\n1 0 -70 0\r\n0 0 70 0\r\n";
        dir.write("Lumbrevia.ptn", ptn);
        dir.write("Lumbrevia.ini", lumbrevia::test::readFile(Shipped + "Lumbrevia.ini"));
        // The log the tests pass around as log(). Its leading 30 matters later: a test that
        // corrects by -10 expects 20.
        dir.write("log.dat", lumbrevia::test::logText(30, 1700, 3650, lumbrevia::test::circleRadii(160, 180)));
    }
    // Goes before a test's own options, so a later --settings or --patterns can replace a file of
    // this folder.
    std::string opt() const { return "--dir " + dir.path(); }
    std::string log() const { return dir.file("log.dat"); }
};

}  // namespace

// Names the same log twice in one run. The path being equal too, the two JSON objects can be
// compared whole at the end, which would show any state left over from the first log.
TEST(Cli, PrintsTheContractsKeysForEachLog)
{
    ProgramDir p;
    const CliRun r = run(p.opt() + " " + p.log() + " " + p.log());
    ASSERT_EQ(r.code, 0) << r.out;
    // An ASSERT, not an EXPECT: the lines below index into r.lines, and reading past its end would
    // be undefined behaviour.
    ASSERT_EQ(r.lines.size(), 2u);
    const json& j = r.lines[0];
    EXPECT_EQ(j["file"], p.log());
    EXPECT_EQ(j["ok"], true);
    for (const char* key : {"LNum", "Zaicho", "MagariR", "MagariZ", "SueCenter", "SueKeiR", "MotoCenter", "MotoKeiR",
                            "Keikyu", "NaisetsuEn", "KeiV", "KeiVAlw", "GaisetsuEn", "GaisetsuKei", "HenpeiDir",
                            "Shinzure", "Rotation", "Danmen"})
        EXPECT_TRUE(j["log"].contains(key)) << key;
    // The 39 entries have indexes 0 to 38, so the envelope looked at on the next line is the last
    // one.
    EXPECT_EQ(j["log"]["Danmen"].size(), 39u);
    EXPECT_EQ(j["log"]["Danmen"][38][0][0], 800.0) << "the envelope keeps its pith mark";
    for (const char* key : {"K", "candidates", "Selected", "Budomari", "SawCuts", "ExtraCuts", "Turns", "ExtraTurns"})
        EXPECT_TRUE(j["selection"].contains(key)) << key;
    for (const char* key : {"status", "KaitenCB", "PtnSelPnl", "KanwaEdt", "BudomariEdt", "KyodanEdt", "KimawashiEdt",
                            "HenpeiEdt"})
        EXPECT_TRUE(j["texts"].contains(key)) << key;
    EXPECT_EQ(j["texts"]["status"].size(), 5u);
    EXPECT_EQ(r.lines[1], j) << "nothing carries over from one log to the next";
}

TEST(Cli, OneFaultyLogDoesNotStopTheOthers)
{
    // A missing log and a faulty one stand before the good one, so the good result at the end
    // proves that the run went on. The exit code is still 1, as one failed log is enough for that.
    ProgramDir p;
    p.dir.write("bad.dat", "x\r\ny\r\nbad\r\n");
    const CliRun r = run(p.opt() + " " + p.dir.file("none.dat") + " " + p.dir.file("bad.dat") + " " + p.log());
    EXPECT_EQ(r.code, 1);
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[0]["ok"], false);
    EXPECT_EQ(r.lines[0]["error"], "計測データ '" + p.dir.file("none.dat") + "' が見つかりません.");
    EXPECT_EQ(r.lines[1]["error"],
              "計測データ\r\n  '" + p.dir.file("bad.dat") + "'\r\nに異常があります.\r\n(3 行目: 数値として読めない値 'bad')");
    EXPECT_EQ(r.lines[2]["ok"], true);
}

// The positioning tolerance of --optimise: the option's, else the user settings' beside the
// settings file; a faulty user settings file is refused by name where it would count, and
// passed by where it would not.
TEST(Cli, TheToleranceComesFromTheOptionElseTheUserSettings)
{
    ProgramDir p;
    // With neither option nor user settings there is no tolerance key at all, rather than one
    // holding zeros.
    const CliRun none = run(p.opt() + " --optimise " + p.log());
    ASSERT_EQ(none.code, 0) << none.out;
    ASSERT_EQ(none.lines.size(), 1u);
    EXPECT_FALSE(none.lines[0]["optimised"].contains("tolerance"));
    // Written beside Lumbrevia.ini in the folder that --dir names. The next command is the same as
    // the first, so the tolerance can only have come from this file.
    p.dir.write("Lumbrevia.user.json", R"({"optimiser": {"tolerance_mm": 2, "tolerance_deg": 0.5}})");
    const CliRun user = run(p.opt() + " --optimise " + p.log());
    ASSERT_EQ(user.code, 0) << user.out;
    EXPECT_EQ(user.lines[0]["optimised"]["tolerance"], json::parse("[2.0, 0.5]"));
    EXPECT_TRUE(user.lines[0]["optimised"]["yield_given_up"].is_number());
    // The user settings with 2 and 0.5 are still in place, so 1 and 0 show that the option wins.
    // The zero is taken as a value, not as "not given".
    const CliRun option = run(p.opt() + " --optimise --tolerance 1,0 " + p.log());
    EXPECT_EQ(option.lines.at(0)["optimised"]["tolerance"], json::parse("[1.0, 0.0]"));
    p.dir.write("Lumbrevia.user.json", R"({"optimiser": {"tolerance_mm": "two"}})");
    const CliRun faulty = run(p.opt() + " --optimise " + p.log());
    EXPECT_EQ(faulty.code, 2);
    EXPECT_NE(faulty.out.find(p.dir.file("Lumbrevia.user.json") + ": optimiser.tolerance_mm"), std::string::npos) << faulty.out;
    // The same faulty file is still there, but without --optimise it does not count, and the run
    // succeeds.
    EXPECT_EQ(run(p.opt() + " " + p.log()).code, 0);
}

TEST(Cli, RefusesWhatThePanelForbidsAndMissingFiles)
{
    ProgramDir p;
    struct Case {
        std::string args;
        std::string says;
    };
    // Each case pairs an argument list with a piece of the message it must produce. The tolerance
    // cases cover one number, a first number out of range, a second that is no number, and one
    // number too many.
    const Case cases[] = {
        {"--priority 0 --mix 1", "設定パネルで選べない組み合わせ"},
        {"--priority 0 --mix 0 --pith 2", "設定パネルで選べない組み合わせ"},
        {"--priority 1 --mix 0 --pith 3", "設定パネルで選べない組み合わせ"},
        // A file of another name than the program's own is named by its path.
        {"--settings " + p.dir.file("none.ini"), "初期化ファイル '" + p.dir.file("none.ini") + "' が見つかりません."},
        {"--patterns " + p.dir.file("none.ptn"), "パターンファイル '" + p.dir.file("none.ptn") + "' が見つかりません."},
        {"--settings " + p.dir.file("Lumbrevia.ini") + "x", "初期化ファイル '" + p.dir.file("Lumbrevia.ini") + "x'"},
        {"--wane 16", "--wane"},
        {"--correction 1,2,3", "--correction"},
        {"--rank 0", "--rank"},
        {"--optimise --tolerance 3", "オプション --tolerance"},
        {"--optimise --tolerance 51,1", "オプション --tolerance"},
        {"--optimise --tolerance 3,x", "オプション --tolerance"},
        {"--optimise --tolerance 3,1,2", "オプション --tolerance"},
    };
    // An empty r.lines matters as much as the code 2: a fault in the options must not show up
    // after part of the results has been printed.
    for (const Case& c : cases) {
        const CliRun r = run(p.opt() + " " + c.args + " " + p.log());
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
        EXPECT_TRUE(r.lines.empty()) << "refused before any log is read";
    }
    // Three lines pass, the empty second one among them, and the X on the fourth is refused where
    // a number is due. The message gives the path twice, once for the file and once for the place
    // of the fault.
    p.dir.write("bad.ini", "a\r\n\r\nb\r\nX\r\n");
    const CliRun faulty = run(p.opt() + " --settings " + p.dir.file("bad.ini") + " " + p.log());
    EXPECT_EQ(faulty.code, 2);
    EXPECT_NE(faulty.out.find("初期化ファイル '" + p.dir.file("bad.ini") + "' に異常があります.\r\n(" +
                              p.dir.file("bad.ini") + ": 4 行目: 数値として読めない値 'X')"),
              std::string::npos)
        << faulty.out;
    // The other side of the boundary: with priority 1 and mix 0 a pith of 2 is accepted, while the
    // table above has 3 refused.
    EXPECT_EQ(run(p.opt() + " --priority 1 --mix 0 --pith 2 " + p.log()).code, 0);
}

// Each option is shown to have an effect by comparing its run with a base run of the same log.
// lines.at(0) throws when a run printed no JSON, so such a run fails the test instead of reading
// past the end.
TEST(Cli, OptionsReachThePipeline)
{
    ProgramDir p;
    const json base = run(p.opt() + " " + p.log()).lines.at(0);
    const json noTurn = run(p.opt() + " --turn 0 " + p.log()).lines.at(0);
    EXPECT_EQ(noTurn["texts"]["KaitenCB"], "原木回転(0度)");
    EXPECT_EQ(noTurn["log"]["Rotation"], 0.0);
    // 15 is the top of the range for --wane, which runs from -5. The comparison needs the shipped
    // settings to hold a smaller value.
    const json wider = run(p.opt() + " --wane 15 " + p.log()).lines.at(0);
    EXPECT_GT(wider["log"]["KeiVAlw"].get<double>(), base["log"]["KeiVAlw"].get<double>());
    // Eight numbers are required. The last, -10, brings the log's 30 down to the 20 expected for
    // MagariR.
    const json corrected = run(p.opt() + " --correction 0,0,0,0,1.1,1.1,0,-10 " + p.log()).lines.at(0);
    EXPECT_GT(corrected["log"]["SueKeiR"].get<double>(), base["log"]["SueKeiR"].get<double>());
    EXPECT_EQ(corrected["log"]["MagariR"], 20.0);
    const json mirrored = run(p.opt() + " --hanten 1 " + p.log()).lines.at(0);
    EXPECT_EQ(mirrored["texts"]["HantenBtn"], "ハンドルマン： 後方");
    // No pattern found is a valid result, not a failed log: Selected is -1, the saw cut counts are
    // left out instead of being zero, and the status text says so.
    const json squares = run(p.opt() + " --priority 0 --mix 0 --pith 0 " + p.log()).lines.at(0);
    EXPECT_EQ(squares["selection"]["Selected"], -1) << "the table holds no square-priority pattern";
    EXPECT_FALSE(squares["selection"].contains("SawCuts"));
    EXPECT_EQ(squares["texts"]["status"][3], " 適用パターン: 該当なし");
}

TEST(Cli, CsvRows)
{
    ProgramDir p;
    // A copy of the same log under a name with a comma, which would split the file column in two
    // if the name were printed bare.
    p.dir.write("a,b.dat", lumbrevia::test::readFile(p.log()));
    const CliRun r = run(p.opt() + " --csv " + p.log() + " '" + p.dir.file("a,b.dat") + "'");
    ASSERT_EQ(r.code, 0) << r.out;
    std::istringstream in(r.out);
    std::string header, first, second;
    std::getline(in, header);
    std::getline(in, first);
    // getline cuts at the line feed only, so the carriage return of each row stays. That is why
    // the expected header ends in \r.
    std::getline(in, second);
    // The mill's figures follow the columns scripts read by position.
    EXPECT_EQ(header, "file,ok,Keikyu,K,KeiV,KeiVAlw,Selected,Budomari,SawCuts,ExtraCuts,Turns,ExtraTurns,candidates,"
                      "relaxations,log_volume,sawn_volume,finished_volume,seizai_budomari\r");
    // rfind with position 0 can only match at the very start, so a result of 0 means "begins
    // with". The other tests use the same idiom.
    EXPECT_EQ(first.rfind(p.log() + ",true,", 0), 0u) << first;
    EXPECT_NE(first.find(",なし,"), std::string::npos) << first;
    EXPECT_EQ(second.rfind("\"" + p.dir.file("a,b.dat") + "\",true,", 0), 0u) << "quoted as RFC 4180 says";
}

// Runs in the temporary folder, so a GR_TEMP.JWC left in the working folder would be found by the
// check below.
TEST(Cli, DrawingFilesForOneLog)
{
    ProgramDir p;
    const std::string jwc = p.dir.file("out.jwc"), png = p.dir.file("out.png"), svg = p.dir.file("out.svg");
    const CliRun r = run(p.opt() + " --jwc " + jwc + " --png " + png + " --png-size 800x566 --svg " + svg + " " + p.log(),
                         p.dir.path());
    ASSERT_EQ(r.code, 0) << r.out;
    const std::string j = lumbrevia::test::readFile(jwc);
    EXPECT_EQ(j.substr(0, 40), "jw_cad(c)data.......a.f.m...............");
    EXPECT_GT(j.size(), 4725u) << "the drawing has records";
    const std::string image = lumbrevia::test::readFile(png);
    // The size is read from bytes 16 to 23, so the image must be longer than that before be32 may
    // index it.
    ASSERT_GT(image.size(), 24u);
    EXPECT_EQ(image.substr(1, 3), "PNG");
    // Width and height stand big-endian in the header chunk.
    auto be32 = [&](std::size_t at) {
        return (static_cast<unsigned char>(image[at]) << 24) | (static_cast<unsigned char>(image[at + 1]) << 16) |
               (static_cast<unsigned char>(image[at + 2]) << 8) | static_cast<unsigned char>(image[at + 3]);
    };
    EXPECT_EQ(be32(16), 800);
    EXPECT_EQ(be32(20), 566);
    EXPECT_NE(lumbrevia::test::readFile(svg).find("<svg"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(p.dir.file("GR_TEMP.JWC"))) << "the command line leaves no GR_TEMP.JWC behind";

    // Two logs for one drawing are a fault in the options, so the code is 2. A path that cannot be
    // written shows only when the drawing is saved, so that run gives 1 and a JSON line with ok
    // false.
    const CliRun two = run(p.opt() + " --jwc " + jwc + " " + p.log() + " " + p.log());
    EXPECT_EQ(two.code, 2) << "drawing files need exactly one log";
    const CliRun unwritable = run(p.opt() + " --jwc " + p.dir.file("no/such/folder.jwc") + " " + p.log());
    EXPECT_EQ(unwritable.code, 1);
    ASSERT_EQ(unwritable.lines.size(), 1u);
    EXPECT_EQ(unwritable.lines[0]["ok"], false) << "a drawing that cannot be written is no success";
}

// A folder in place of the file exists but cannot be used, so it counts as faulty. A path that
// leads through a regular file cannot exist, so it counts as not found. Here the message gives the
// bare name, as the file is called what the program itself calls it.
TEST(Cli, SettingsAndPatternsThatAreNoReadableFileAreFaulty)
{
    ProgramDir p;
    std::filesystem::create_directory(p.dir.file("folder"));
    const std::string plain = p.dir.write("plain", "1");
    struct Case {
        std::string args;
        std::string says;
    };
    const Case cases[] = {
        {"--settings " + p.dir.file("folder"), "初期化ファイル '" + p.dir.file("folder") + "' に異常があります.\r\n(" +
                                                  p.dir.file("folder") + ": フォルダです)"},
        {"--patterns " + p.dir.file("folder"), "パターンファイル '" + p.dir.file("folder") + "' に異常があります.\r\n(" +
                                                  p.dir.file("folder") + ": フォルダです)"},
        {"--settings " + plain + "/Lumbrevia.ini", "初期化ファイル 'Lumbrevia.ini' が見つかりません."},
        {"--patterns " + plain + "/Lumbrevia.ptn", "パターンファイル 'Lumbrevia.ptn' が見つかりません."},
    };
    for (const Case& c : cases) {
        const CliRun r = run(p.opt() + " " + c.args + " " + p.log());
        EXPECT_EQ(r.code, 2) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
        EXPECT_TRUE(r.lines.empty());
    }
}

TEST(Cli, UnreadableSettingsAndPatternsAreFaulty)
{
    // Permission bits do not bind the superuser, so the runs below would succeed and the test
    // would fail for no fault of the program.
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser reads a file without read permission";
    ProgramDir p;
    for (const char* name : {"Lumbrevia.ini", "Lumbrevia.ptn"}) {
        std::filesystem::permissions(p.dir.file(name), std::filesystem::perms::none);
        const CliRun r = run(p.opt() + " " + p.log());
        // Put back before the checks. Otherwise the second round would still meet the unreadable
        // settings of the first, and the pattern file would not be what is tested.
        std::filesystem::permissions(p.dir.file(name), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        EXPECT_EQ(r.code, 2) << name << "\n" << r.out;
        EXPECT_NE(r.out.find(std::string(name) + "' に異常があります."), std::string::npos) << r.out;
    }
}

TEST(Cli, AFailedDrawingWriteLeavesTheFileThatWasThere)
{
    ProgramDir p;
    // A path through a regular file fails even for the superuser.
    const std::string plain = p.dir.write("plain", "not a folder");
    // Each drawing form is tried on its own, so one that lacks the check cannot hide behind
    // another. plain is both the obstacle in the path and the file that must keep its content.
    for (const std::string option : {"--jwc", "--png", "--svg", "--dxf"}) {
        const CliRun r = run(p.opt() + " " + option + " " + plain + "/out" + " " + p.log());
        EXPECT_EQ(r.code, 1) << option << "\n" << r.out;
        EXPECT_NE(r.out.find("書き込めません"), std::string::npos) << option << "\n" << r.out;
        EXPECT_EQ(lumbrevia::test::readFile(plain), "not a folder");
    }
    // A folder where the drawing should go is not replaced; an existing drawing that cannot be
    // replaced (a read-only file) stays byte for byte.
    std::filesystem::create_directory(p.dir.file("taken"));
    for (const std::string option : {"--jwc", "--png", "--svg", "--dxf"}) {
        const CliRun r = run(p.opt() + " " + option + " " + p.dir.file("taken") + " " + p.log());
        EXPECT_EQ(r.code, 1) << option << "\n" << r.out;
        EXPECT_TRUE(std::filesystem::is_directory(p.dir.file("taken")));
    }
    // Left out for the superuser, who can write to a read-only file.
    if (::geteuid() != 0) {
        for (const std::string option : {"--jwc", "--png", "--svg", "--dxf"}) {
            // substr(2) drops the two dashes, so --jwc works on the file oldjwc and each form has
            // its own.
            const std::string old = p.dir.write("old" + option.substr(2), "the old drawing");
            // On POSIX systems a rename over a read-only file succeeds when the folder can be
            // written. The refusal thus has to come from a look at the file itself, and this case
            // tells the two apart.
            std::filesystem::permissions(old, std::filesystem::perms::owner_read);
            const CliRun r = run(p.opt() + " " + option + " " + old + " " + p.log());
            EXPECT_EQ(r.code, 1) << option << "\n" << r.out;
            EXPECT_EQ(lumbrevia::test::readFile(old), "the old drawing") << option;
        }
    }
}

TEST(Cli, EveryOutputWrittenThroughALinkUpdatesTheFileItPointsTo)
{
    ProgramDir p;
    std::filesystem::create_directory(p.dir.file("kept"));
    for (const std::string name : {"out.jwc", "out.png", "out.svg", "out.dxf", "report.html", "report.pdf"}) {
        p.dir.write("kept/" + name, "the old file");
        // The link's target is relative and is resolved from the folder the link is in, not from
        // the working folder.
        std::filesystem::create_symlink("kept/" + name, p.dir.file(name));
    }
    const CliRun r = run(p.opt() + " --jwc " + p.dir.file("out.jwc") + " --png " + p.dir.file("out.png") + " --svg " +
                         p.dir.file("out.svg") + " --dxf " + p.dir.file("out.dxf") + " " + p.log());
    ASSERT_EQ(r.code, 0) << r.out;
    for (const std::string report : {"report.html", "report.pdf"}) {
        const CliRun rr = run(p.opt() + " --report " + p.dir.file(report) + " " + p.log());
        ASSERT_EQ(rr.code, 0) << rr.out;
    }
    for (const std::string name : {"out.jwc", "out.png", "out.svg", "out.dxf", "report.html", "report.pdf"}) {
        // A plain rename onto the link's name would put a regular file in its place and leave the
        // old content in the kept folder. The checks catch both: the link is still a link, and the
        // file behind it has changed.
        EXPECT_TRUE(std::filesystem::is_symlink(p.dir.file(name))) << name;
        const std::string now = lumbrevia::test::readFile(p.dir.file("kept/" + name));
        EXPECT_NE(now, "the old file") << name;
        EXPECT_GT(now.size(), 100u) << name;
    }
    // Six outputs, six files: a temporary file left beside a target would raise the count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(p.dir.file("kept")), {}), 6) << "nothing left beside them";
}

TEST(Cli, ALogThatIsNoFileIsRefusedSayingWhatItIs)
{
    ProgramDir p;
    std::filesystem::create_directory(p.dir.file("folder.dat"));
    // Opening a pipe that has no writer blocks. A program that opened the path without first
    // looking at what it is would hang here, and the test with it.
    ASSERT_EQ(::mkfifo(p.dir.file("pipe.dat").c_str(), 0600), 0);
    // The link points to itself, so resolving it never reaches a file and the system reports a
    // loop.
    std::filesystem::create_symlink("loop.dat", p.dir.file("loop.dat"));
    const CliRun r = run(p.opt() + " " + p.dir.file("folder.dat") + " " + p.dir.file("pipe.dat") + " " +
                         p.dir.file("loop.dat") + " " + p.log());
    EXPECT_EQ(r.code, 1);
    ASSERT_EQ(r.lines.size(), 4u) << r.out;
    // what and names run in parallel, in the order of the logs on the command line. Index i
    // therefore picks the output line, the file and the reason alike.
    const char* const what[] = {"フォルダです", "名前付きパイプ (FIFO) です", "シンボリックリンクが循環しています"};
    const char* const names[] = {"folder.dat", "pipe.dat", "loop.dat"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(r.lines[static_cast<std::size_t>(i)]["error"],
                  "計測データ '" + p.dir.file(names[i]) + "' を読み込めません (" + what[i] + ").");
    EXPECT_EQ(r.lines[3]["ok"], true);
}

TEST(Cli, TheFileOfTheJsonKeepsThePathsBytes)
{
    ProgramDir p;
    // A name in code page 932 (計測) and a lone byte, neither of them UTF-8.
    const std::string name = "\x8c\x76\x91\xaa-\xff.dat";
    p.dir.write(name, lumbrevia::test::readFile(p.log()));
    // The output goes to a file by a redirection within args and is compared as raw text. Parsing
    // it would test the JSON library's view of the escapes and not the bytes printed.
    const CliRun r = run(p.opt() + " '" + p.dir.file(name) + "' > " + p.dir.file("out.json"));
    EXPECT_EQ(r.code, 0) << r.out;
    const std::string out = lumbrevia::test::readFile(p.dir.file("out.json"));
    const std::string escaped = "{\"file\":\"" + p.dir.path() + "\\udc8cv\\udc91\\udcaa-\\udcff.dat\",\"ok\":true,";
    EXPECT_EQ(out.rfind(escaped, 0), 0u) << out.substr(0, 200);
    // The day's plan too, which once stopped at such a name.
    const CliRun plan = run(p.opt() + " --plan '" + p.dir.file(name) + "' > " + p.dir.file("plan.json"));
    EXPECT_EQ(plan.code, 0) << plan.out;
    EXPECT_EQ(lumbrevia::test::readFile(p.dir.file("plan.json")).rfind(escaped, 0), 0u);
}

TEST(Cli, JapaneseFolderAndFileNames)
{
    ProgramDir p;
    std::filesystem::create_directory(p.dir.file("原木データ"));
    // The name has a space as well as Japanese characters, so the paths below are put in single
    // quotes for the shell.
    const std::string log = p.dir.file("原木データ/丸太 01.dat");
    std::filesystem::copy_file(p.log(), log);
    const std::string jwc = p.dir.file("原木データ/図面.jwc");
    const CliRun r = run(p.opt() + " --jwc '" + jwc + "' '" + log + "'");
    ASSERT_EQ(r.code, 0) << r.out;
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0]["file"], log);
    EXPECT_NE(r.lines[0]["texts"]["status"][0].get<std::string>().find("丸太 01.dat"), std::string::npos);
    EXPECT_GT(lumbrevia::test::readFile(jwc).size(), 4725u);
}

// Several hundred logs of every kind (round and oval, bowed, short and long, with faulty and
// missing files among them) print the same bytes and exit code on eight threads as on one, in
// every output form, with and without generation.
TEST(Cli, ParallelRunPrintsTheSameBytesAsOneThread)
{
    TempDir dir;
    // A fixed seed gives the same logs at each run of the test with the same standard library, so
    // a difference between the thread counts can be looked into again.
    std::mt19937 rng(20121003);
    std::uniform_real_distribution<double> u(0, 1);
    std::string logs;
    for (int i = 0; i < 320; ++i) {
        std::string name = "log" + std::to_string(i) + ".dat";
        // Of the 320 logs, 13, 110, 207 and 304 are cut short, and 50, 151 and 252 are named but
        // not written. The remaining 313 are sound files, so errors fall between good results at
        // scattered places.
        if (i % 97 == 13) {
            dir.write(name, "a log\r\ncut short\r\n30 1700\r\n");
        } else if (i % 101 == 50) {
            name = "missing" + std::to_string(i) + ".dat";
        } else {
            // The first 36 radii go round one end in steps of 10 degrees and the other 36 round
            // the other end, which is 1.05 to 1.25 times as large.
            std::array<double, 72> r{};
            const double top = 90 + 150 * u(rng), butt = top * (1.05 + 0.2 * u(rng)), ov = 0.15 * u(rng);
            const double axis = u(rng) * 3.14159;
            for (int k = 0; k < 72; ++k) {
                const double t = (k % 36) * 10 * 3.14159265358979 / 180;
                // The cosine of twice the angle gives an oval: with a mean radius of 100 and ov
                // 0.1 the radius is 110 along the axis and 90 across it. The last term adds up to
                // 3 either way as roughness.
                r[static_cast<std::size_t>(k)] =
                    std::round((k < 36 ? top : butt) * (1 + ov * std::cos(2 * (t - axis))) + 6 * (u(rng) - 0.5));
            }
            dir.write(name, lumbrevia::test::logText(std::round(60 * u(rng)), 300 + std::round(3000 * u(rng)),
                                                     std::round(300 + 4700 * u(rng)), r));
        }
        logs += " " + dir.file(name);
    }
    for (const std::string form :
         {"", "--csv", "--summary", "--order index --rank 2 --pith 2", "--generate", "--generate --csv --orientation 1"}) {
        SCOPED_TRACE(form);
        const CliRun one = run("--dir " + Shipped + " " + form + " -j 1" + logs);
        const CliRun eight = run("--dir " + Shipped + " " + form + " -j 8" + logs);
        EXPECT_EQ(one.code, 1) << "faulty and missing logs";
        EXPECT_EQ(eight.code, one.code);
        // Two empty outputs would also be equal. At least 40 bytes for each log rule that out.
        EXPECT_GT(one.out.size(), 320u * 40);
        // Compared inside EXPECT_TRUE, so a difference does not print both outputs in full.
        EXPECT_TRUE(eight.out == one.out);
    }
}

TEST(Cli, DxfFileForOneLog)
{
    ProgramDir p;
    const std::string dxf = p.dir.file("out.dxf"), jwc = p.dir.file("out.jwc");
    const CliRun r = run(p.opt() + " --dxf " + dxf + " --jwc " + jwc + " " + p.log(), p.dir.path());
    ASSERT_EQ(r.code, 0) << r.out;
    const std::string d = lumbrevia::test::readFile(dxf);
    EXPECT_EQ(d.rfind("  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\nAC1021\r\n", 0), 0u);
    EXPECT_NE(d.find("\r\nLINE\r\n"), std::string::npos) << "the drawing has entities";
    // Two blanks, 0, EOF and two line ends make exactly ten bytes, so the end marker must be the
    // very last thing in the file.
    EXPECT_EQ(d.substr(d.size() - 10), "  0\r\nEOF\r\n");
    EXPECT_FALSE(std::filesystem::exists(p.dir.file("GR_TEMP.JWC")));

    EXPECT_EQ(run(p.opt() + " --dxf " + dxf + " " + p.log() + " " + p.log()).code, 2) << "only with one log";

    // A write that fails half-way (here at a file size limit) is an error and leaves the file
    // of the last run as it was, with no temporary file beside it.
    const std::string before = lumbrevia::test::readFile(dxf);
    // The limit is 8 blocks, 4096 bytes in a POSIX shell. Going past it normally kills the process
    // with SIGXFSZ; an ignored signal stays ignored across exec, so the write returns an error the
    // program can report. Both settings have to be made in the shell that becomes the program,
    // which is what the third argument of run() is for.
    const CliRun failed = run(p.opt() + " --dxf " + dxf + " " + p.log(), p.dir.path(), "trap '' XFSZ; ulimit -f 8;");
    EXPECT_EQ(failed.code, 1) << failed.out;
    ASSERT_EQ(failed.lines.size(), 1u) << failed.out;
    EXPECT_EQ(failed.lines[0]["ok"], false);
    EXPECT_NE(failed.out.find("out.dxf"), std::string::npos) << failed.out;
    EXPECT_EQ(lumbrevia::test::readFile(dxf), before);
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(p.dir.path())) names.insert(e.path().filename().string());
    // The whole folder is compared, not just the drawing, so a temporary file under any name would
    // show. out.jwc comes from the first run.
    EXPECT_EQ(names, (std::set<std::string>{"Lumbrevia.ini", "Lumbrevia.ptn", "log.dat", "out.dxf", "out.jwc"}));
}

TEST(Cli, GenerateAddsTheAdoptedWorkPattern)
{
    // The shipped samples: kara02 cannot be laid out under the shipped settings, kara05 can.
    const CliRun r = run("--generate " + Shipped + "kara05.dat " + Shipped + "kara02.dat");
    ASSERT_EQ(r.code, 0) << r.out;
    ASSERT_EQ(r.lines.size(), 2u);
    const json& made = r.lines[0]["generated"];
    EXPECT_EQ(made["ok"], true);
    ASSERT_GT(made["BuzaiNum"].get<int>(), 0);
    EXPECT_EQ(made["Buzai"].size(), made["BuzaiNum"].get<std::size_t>());
    // Tallies the listed members by Zaishu, which must be 0, 1 or 2 to stay within the array, and
    // holds the tally against the totals the program printed.
    int counted[3] = {0, 0, 0};
    for (const json& b : made["Buzai"]) counted[b["Zaishu"].get<int>()]++;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(made["ZaishuNum"][k], counted[k]);
    EXPECT_EQ(made["texts"]["KanwaEdt"], " 緩和条件： なし");
    EXPECT_EQ(made["texts"]["status3"].get<std::string>().rfind(" 適用パターン(255)", 0), 0u);
    // The log key is the display run's log, turned towards the selected pattern, not the
    // generation's orientation.
    const CliRun display = run(Shipped + "kara05.dat");
    // The same log without --generate gives the values to match, which shows that generating
    // leaves the display results alone.
    EXPECT_EQ(display.lines[0]["log"], r.lines[0]["log"]);
    EXPECT_EQ(display.lines[0]["texts"], r.lines[0]["texts"]);

    const json& failed = r.lines[1]["generated"];
    EXPECT_EQ(failed["ok"], false);
    EXPECT_EQ(failed["BuzaiNum"], 0);
    EXPECT_TRUE(failed["Buzai"].empty());
    EXPECT_FALSE(failed.contains("texts"));

    // The orientation option turns the log the members are placed on.
    const CliRun turned = run("--generate --orientation 3 " + Shipped + "kara05.dat");
    EXPECT_NE(turned.lines[0]["generated"]["Rotation"], made["Rotation"]);

    const CliRun csv = run("--generate --csv " + Shipped + "kara05.dat " + Shipped + "kara02.dat");
    std::istringstream in(csv.out);
    std::string header, first, second;
    std::getline(in, header);
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_NE(header.find(",relaxations,gen_ok,gen_members,gen_yield,gen_sound,log_volume,"), std::string::npos) << header;
    // gen_ok and gen_members are neighbours, so the text looked for is the flag followed by the
    // member count from the JSON run. For the failed log the row has false, 0 and then an empty
    // yield.
    EXPECT_NE(first.find(",true," + std::to_string(made["BuzaiNum"].get<int>()) + ","), std::string::npos) << first;
    EXPECT_NE(second.find(",false,0,,"), std::string::npos) << second;
    // gen_sound: a generated layout is always sound; empty without one.
    auto column = [](const std::string& line, std::size_t at) {
        std::istringstream fields(line);
        std::string f;
        for (std::size_t k = 0; k <= at && std::getline(fields, f, ',');) ++k;
        return f;
    };
    // The position is counted from the header instead of being fixed here, so a column added
    // further left does not break the check.
    std::size_t at = 0;
    {
        std::istringstream names(header);
        for (std::string n; std::getline(names, n, ',') && n != "gen_sound";) ++at;
    }
    EXPECT_EQ(column(first, at), "true") << first;
    EXPECT_EQ(column(second, at), "") << second;
}

TEST(Cli, GenerateDrawsTheAdoptedPattern)
{
    TempDir dir;
    // The same log is drawn with and without generation, and the files are compared byte for byte.
    // They must differ for kara05, where a layout is adopted, and be equal for kara02, where none
    // is.
    const std::string plain = dir.file("plain.jwc"), adopted = dir.file("adopted.jwc");
    ASSERT_EQ(run("--jwc " + plain + " " + Shipped + "kara05.dat").code, 0);
    ASSERT_EQ(run("--generate --jwc " + adopted + " " + Shipped + "kara05.dat").code, 0);
    EXPECT_NE(lumbrevia::test::readFile(plain), lumbrevia::test::readFile(adopted));
    // A failed generation adopts nothing: the drawing is the display run's.
    const std::string failedPlain = dir.file("p2.jwc"), failedGen = dir.file("g2.jwc");
    ASSERT_EQ(run("--jwc " + failedPlain + " " + Shipped + "kara02.dat").code, 0);
    ASSERT_EQ(run("--generate --jwc " + failedGen + " " + Shipped + "kara02.dat").code, 0);
    EXPECT_EQ(lumbrevia::test::readFile(failedPlain), lumbrevia::test::readFile(failedGen));
}

// The measuring device's file is renamed when it is read: named twice in a parallel run, it is
// read the first time and missing the second, as on one thread.
TEST(Cli, TheMeasuringDevicesFileNamedTwiceIsReadOnceInTheOrderGiven)
{
    ProgramDir p;
    TempDir work;
    // Named as it stands, in capitals, and without its extension.
    for (const auto& [onDisk, named] : {std::pair<std::string, std::string>{"measured.dat", "measured.dat"},
                                        {"MEASURED.DAT", "MEASURED.DAT"}, {"Measured.dat", "Measured"}}) {
        SCOPED_TRACE(named);
        work.write(onDisk, lumbrevia::test::readFile(p.log()));
        const std::string m = work.file(named);
        // The device's file is first and third, with ordinary logs between. On eight threads the
        // third could be reached before the first, which would swap the success and the failure.
        const CliRun r = run(p.opt() + " -j 8 " + m + " " + p.log() + " " + m + " " + p.log(), work.path());
        ASSERT_EQ(r.lines.size(), 4u) << r.out;
        EXPECT_EQ(r.lines[0]["ok"], true) << r.out;
        EXPECT_EQ(r.lines[2]["ok"], false);
        EXPECT_NE(r.lines[2]["error"].get<std::string>().find("見つかりません"), std::string::npos);
        EXPECT_EQ(r.code, 1);
        // The renamed file is still in the folder, so it is cleared away before the next spelling
        // is tried.
        for (const auto& e : std::filesystem::directory_iterator(work.path())) std::filesystem::remove(e.path());
    }
}

namespace {

// Standard output and standard error apart.
struct SplitRun {
    int code = -1;
    std::string out, err;
};

// Works like run(), but sends standard error to a file. That file lies in a temporary folder of
// its own, as the callers list the working folder and would otherwise find it there. It is read
// only after pclose, when the program has finished writing.
SplitRun runSplit(const std::string& args, const std::string& workingFolder)
{
    TempDir errors;
    const std::string errFile = errors.file("err.txt");
    SplitRun r;
    FILE* p = popen(("cd '" + workingFolder + "' && " + Cli + " " + args + " 2>'" + errFile + "'").c_str(), "r");
    std::array<char, 4096> buffer{};
    std::size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0) r.out.append(buffer.data(), n);
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = lumbrevia::test::readFile(errFile);
    return r;
}

// A folder on another file system than the temporary folder, where the system has one.
struct OtherDrive {
    OtherDrive()
    {
        // mkdtemp writes the final name over the X's, so this must be an array that can be changed
        // and not a pointer to a literal.
        char name[] = "/dev/shm/lumbrevia-cli-XXXXXX";
        if (::mkdtemp(name)) path = name;
        struct stat a {}, b {};
        // Equal device numbers mean the folder is on the same file system as the temporary folder,
        // where a rename between the two would work and prove nothing. The folder is then removed
        // and path left empty, as it is when it could not be created.
        if (!path.empty() && (::stat(path.c_str(), &a) != 0 ||
                              ::stat(std::filesystem::temp_directory_path().c_str(), &b) != 0 || a.st_dev == b.st_dev)) {
            std::filesystem::remove_all(path);
            path.clear();
        }
    }
    ~OtherDrive()
    {
        // The overload with an error code does not throw on a failed removal, and an exception
        // leaving a destructor would end the whole test program.
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    // Empty when there is no second file system, so a test has to check it before use.
    std::string path;
};

}  // namespace

// The measuring device's file that the working folder cannot take is kept beside itself, and
// standard error says where; standard output is what it is for any log. Kept in the working
// folder, nothing is said.
TEST(Cli, SaysWhereTheMeasuringDevicesFileWentWhenNotIntoTheWorkingFolder)
{
    ProgramDir p;
    TempDir work;
    const std::string logText = lumbrevia::test::readFile(p.log());
    // Lists the full paths in a folder. The order is not defined, so the result is indexed only
    // where a single file is expected.
    auto stamped = [](const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().string());
        return names;
    };
    // The same log under an ordinary name: the output to match, the file's names aside.
    const SplitRun plain = runSplit(p.opt() + " " + p.log(), work.path());
    ASSERT_EQ(plain.code, 0) << plain.err;
    const json expected = json::parse(plain.out);

    work.write("measured.dat", logText);
    const SplitRun home = runSplit(p.opt() + " measured.dat", work.path());
    EXPECT_EQ(home.code, 0);
    EXPECT_EQ(home.err, "") << "kept where it was asked to go";
    ASSERT_EQ(stamped(work.path()).size(), 1u);
    // Leaves the working folder empty again, which the checks in the loop below rely on.
    std::filesystem::remove(stamped(work.path())[0]);

    OtherDrive other;
    // Comes after the part that needs no second file system, so that part is checked on any
    // machine.
    if (other.path.empty()) GTEST_SKIP() << "no second file system";
    const std::string device = other.path + "/measured.dat";
    for (const std::string mode : {"", "--csv ", "--plan "}) {
        SCOPED_TRACE(mode);
        // The stream is a temporary that ends with this statement, so the file is written out and
        // closed before the program starts. It is made anew for each mode, as the program renames
        // it.
        std::ofstream(device, std::ios::binary) << logText;
        const SplitRun r = runSplit(p.opt() + " " + mode + device, work.path());
        EXPECT_EQ(r.code, 0) << r.err;
        const std::vector<std::string> kept = stamped(other.path);
        ASSERT_EQ(kept.size(), 1u) << "renamed beside itself";
        EXPECT_NE(kept[0], device);
        EXPECT_TRUE(stamped(work.path()).empty());
        // The whole text is compared, so one message and nothing else may be on standard error.
        // The new name is not fixed in the test but taken from the folder.
        EXPECT_EQ(r.err, "計測データ '" + device + "' は '.' に置けないため (別のドライブです), '" + kept[0] +
                             "' に移しました.\n");
        // Only this mode prints a single JSON object. Its file key keeps the path as given, while
        // the status text shows the new name; the log and the selection must equal those of the
        // ordinary file.
        if (mode.empty()) {
            const json got = json::parse(r.out);  // one line, JSON alone
            EXPECT_EQ(got["file"], device);
            EXPECT_EQ(got["log"], expected["log"]);
            EXPECT_EQ(got["selection"], expected["selection"]);
            EXPECT_EQ(got["texts"]["status"][0], " 原木: " + std::filesystem::path(kept[0]).filename().string());
        }
        std::filesystem::remove(kept[0]);
    }
}

// Every fault in the options is one line that names the option and says what is wrong with
// its value, in Japanese, before any log is read; the CSV's failed row has its reason on
// standard error.
TEST(Cli, OptionFaultsNameTheOptionInOneLine)
{
    const std::string log = " " + Shipped + "kara01.dat";
    struct Case {
        std::string args, says;
    };
    // Each case gives the start of the one line expected. The faults are a value out of range, of
    // the wrong kind or missing, an option that is unknown or given twice, no log at all, and
    // options that do not go together.
    const Case cases[] = {
        {"-j 0" + log, "オプション -j: 0 は範囲外です (1 から 4096 の整数)."},
        {"--priority abc" + log, "オプション --priority: 'abc' は整数ではありません (0 から 2 の整数)."},
        {"--priority 1.5" + log, "オプション --priority: '1.5' は整数ではありません"},
        {"--wane 16" + log, "オプション --wane: 16 は範囲外です (-5 から 15 の整数)."},
        {"--rank 0" + log, "オプション --rank: 0 は範囲外です (1 以上の整数)."},
        {"--order best" + log, "オプション --order: 'best' は yield, index, value のどれかです."},
        {"--png-size 800" + log, "オプション --png-size: '800' は 幅x高さ の画素数ではありません"},
        {"--correction 0,0,0" + log, "オプション --correction: '0,0,0' は 8 個の数をコンマで区切ったものではありません"},
        {"--fallback table" + log, "オプション --fallback: 'table' は指定できません"},
        {"--bogus" + log, "不明なオプションか余分な値です: --bogus"},
        {"--priority 1 --priority 2" + log, "オプション --priority は一度だけ指定できます."},
        {"--priority", "オプション --priority に値がありません."},
        {"", "計測データのファイルが指定されていません."},
        {"--report day.txt" + log, "オプション --report: 'day.txt' は .html (.htm) か .pdf のファイルではありません."},
        {"--png a.png" + log + log, "--jwc, --png, --svg, --pdf と --dxf は原木 1 本のときだけ指定できます (2 本"},
        {"--priority 0 --mix 1" + log, "--priority, --mix, --pith: 設定パネルで選べない組み合わせです"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CliRun r = run(c.args);
        EXPECT_EQ(r.code, 2);
        // The message must begin at position 0, so nothing may be printed before it, and the next
        // check counts a single line end.
        EXPECT_EQ(r.out.find(c.says), 0u) << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    }

    const CliRun csv = run("--csv nosuch.dat" + log);
    EXPECT_EQ(csv.code, 1);
    EXPECT_NE(csv.out.find("計測データ 'nosuch.dat' が見つかりません."), std::string::npos) << csv.out;
}

// --fallback optimise: a log beyond the table gets the optimised layout, marked in its JSON
// line and CSV row; a log the table serves is left as it is.
TEST(Cli, FallbackOptimiseServesALogBeyondTheTable)
{
    TempDir dir;
    // Radii of 312 and 330 make the log too large for the shipped table, so the selection finds no
    // pattern. Selected stays -1 even when the fallback then supplies a layout.
    const std::string big = dir.write("big62.dat", lumbrevia::test::logText(20, 1800, 3650,
                                                                           lumbrevia::test::circleRadii(312, 330)));
    const std::string kara01 = Shipped + "kara01.dat";
    const CliRun r = run("--fallback optimise " + big + " " + kara01);
    ASSERT_EQ(r.code, 0) << r.out;
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0]["selection"]["Selected"], -1);
    const json& o = r.lines[0]["optimised"];
    EXPECT_EQ(o["fallback"], true);
    EXPECT_GT(o["BuzaiNum"].get<int>(), 0);
    EXPECT_TRUE(o.contains("texts"));
    EXPECT_GT(o["mill"]["SeizaiBudomari"].get<double>(), 0);
    EXPECT_FALSE(r.lines[1].contains("optimised")) << "the table serves kara01";

    const CliRun csv = run("--csv --fallback optimise " + big + " " + kara01);
    std::istringstream in(csv.out);
    std::string header, first, second;
    std::getline(in, header);
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_NE(header.find(",relaxations,opt_ok,opt_members,opt_yield,opt_clearance,fallback,log_volume,"), std::string::npos) << header;
    EXPECT_NE(first.find(",true," + std::to_string(o["BuzaiNum"].get<int>()) + ","), std::string::npos) << first;
    // The volume is the square of the small end times the length: the diameter of 624 mm counts as
    // 62 cm, and 0.62 * 0.62 * 3.65 is 1.40306. Looking for the flag and the volume together fixes
    // the column the flag stands in.
    EXPECT_NE(first.find(",true,1.40306,"), std::string::npos) << "marked, then the volume: " << first;
    EXPECT_NE(header.find(",seizai_budomari,opt_sawn_volume,opt_finished_volume,opt_seizai_budomari"), std::string::npos);
    EXPECT_NE(first.find("," + o["mill"]["SeizaiBudomari"].dump()), std::string::npos)
        << "the optimised layout's figures last: " << first;
    // For a log the table serves the four opt fields are empty and only the fallback flag is
    // filled in, so the columns keep their places in both rows.
    EXPECT_NE(second.find(",,,,false,"), std::string::npos) << second;

    const CliRun summary = run("--summary " + kara01);
    // The yield is the finished volume over the log volume: 0.1051 / 0.4219 is 24.9%. The sawn
    // volume would give 29.2%, so the figure also shows which of the two is used.
    EXPECT_NE(summary.out.find("原木材積(末口二乗法) 0.4219 m³，製材材積 挽き 0.1234 / 仕上げ 0.1051 m³，製材歩留り 24.9%"),
              std::string::npos)
        << summary.out;
}
