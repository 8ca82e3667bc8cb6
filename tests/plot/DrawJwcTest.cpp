/*
 * Pins down, byte by byte, the drawing file built from lines, circles, texts and points, and how
 * that file is put on disk. The JwcAdd calls collect records in state shared by the whole program;
 * JwcFileImage turns them into bytes in memory, and JwcWriteFile stores them at a path and
 * releases them. The fixture therefore starts a fresh collection before a test and discards it
 * afterwards. Checks read the bytes at fixed offsets or let jwctest::Parse split them: 2421 bytes
 * of header and tables, then lines, circles, texts, text pool and points, and 2304 bytes of names.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/resource.h>
#include <tuple>

#include "support/JwcReader.h"
#include "core/Cp932.h"
#include "plot/DrawJwc.h"

using namespace lumbrevia;
namespace fs = std::filesystem;

namespace {

const std::string Signature = "jw_cad(c)data.......a.f.m...............";

std::string fullWidthSpaces(int n)
{
    std::string s;
    // One full-width space is two bytes in code page 932, so 16 of them fill the 32-byte memo
    // field.
    for (int i = 0; i < n; ++i) s += "\x81\x40";
    return s;
}

// Each header record is its text, one NUL, spaces, and a line feed at offset 199.
void expectHeaderRecord(const std::string& file, std::size_t start, const std::string& text)
{
    const std::string r = file.substr(start, 200);
    EXPECT_EQ(r.substr(0, text.size()), text);
    EXPECT_EQ(r[text.size()], '\0');
    // Text and NUL take text.size() + 1 bytes, and the spaces run up to offset 198: the 13 bytes
    // of "5.000000e-001" leave 185 spaces. The subtraction is unsigned, so text may be at most 198
    // bytes long.
    EXPECT_EQ(r.substr(text.size() + 1, 198 - text.size()), std::string(198 - text.size(), ' '));
    EXPECT_EQ(r[199], '\n');
}

// Owns a new directory for its lifetime and deletes it with all its contents. entries() lists what
// lies directly inside, so a temporary file left behind by a write shows up in a comparison.
class TempDir {
public:
    TempDir()
    {
        // The process id separates test programs running side by side; the counter separates
        // several instances within one program.
        path_ = fs::temp_directory_path() / ("jwc-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    std::set<std::string> entries() const
    {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(path_)) names.insert(e.path().filename().string());
        return names;
    }

private:
    static int& counter()
    {
        static int c = 0;
        return c;
    }
    fs::path path_;
};

// GoogleTest runs TearDown even when an ASSERT leaves the test body early, so records of a failed
// test don't reach the next one.
class DrawJwcTest : public ::testing::Test {
protected:
    void SetUp() override { JwcBegin(); }
    void TearDown() override { JwcDiscard(); }
};

}  // namespace

TEST_F(DrawJwcTest, EmptyA4DrawingIsComplete)
{
    // The text is 27 bytes in code page 932; one plain space makes the length even, and two
    // full-width spaces bring it to 32.
    const std::string memo = ToCp932("《Ｇｒａｐｈｉｃ》 出力図面") + " " + fullWidthSpaces(2);
    const std::string f = JwcFileImage(memo, 4);
    ASSERT_EQ(f.size(), 4725u);

    // Header record 1: signature, memo, paper text, zeros, spaces, line feed.
    EXPECT_EQ(f.substr(0, 40), Signature);
    EXPECT_EQ(f.substr(40, 32), memo);
    // The literal is split because A is a hexadecimal digit: written in one piece, the escape \x40
    // would swallow it.
    EXPECT_EQ(f.substr(72, 12), std::string("\x81\x40" "A4 (1/  1)"));
    EXPECT_EQ(f.substr(84, 20), std::string(20, '\0'));
    EXPECT_EQ(f.substr(104, 95), std::string(95, ' '));
    EXPECT_EQ(f[199], '\n');

    // The first four fields stay 0 while there are no records; field 11, counted from 0, is the
    // paper number.
    expectHeaderRecord(f, 200, "0,0,0,0,0,3,2,1,2,1,0,4,1,5,5,5,3,5,120,0,1,1,2,2,3,5,5,0,0,0");
    expectHeaderRecord(f, 400, "5.000000e-001");
    expectHeaderRecord(f, 600, "0000:0000,0000:0000");
    // This searches binary data too, and works because the empty drawing has no byte of value 13.
    // A text on layer 13 would store one.
    EXPECT_EQ(f.find('\r'), std::string::npos);

    EXPECT_EQ(f.substr(800, 909), std::string(909, '\0'));
    const int tables[4][11] = {{0, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3},
                               {0, 21, 25, 30, 35, 42, 50, 59, 71, 84, 100},
                               {0, 21, 25, 30, 35, 42, 50, 59, 71, 84, 100},
                               {0, 0, 0, 0, 2, 2, 2, 2, 4, 4, 4}};
    // Four tables of eleven 16-bit numbers take 22 bytes each, so they end at 1709 + 88 = 1797,
    // where the sixteen floats begin.
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 11; ++i) EXPECT_EQ(jwctest::S16(f, 1709 + 22 * t + 2 * i), tables[t][i]) << t << "," << i;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(jwctest::F32(f, 1797 + 4 * i), 1.0f);
    EXPECT_EQ(f.substr(1861, 544), std::string(544, '\x01'));
    for (unsigned k = 0; k < 16; ++k) EXPECT_EQ(jwctest::U8(f, 2405 + k), k * 16);

    // Layer names of group 0, then empty groups; the group name.
    const char* names[16] = {" 線 P-1 ", " 線 P-2 ", " 線 P-3 ", " 線 4-6 ", " 円 P-1 ", " 円 P-2 ", " 円 P-3 ", " 円 4-6 ",
                             " 点 P-1 ", " 点 P-2 ", " 点 P-3 ", " 点 4-6 ", " 文 1-2 ", " 文 3-5 ", " 文 6-8 ", " 文 9-10"};
    // Each name fills exactly 8 bytes, a kanji counting two. " 文 9-10" has no closing space
    // because its number is one character longer.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(FromCp932(f.substr(2421 + 8 * i, 8)), names[i]) << i;
    // The remaining 15 groups of 16 names of 8 bytes make 1920 bytes.
    EXPECT_EQ(f.substr(2421 + 128, 1920), std::string(1920, '\0'));
    EXPECT_EQ(f.substr(2421 + 2048, 6), "\x83\x4f\x83\x89\x83\x74");  // グラフ
    // The group names share 256 bytes, 6 used here and 250 zero, which ends the file at 2421 +
    // 2048 + 256 = 4725.
    EXPECT_EQ(f.substr(2421 + 2054, 250), std::string(250, '\0'));
}

TEST_F(DrawJwcTest, HeaderMemoAndPaper)
{
    struct Case {
        std::string memo;
        int paper;
        std::string field;
    };
    // An odd memo first gets one plain space so that the two-byte spaces after it fit: "abc" gives
    // 3 + 1 + 28 = 32 bytes. A memo that is too long is cut at 32.
    const Case cases[] = {
        {"", 0, fullWidthSpaces(16)},
        {"abc", 1, "abc " + fullWidthSpaces(14)},
        {"ab", 3, "ab" + fullWidthSpaces(15)},
        {std::string(40, 'x'), 2, std::string(32, 'x')},
    };
    for (const Case& c : cases) {
        const std::string f = JwcFileImage(c.memo, c.paper);
        EXPECT_EQ(f.substr(40, 32), c.field) << c.memo;
        EXPECT_EQ(f.substr(72, 4), "\x81\x40" "A" + std::to_string(c.paper));
        EXPECT_EQ(jwctest::Fields(f.substr(200, 200)).at(11), std::to_string(c.paper));
    }
}

TEST_F(DrawJwcTest, RecordsAtTheirOffsets)
{
    // Layer 16 lies just past the real layers 0 to 15 and asks for a layer chosen from kind and
    // colour, or from the height for a text.
    JwcAddLine(3, 5, 16, 1.5f, 2.5f, 3.5f, 4.5f);
    JwcAddCircle(1, 2, 16, 10, 20, 30, 30);
    JwcAddText("abc", 16, 3.5f, 5, 6, 7, 8);
    JwcAddPoint(3, 16, 40, 50);
    const std::string f = JwcFileImage(fullWidthSpaces(16), 4);
    ASSERT_EQ(f.size(), 4725u + 22 + 32 + 24 + 4 + 12);
    EXPECT_EQ(jwctest::Fields(f.substr(200, 200)).at(0), "1");
    for (int i = 1; i < 4; ++i) EXPECT_EQ(jwctest::Fields(f.substr(200, 200)).at(i), "1");
    // The last number is the size of the text pool in hexadecimal, here 4 for "abc" and its NUL.
    expectHeaderRecord(f, 600, "0000:0000,0000:0004");

    std::size_t at = 2421;  // line
    EXPECT_EQ(jwctest::F32(f, at), 1.5f);
    EXPECT_EQ(jwctest::F32(f, at + 4), 2.5f);
    EXPECT_EQ(jwctest::F32(f, at + 8), 3.5f);
    EXPECT_EQ(jwctest::F32(f, at + 12), 4.5f);
    // Style 3, colour 5 and the chosen layer 3. The length 6 is given because a string built from
    // the bare literal would stop at the first NUL.
    EXPECT_EQ(f.substr(at + 16, 6), std::string("\x03\x05\x03\0\0\0", 6));
    at += 22;  // circle
    EXPECT_EQ(jwctest::F32(f, at), 10.0f);
    EXPECT_EQ(jwctest::F32(f, at + 4), 20.0f);
    EXPECT_EQ(jwctest::F32(f, at + 8), 30.0f);
    // The second radius isn't stored as a length but as its ratio to the first, times 10000.
    EXPECT_EQ(jwctest::S16(f, at + 12), 10000);
    EXPECT_EQ(f.substr(at + 14, 12), std::string(12, '\0'));
    EXPECT_EQ(f.substr(at + 26, 6), std::string("\x01\x02\x05\0\0\0", 6));
    at += 32;  // text
    EXPECT_EQ(jwctest::F32(f, at), 5.0f);
    EXPECT_EQ(jwctest::F32(f, at + 12), 8.0f);
    EXPECT_EQ(f.substr(at + 16, 8), std::string("\0\0\0\0\x04\x0d\0\0", 8));  // offset 0, class 4, layer 13
    at += 24;  // pool
    EXPECT_EQ(f.substr(at, 4), std::string("abc\0", 4));
    at += 4;  // point: layer before colour
    EXPECT_EQ(jwctest::F32(f, at), 40.0f);
    EXPECT_EQ(jwctest::F32(f, at + 4), 50.0f);
    EXPECT_EQ(f.substr(at + 8, 4), std::string("\x0a\x03\0\0", 4));
    at += 12;
    EXPECT_EQ(FromCp932(f.substr(at, 8)), " 線 P-1 ");
}

TEST_F(DrawJwcTest, LayerChoicePerKindAndColour)
{
    // {colour, line layer, circle layer, point layer}
    const int table[][4] = {
        {0, 3, 3, 7},   {1, 0, 4, 8},   {2, 1, 5, 9},   {3, 2, 6, 10},
        {4, 3, 7, 11},  {5, 3, 7, 11},  {6, 3, 7, 11},
    };
    // Circles follow colour + 3 up to layer 7 and points colour + 7 up to layer 11. Colour 0
    // therefore falls on 3 and 7, one layer before the block that colour 1 starts.
    for (const auto& row : table) {
        JwcBegin();
        JwcAddLine(1, row[0], 16, 0, 0, 1, 1);
        JwcAddCircle(1, row[0], 16, 0, 0, 1, 1);
        JwcAddPoint(row[0], 16, 0, 0);
        JwcAddLine(1, row[0], 9, 0, 0, 1, 1);  // a caller's layer wins for every kind
        // Layer 0 is a real choice and must not be taken for "none given"; 15 below is the other
        // end of the range.
        JwcAddCircle(1, row[0], 0, 0, 0, 1, 1);
        JwcAddPoint(row[0], 15, 0, 0);
        const jwctest::File f = jwctest::Parse(JwcFileImage("", 4));
        EXPECT_EQ(f.lines[0].layer, unsigned(row[1])) << "colour " << row[0];
        EXPECT_EQ(f.circles[0].layer, unsigned(row[2])) << "colour " << row[0];
        EXPECT_EQ(f.points[0].layer, unsigned(row[3])) << "colour " << row[0];
        EXPECT_EQ(f.lines[1].layer, 9u);
        EXPECT_EQ(f.circles[1].layer, 0u);
        EXPECT_EQ(f.points[1].layer, 15u);
        EXPECT_EQ(f.lines[0].colour, unsigned(row[0]));
        EXPECT_EQ(f.points[0].colour, unsigned(row[0]));
    }
}

TEST_F(DrawJwcTest, TextSizeClassesAndTheirLayers)
{
    // The class centres of the quarter-octave scale, and heights beyond its ends.
    const std::tuple<float, int, int> cases[] = {
        {1.0f, 1, 12},  {2.1f, 1, 12},  {2.5f, 2, 12},  {3.0f, 3, 13},  {3.5f, 4, 13}, {4.2f, 5, 13},
        {5.0f, 6, 14},  {5.9f, 7, 14},  {7.1f, 8, 14},  {8.4f, 9, 15},  {10.0f, 10, 15}, {20.0f, 10, 15},
        {0.0f, 1, 12},  {-3.0f, 1, 12},
    };
    // Neighbouring centres differ by a factor of about 1.19, so four classes double the height:
    // 2.5 is class 2, 5.0 class 6 and 10.0 class 10. Zero and negative heights have no place on
    // such a scale and must end in class 1.
    for (const auto& [height, sizeClass, layer] : cases) {
        EXPECT_EQ(JwcTextSizeClass(height), sizeClass) << height;
        JwcBegin();
        JwcAddText("x", 16, height, 0, 0, 1, 0);
        JwcAddText("y", 2, height, 0, 0, 1, 0);
        const jwctest::File f = jwctest::Parse(JwcFileImage("", 4));
        EXPECT_EQ(f.texts[0].sizeClass, unsigned(sizeClass)) << height;
        EXPECT_EQ(f.texts[0].layer, unsigned(layer)) << height;
        EXPECT_EQ(f.texts[1].layer, 2u);
    }
}

TEST_F(DrawJwcTest, TextPoolOffsetsAndCut)
{
    JwcAddText("abc", 16, 3.5f, 0, 0, 0, 0);
    EXPECT_EQ(JwcCurrentCounts().TextPoolSize, 4);
    JwcAddText("丸身", 16, 3.5f, 0, 0, 0, 0);
    // Cut to 255 bytes, which with the NUL takes 256 in the pool; the next offset is 9 + 256 =
    // 265.
    JwcAddText(std::string(300, 'z'), 16, 3.5f, 0, 0, 0, 0);
    JwcAddText("", 16, 3.5f, 0, 0, 0, 0);
    const jwctest::File f = jwctest::Parse(JwcFileImage("", 4));
    ASSERT_EQ(f.texts.size(), 4u);
    EXPECT_EQ(f.texts[0].offset, 0u);
    EXPECT_EQ(f.texts[1].offset, 4u);
    EXPECT_EQ(f.texts[1].bytes, "\x8a\xdb\x90\x67");  // code page 932
    EXPECT_EQ(f.texts[2].offset, 9u);
    EXPECT_EQ(f.texts[2].bytes, std::string(255, 'z'));
    EXPECT_EQ(f.texts[3].offset, 265u);
    EXPECT_EQ(f.bytes.substr(f.poolStart, 4), std::string("abc\0", 4));
    // 4 + 5 + 256 + 1 bytes
    expectHeaderRecord(f.bytes, 600, "0000:0000,0000:010A");
    // Without points, the names begin right where the points would.
    EXPECT_EQ(f.namesStart, f.pointsStart);
    EXPECT_EQ(f.bytes.size(), 4725u + 4 * 24 + 266);
}

TEST_F(DrawJwcTest, TextOffsetWrapsWhilePoolSizeGrows)
{
    const std::string t(255, 'q');  // 256 pool bytes each
    for (int i = 0; i < 256; ++i) JwcAddText(t, 16, 3.5f, 0, 0, 0, 0);
    // 256 texts of 256 bytes fill 65536 bytes, which a 16-bit offset shows as 0 again. The pool
    // size isn't cut: after "a" and its NUL it is 65538, hexadecimal 10002.
    EXPECT_EQ(JwcCurrentCounts().TextOffset, 0u);
    JwcAddText("a", 16, 3.5f, 0, 0, 0, 0);
    const std::string f = JwcFileImage("", 4);
    const std::size_t lastText = 2421 + 256 * 24;
    EXPECT_EQ(jwctest::U16(f, lastText + 16), 0u);
    EXPECT_EQ(jwctest::U16(f, lastText - 24 + 16), 65280u);
    expectHeaderRecord(f, 600, "0000:0000,0000:10002");
}

TEST_F(DrawJwcTest, CircleFlatness)
{
    const std::tuple<float, float, int> cases[] = {
        {30, 30, 10000}, {40, 20, 5000}, {20, 40, 20000}, {10, 40, -25536},  // 40000 keeps its low 16 bits
        {-30, 30, -10000},                                                     // a mirrored axis keeps its sign
        {3, 1, 3333},    {8, 1, 1250},
    };
    // Flatness is ry / rx * 10000. For 10 and 40 that is 40000, read back as a signed 16-bit
    // number: 40000 - 65536 = -25536.
    for (const auto& [rx, ry, flatness] : cases) {
        JwcBegin();
        JwcAddCircle(1, 2, 16, 0, 0, rx, ry);
        const jwctest::File f = jwctest::Parse(JwcFileImage("", 4));
        EXPECT_EQ(f.circles[0].flatness, flatness) << rx << " " << ry;
        EXPECT_EQ(f.circles[0].rx, rx);
    }
}

TEST_F(DrawJwcTest, WriteCreatesAndReplacesAndReleases)
{
    TempDir dir;
    const std::string path = dir.file("GR_TEMP.JWC");
    {
        // The unnamed stream closes at the end of this statement, so the old content is on disk
        // before the file is replaced.
        std::ofstream(path) << "old drawing";
    }
    JwcAddLine(1, 2, 16, 0, 0, 10, 10);
    JwcWriteFile(path, fullWidthSpaces(16), 4);
    EXPECT_EQ(fs::file_size(path), 4725u + 22);
    EXPECT_EQ(jwctest::ReadBytes(path), [] {
        JwcBegin();
        JwcAddLine(1, 2, 16, 0, 0, 10, 10);
        return JwcFileImage(fullWidthSpaces(16), 4);
    }());
    // The lambda above began a drawing of its own in the shared state; its line must not count in
    // the next file.
    JwcDiscard();
    EXPECT_EQ(dir.entries(), std::set<std::string>{"GR_TEMP.JWC"});

    // Writing released the records: the next file is empty.
    JwcAddLine(1, 2, 16, 0, 0, 10, 10);
    JwcWriteFile(path, "", 4);
    // Had the first write kept its line, this file would be 4747 bytes long.
    JwcWriteFile(path, "", 4);
    EXPECT_EQ(fs::file_size(path), 4725u);
}

TEST_F(DrawJwcTest, FailedWriteThrowsAndKeepsTheOldFile)
{
    TempDir dir;
    const std::string path = dir.file("GR_TEMP.JWC");
    const std::string old = "an earlier drawing that must survive";
    {
        std::ofstream(path, std::ios::binary) << old;
    }
    for (int i = 0; i < 50; ++i) JwcAddLine(1, 2, 16, 0, 0, 10, 10);

    // A file size limit makes the write itself fail, whoever runs the test.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // Lowering just the soft limit lets the process raise it again afterwards without special
    // rights. The drawing needs 4725 + 50 * 22 = 5825 bytes, far above 1000.
    small.rlim_cur = 1000;
    // By default this signal ends the process; ignored, it lets the write return an error instead.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message;
    try {
        JwcWriteFile(path, "", 4);
    } catch (const JwcWriteError& e) {
        message = e.what();
    }
    // Limit and handler go back before the checks, because a failing ASSERT returns from the test
    // at once.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_FALSE(message.empty()) << "the failed write was not reported";
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find("書き込めません"), std::string::npos) << message;
    EXPECT_EQ(jwctest::ReadBytes(path), old);
    EXPECT_EQ(dir.entries(), std::set<std::string>{"GR_TEMP.JWC"});
    // The records stay for another try.
    EXPECT_EQ(JwcCurrentCounts().Lines, 50);
    JwcWriteFile(path, "", 4);
    EXPECT_EQ(fs::file_size(path), 4725u + 50 * 22);
}

TEST_F(DrawJwcTest, PathsThatCannotBeWritten)
{
    TempDir dir;
    fs::create_directory(dir.file("drawing.jwc"));
    // A missing parent folder, a target that is itself a directory, and an empty path.
    const std::string paths[] = {dir.file("missing/GR_TEMP.JWC"), dir.file("drawing.jwc"), ""};
    for (const std::string& path : paths) {
        JwcAddPoint(2, 16, 1, 1);
        EXPECT_THROW(JwcWriteFile(path, "", 4), JwcWriteError) << path;
        EXPECT_TRUE(fs::is_directory(dir.file("drawing.jwc")));
    }
    EXPECT_EQ(dir.entries(), std::set<std::string>{"drawing.jwc"});
    EXPECT_TRUE(fs::is_empty(dir.file("drawing.jwc")));
    // Catching the base class shows that callers who know just std::runtime_error still get the
    // path in the message.
    try {
        JwcWriteFile(dir.file("missing/GR_TEMP.JWC"), "", 4);
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(dir.file("missing/GR_TEMP.JWC")), std::string::npos);
    }
}
