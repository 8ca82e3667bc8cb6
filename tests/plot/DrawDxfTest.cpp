/*
 * Draws on a TXYImage with a DXF path set as target, closes the drawing and compares the entities
 * in the written file with expected types, layers, colours and coordinates. A small parser splits
 * the text into tags and gathers them into entities, so the checks do not lean on the writer's own
 * code. The targets are static state shared by all images, so the fixture resets that state before
 * and after each of its tests. A drawing goes through InitGraph, OpenGraph, World, the drawing
 * calls and CloseGraph, which writes the file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sys/resource.h>
#include <unistd.h>

#include "support/JwcReader.h"
#include "plot/DrawDxf.h"
#include "plot/DrawJwc.h"
#include "plot/XYImage.h"

using namespace lumbrevia;
namespace fs = std::filesystem;

namespace {

const double MmPerJwcA4 = 297.0 / 518.0;

// A DXF entity as its group codes and values.
struct Entity {
    std::string type;
    std::multimap<int, std::string> groups;
    // A code the entity lacks gives an empty string, so a test can also assert that a group was
    // left out, as ColoursByPen does with 420.
    std::string get(int code) const
    {
        const auto it = groups.find(code);
        return it == groups.end() ? std::string() : it->second;
    }
    // On a missing group std::stod throws on the empty string, so the test fails instead of
    // comparing against a made-up 0.
    double num(int code) const { return std::stod(get(code)); }
};

// The entities of the ENTITIES section, in file order.
std::vector<Entity> entitiesOf(const std::string& dxf)
{
    std::vector<std::pair<int, std::string>> tags;
    std::size_t at = 0;
    // Takes the next line and moves past its end. Each line, the last included, has to end in CR
    // LF, because the position goes on from the found end by exactly two characters.
    auto line = [&] {
        const std::size_t end = dxf.find("\r\n", at);
        std::string l = dxf.substr(at, end - at);
        at = end + 2;
        return l;
    };
    while (at < dxf.size()) {
        // Code and value are read in two statements because both calls move the same position; as
        // two arguments of one call their order would not be fixed.
        const int code = std::stoi(line());
        tags.emplace_back(code, line());
    }
    std::vector<Entity> out;
    bool inEntities = false;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        const auto& [code, value] = tags[i];
        // The name opens the section only directly after a SECTION tag, so a group 2 with the same
        // text elsewhere does not. For example 0 SECTION, 2 ENTITIES, 0 LINE, 8 layer, 0 ENDSEC
        // gives one entity of type LINE with one group: code 0 starts an entity and the other
        // codes go to the latest one.
        if (code == 2 && value == "ENTITIES" && i > 0 && tags[i - 1].second == "SECTION") inEntities = true;
        else if (code == 0 && value == "ENDSEC") inEntities = false;
        else if (inEntities && code == 0) out.push_back({value, {}});
        else if (inEntities && !out.empty()) out.back().groups.emplace(code, value);
    }
    return out;
}

// With wanted false it returns the complement, the entities on every other layer; file order is
// kept either way.
std::vector<Entity> onLayer(const std::vector<Entity>& all, const std::string& layer, bool wanted = true)
{
    std::vector<Entity> out;
    for (const Entity& e : all)
        if ((e.get(8) == layer) == wanted) out.push_back(e);
    return out;
}

// Gives each test an empty shared state and a directory holding nothing but what the drawing
// writes, which is what lets entries() show stray files.
class DrawDxfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TXYImage::ResetSharedState();
        // The process number keeps test processes running at the same time out of each other's
        // files.
        dir_ = fs::temp_directory_path() / ("dxf-test-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        jwc_ = (dir_ / "out.jwc").string();
        dxf_ = (dir_ / "out.dxf").string();
        TXYImage::RedirectJwc(jwc_);
        TXYImage::SetDxfTarget(dxf_);
    }
    void TearDown() override
    {
        TXYImage::ResetSharedState();
        fs::remove_all(dir_);
    }
    // A whole sheet of A4 in paper millimetres from its lower-left corner.
    void open(TXYImage& image)
    {
        image.InitGraph(A4_);
        image.OpenGraph(JWC_);
        image.World(0, 0, 297, static_cast<float>(297 / std::sqrt(2.0)));
    }
    std::vector<Entity> close(TXYImage& image)
    {
        // The file exists only once CloseGraph has written it, so parsing comes second. A failed
        // write throws here and nothing is parsed.
        image.CloseGraph();
        return entitiesOf(jwctest::ReadBytes(dxf_));
    }
    std::set<std::string> entries() const
    {
        std::set<std::string> names;
        // Directory order is unspecified; the set makes the result comparable with a fixed list.
        for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
        return names;
    }

    fs::path dir_;
    std::string jwc_, dxf_;
};

}  // namespace

// A drawing with every kind of primitive, every line style and every brush, seen from behind,
// read by ezdxf and compared with its JWC file.
TEST_F(DrawDxfTest, EveryPrimitivePassesTheIndependentReader)
{
#ifndef LUMBREVIA_SYSTEM_PYTHON
    GTEST_SKIP() << "no system Python";
#else
    // A machine without the ezdxf module skips the test rather than failing it.
    if (std::system(LUMBREVIA_SYSTEM_PYTHON " -c 'import ezdxf' 2>/dev/null") != 0) GTEST_SKIP() << "no ezdxf";
    NullCanvas canvas(1000, 707);
    TXYImage image(canvas);
    image.InitGraph(A4_);
    image.OpenGraph(JWC_);
    image.World(300, -200, -300, 200);  // mirrored in x, as the butt end is shown
    image.Viewport(-120, -80, 100, 80);
    for (int style = NONLINE_; style <= LDASHDOTDOT_; ++style) {
        image.SetLineStyle(static_cast<TLineStyle>(style));
        image.SetLineColor(static_cast<TJwColor>(style % 7));
        image.SetLineWidth(0.2f * static_cast<float>(style));
        image.Line(-250, -180 + 20.0f * style, 250, -170 + 20.0f * style);
    }
    image.SetLineStyle(SOLID_);
    image.SetLineColor(GREEN_);
    image.Circle(10, 20, 80, 80);
    image.Circle(-30, 40, 120, 60);
    image.Circle(50, -40, 30, 90);
    image.Point(100, 100);
    const TBrStyle brushes[] = {BSOLID_, CLEAR_, BDIAGONAL_, FDIAGONAL_, CROSS_, DIAGCROSS_, HORIZONTAL_, VERTICAL_};
    for (int k = 0; k < 8; ++k) {
        image.SetBrushColor(k % 2 ? AQUA_ : YELLOW_);
        image.SetBrushStyle(brushes[k]);
        image.Rectangle(-280 + 70.0f * k, 120, -230 + 70.0f * k, 190);
    }
    image.SetBrushStyle(CLEAR_);
    image.SetSymbolColor(RED_);
    image.SetSymbol(5, 5, 5, 0);
    image.Move(0, 0);
    image.SymbolXY("最適木取りは存在しません.", MIDDLE_, 0, -2);
    image.SetSymbol(3, 3, 3, 30);
    image.Symbol("歩留り 61% (100%%)");
    image.SetJwcLayer(2);
    image.SetSymbol(9, 9, 9, -90);
    image.Symbol("径級 36cm");
    image.CloseGraph();

    const std::string command = std::string(LUMBREVIA_SYSTEM_PYTHON) + " " + LUMBREVIA_DXF_CHECK + " --pair " + dxf_ +
                                " " + jwc_ + " --hatched 2>&1";
    // The command ends in 2>&1, so the script's error messages land in the same text and are shown
    // when an expectation fails.
    FILE* p = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    EXPECT_EQ(pclose(p), 0) << out;
    // Looks for the text at position 0 only, so the script may print more after it. The 41 lines
    // are the 9 line styles plus 8 rectangles of 4 sides each; the hatching is not among them.
    EXPECT_EQ(out.rfind("ok: 41 lines, 3 circles, 1 points, 3 texts", 0), 0u) << out;
#endif
}

TEST_F(DrawDxfTest, LineTypesAndWeightsFollowThePen)
{
    struct Case {
        TLineStyle style;
        float width;
        const char* lineType;
        const char* weight;
    };
    // Group 370 holds hundredths of a millimetre, but DXF allows only a fixed set of values. So
    // 0.4 mm gives 40, while 0.1 mm would be 10 and goes to the neighbouring 9, and 3 mm would be
    // 300 and stops at 211, the largest allowed.
    const Case cases[] = {
        {NONLINE_, 0.4f, "Continuous", "40"}, {SOLID_, 0.8f, "Continuous", "80"}, {DOT_, 0.1f, "DOT", "9"},
        {DASH_, 0.6f, "DASHED", "60"},        {LDASH_, 1.2f, "DASHEDX2", "120"},  {DASHDOT_, 0.3f, "DASHDOT", "30"},
        {LDASHDOT_, 0, "DASHDOTX2", "0"},     {DASHDOTDOT_, 3, "DIVIDE", "211"},  {LDASHDOTDOT_, 0.5f, "DIVIDEX2", "50"},
    };
    NullCanvas canvas(900, 600);
    TXYImage image(canvas);
    open(image);
    for (const Case& c : cases) {
        image.SetLineStyle(c.style);
        image.SetLineWidth(c.width);
        image.Line(10, 10, 20, 30);
    }
    const std::vector<Entity> lines = close(image);
    // The later checks pair line i with case i, so a differing count has to end the test before
    // the indexing starts.
    ASSERT_EQ(lines.size(), std::size(cases));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].type, "LINE");
        EXPECT_EQ(lines[i].get(6), cases[i].lineType) << i;
        EXPECT_EQ(lines[i].get(370), cases[i].weight) << i;
        // The sheet at full size: world millimetres here are paper millimetres.
        EXPECT_NEAR(lines[i].num(10), 10, 1e-4);
        EXPECT_NEAR(lines[i].num(21), 30, 1e-4);
    }
}

TEST_F(DrawDxfTest, ColoursByPen)
{
    // Black is the drawing colour 7; green has no exact index and carries its true colour.
    const std::pair<TJwColor, std::pair<const char*, const char*>> cases[] = {
        {WHITE_, {"255", ""}}, {AQUA_, {"4", ""}}, {BLACK_, {"7", ""}},   {GREEN_, {"94", "32768"}},
        {YELLOW_, {"2", ""}},  {RED_, {"1", ""}},  {BLUE_, {"5", ""}},
    };
    NullCanvas canvas(900, 600);
    TXYImage image(canvas);
    open(image);
    for (const auto& [colour, code] : cases) {
        image.SetLineColor(colour);
        image.Line(1, 1, 2, 2);
    }
    const std::vector<Entity> lines = close(image);
    ASSERT_EQ(lines.size(), std::size(cases));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].get(62), cases[i].second.first) << i;
        // The true colour 32768 is 128 × 256, that is red 0, green 128, blue 0. For the other pens
        // the expected empty string means that group 420 is absent.
        EXPECT_EQ(lines[i].get(420), cases[i].second.second) << i;
    }
}

TEST_F(DrawDxfTest, CirclesEllipsesAndMirroredHalfAxes)
{
    NullCanvas canvas(900, 600);
    TXYImage image(canvas);
    open(image);
    image.Circle(100, 80, 20, 20);
    image.Circle(100, 80, 30, 10);
    // Here the vertical half-axis is the longer one. DXF wants the ratio of minor to major axis to
    // be at most 1, so the major axis must turn to (0, 40) with ratio 10 / 40 = 0.25.
    image.Circle(100, 80, 10, 40);
    // Changing the world in mid-drawing affects only what follows: the three earlier circles keep
    // their places, and the next centre, x = 100, lands at 297 − 100 = 197.
    image.World(297, 0, 0, static_cast<float>(297 / std::sqrt(2.0)));  // mirrored: rx arrives negative
    image.Circle(100, 80, 25, 25);
    const std::vector<Entity> e = close(image);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].type, "CIRCLE");
    EXPECT_NEAR(e[0].num(40), 20, 1e-4);
    EXPECT_EQ(e[1].type, "ELLIPSE");
    EXPECT_NEAR(e[1].num(11), 30, 1e-4) << "the major axis lies along the longer half-axis";
    EXPECT_EQ(e[1].num(21), 0);
    EXPECT_NEAR(e[1].num(40), 1.0 / 3, 1e-6);
    EXPECT_EQ(e[2].num(11), 0);
    EXPECT_NEAR(e[2].num(21), 40, 1e-4);
    EXPECT_NEAR(e[2].num(40), 0.25, 1e-6);
    EXPECT_EQ(e[1].num(41), 0);
    // Parameters from 0 to 2π make a closed ellipse; anything less would be an arc.
    EXPECT_NEAR(e[1].num(42), 2 * M_PI, 1e-12);
    EXPECT_EQ(e[3].type, "CIRCLE");
    EXPECT_NEAR(e[3].num(10), 197, 1e-4);
    EXPECT_NEAR(e[3].num(40), 25, 1e-4) << "a radius is never negative";
}

TEST_F(DrawDxfTest, TextsKeepHeightAngleAndPlacement)
{
    NullCanvas canvas(900, 600);
    TXYImage image(canvas);
    open(image);
    image.SetSymbolColor(BLUE_);
    image.SetSymbol(4.2f, 4.2f, 4.2f, 30);
    image.Move(50, 60);
    image.Symbol("末口 100%% 50%");
    image.SetSymbol(2, 2, 2, 0);
    // No Move comes before this text, so it continues from the pen position the first one left.
    image.Symbol("a\nb");
    const std::vector<Entity> e = close(image);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].type, "TEXT");
    EXPECT_EQ(e[0].get(1), "末口 100%%%%%% 50%") << "a run of percent signs would start a control code";
    EXPECT_NEAR(e[0].num(10), 50, 1e-4);
    EXPECT_NEAR(e[0].num(20), 60, 1e-4);
    // Compares exactly with the float widened to double, so the file must carry enough digits to
    // give back 4.2f; a rounded "4.2" would read as a different double.
    EXPECT_EQ(e[0].num(40), 4.2f);
    EXPECT_EQ(e[0].num(50), 30);
    EXPECT_EQ(e[0].get(62), "5");
    EXPECT_EQ(e[0].get(8), "文 3-5");
    EXPECT_EQ(e[1].get(1), "a b") << "a text stays on one line of the file";
    EXPECT_EQ(e[1].get(8), "文 1-2");
    // The second text starts where the first ended: 12 character pitches along 30°.
    EXPECT_NEAR(e[1].num(10), 50 + 12 * 4.2 * std::cos(M_PI / 6), 1e-3);
    EXPECT_NEAR(e[1].num(20), 60 + 12 * 4.2 * std::sin(M_PI / 6), 1e-3);
}

TEST_F(DrawDxfTest, HatchingIsTheLinesOfTheBrush)
{
    // A rectangle from (10, 10) to (19.9, 15.1) mm: grid lines 1.5 mm apart from the sheet's
    // corner cross it at x = 10.5 .. 19.5 (7) and y = 10.5 .. 15 (4); the diagonals x + y = 21 ..
    // 34.5 and y − x = −9 .. 4.5 (10 each).
    struct Case {
        TBrStyle brush;
        std::size_t lines;
        std::size_t solids;
    };
    // The crossed brushes are the sums of their two directions: 7 + 4 = 11 and 10 + 10 = 20. No
    // hatch line falls on an edge or just touches a corner of the rectangle, so rounding cannot
    // add or lose one.
    const Case cases[] = {{CLEAR_, 0, 0},      {BSOLID_, 0, 1},    {HORIZONTAL_, 4, 0}, {VERTICAL_, 7, 0},
                          {CROSS_, 11, 0},     {FDIAGONAL_, 10, 0}, {BDIAGONAL_, 10, 0}, {DIAGCROSS_, 20, 0}};
    for (const Case& c : cases) {
        NullCanvas canvas(900, 600);
        TXYImage image(canvas);
        open(image);
        image.SetBrushColor(AQUA_);
        image.SetBrushStyle(c.brush);
        // The corners are given upper right first, so the hatching also has to cope with corners
        // in descending order.
        image.Rectangle(19.9f, 15.1f, 10, 10);
        const std::vector<Entity> all = close(image);
        const std::vector<Entity> hatch = onLayer(all, DxfHatchLayer);
        EXPECT_EQ(onLayer(all, DxfHatchLayer, false).size(), 4u) << "the outline, as in the JWC file";
        std::size_t lines = 0, solids = 0;
        for (const Entity& e : hatch) {
            EXPECT_EQ(e.get(62), "4") << "in the brush colour";
            if (e.type == "SOLID") ++solids;
            if (e.type != "LINE") continue;
            ++lines;
            // Group 10 or 11 is the x of an end point and the code ten higher is its y, so both
            // ends of each hatch line are checked to lie within the rectangle.
            for (int code : {10, 11}) {
                const double x = e.num(code), y = e.num(code + 10);
                EXPECT_TRUE(x >= 10 - 1e-4 && x <= 19.9 + 1e-4 && y >= 10 - 1e-4 && y <= 15.1 + 1e-4) << x << "," << y;
            }
        }
        EXPECT_EQ(lines, c.lines) << c.brush;
        EXPECT_EQ(solids, c.solids) << c.brush;
        // The fill goes before the outline, so the outline is drawn over it.
        if (!hatch.empty()) {
            EXPECT_EQ(all.front().get(8), DxfHatchLayer);
        }
    }
}

TEST_F(DrawDxfTest, RecordedOnlyWhenATargetIsSet)
{
    NullCanvas canvas(900, 600);
    TXYImage image(canvas);
    TXYImage::SetDxfTarget("");
    open(image);
    image.Line(1, 1, 2, 2);
    image.CloseGraph();
    EXPECT_FALSE(DxfRecording());
    // The JWC file is still written; only the DXF file is missing.
    EXPECT_EQ(entries(), std::set<std::string>{"out.jwc"});

    // The screen device records nothing, and InitGraph drops what a drawing left unwritten.
    TXYImage::SetDxfTarget(dxf_);
    image.InitGraph(A4_);
    image.OpenGraph(CRT_);
    image.Line(1, 1, 2, 2);
    image.CloseGraph();
    EXPECT_FALSE(fs::exists(dxf_));
    open(image);
    image.Line(1, 1, 2, 2);
    EXPECT_TRUE(DxfRecording());
    image.InitGraph(A4_);
    EXPECT_FALSE(DxfRecording());
    open(image);
    image.Point(5, 5);
    const std::vector<Entity> e = close(image);
    // A single entity shows that neither the line drawn on the screen device nor the one dropped
    // by InitGraph got into this file.
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].type, "POINT");
}

TEST_F(DrawDxfTest, FailedWriteKeepsTheOldFile)
{
    const std::string old = "the drawing exported last time";
    // The temporary stream closes at the end of the statement, so the old contents are on disk
    // before the drawing starts.
    std::ofstream(dxf_, std::ios::binary) << old;
    TXYImage::RedirectJwc("");
    NullCanvas canvas(900, 600);
    TXYImage image(canvas);
    open(image);
    // Fifty line entities take well over the 1000 bytes allowed below, so the limit is hit while
    // writing.
    for (int i = 0; i < 50; ++i) image.Line(1, 1, 2, 2);

    // A file size limit makes the write itself fail, whoever runs the test.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // Only the soft limit is lowered. The hard one stays, so the process may raise the soft limit
    // again afterwards without special rights.
    small.rlim_cur = 1000;
    // By default SIGXFSZ ends the process; ignored, it lets the write return an error that the
    // code under test can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message;
    try {
        image.CloseGraph();
    } catch (const JwcWriteError& e) {
        message = e.what();
    }
    // Limit and handler are put back before the first assertion, because a failing ASSERT returns
    // at once and would leave the tests that follow under the small limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_FALSE(message.empty()) << "the failed write was not reported";
    EXPECT_NE(message.find(dxf_), std::string::npos) << message;
    EXPECT_EQ(jwctest::ReadBytes(dxf_), old);
    EXPECT_EQ(entries(), std::set<std::string>{"out.dxf"}) << "no temporary file is left";
    // CloseGraph threw before it finished, so the drawing still counts as open.
    EXPECT_TRUE(TXYImage::State().GraphOpen);
    // The records stay for another try.
    EXPECT_TRUE(DxfRecording());
    // Writes straight from the kept records, without drawing again; all 50 lines have to be there.
    DxfWriteFile(dxf_, A4_);
    EXPECT_EQ(onLayer(entitiesOf(jwctest::ReadBytes(dxf_)), "線 P-2").size(), 50u);
}

TEST(DxfText, EscapesOnlyWhatWouldStartAControlCode)
{
    // A single percent sign stays, while in a run of two or more each sign becomes three: two give
    // six, three give nine. Each control character becomes one space, so CR LF leaves two. The
    // length 6 in the last case covers a, 0x01, tab, b, 0x1f and 0x7f.
    const std::pair<std::string, std::string> cases[] = {
        {"50%", "50%"}, {"%%c", "%%%%%%c"}, {"a%%%b", "a%%%%%%%%%b"}, {"x%y%", "x%y%"}, {"一\r\n二", "一  二"}, {"", ""},
        {std::string("a\x01\tb\x1f\x7f", 6), "a  b  "},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(DxfTextValue(in), out) << in;
}
