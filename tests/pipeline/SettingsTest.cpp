/*
 * Checks that settings written to disk come back as they were, and that a save or read that goes
 * wrong gives its reason and leaves existing files alone. CurrentSettings gathers panel, log and
 * pattern options into a TSettingsFile, WriteSettings stores that as text and keeps the former
 * file as .BAK, ReadSettings parses a file by line position, and applied() passes the result
 * through ApplySettings into a fresh State. The tests that count folder entries need a TempDir to
 * themselves, so that a leftover temporary file shows as a wrong count.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "core/Cp932.h"
#include "files/Settings.h"
#include "pipeline/StartUp.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"

using namespace lumbrevia;
using lumbrevia::test::readFile;
using lumbrevia::test::TempDir;

namespace {

// Default construction gives the start-up values, among them priority kind 1 and rotation 0. Tests
// that change one field and compare files count on these.
struct State {
    TSettingPanel panel;
    TJoken joken;
    TLog log;
    TPatterns patterns;
};

// The settings land in a new State, so a value the file does not supply shows as its start-up
// value. The handler works on members of s, which therefore has to be declared first.
State applied(const TSettingsFile& f)
{
    State s;
    SettingsHandler h(s.panel, s.joken, &s.log);
    ApplySettings(f, h, s.log, s.patterns);
    return s;
}

}  // namespace

TEST(Settings, WriteThenReadGivesBackTheSettings)
{
    TempDir dir;
    State s;
    s.panel.YusenZRG = 2;
    s.panel.KomiCB = false;
    s.panel.ShinmochiRG = 2;
    s.panel.MawashiCB = false;
    s.panel.MarumiUD = -3;
    s.panel.AxisCB = true;
    s.panel.BudomariCB = false;
    // A pair is the enabled flag, then the rank, in the order of the two numbers on the file's
    // line. The fifth entry is off yet has rank 2, so a rank dropped along with its flag would
    // show.
    s.patterns.Kanwa = {{{1, 3}, {0, 0}, {1, 1}, {1, 4}, {0, 2}}};
    s.patterns.SetRotation = 3;
    // The fourth number is the total of the other three. It is 0 here and has no line in the file;
    // reading works it out as 10 + 20 + 30 = 60.
    s.patterns.Seisan = {10, 20, 30, 0};
    s.patterns.DrawMagari = true;
    s.patterns.DrawTanjiku = false;
    s.log.MarumiEdge = 1;
    s.log.Hanten = true;
    const std::string path = dir.file("Lumbrevia.ini");
    WriteSettings(path, CurrentSettings(s.panel, s.log, s.patterns));

    TSettingsFile f;
    ASSERT_TRUE(ReadSettings(path, f).ok);
    State back = applied(f);
    EXPECT_EQ(back.panel.YusenZRG, 2);
    EXPECT_FALSE(back.panel.KomiCB);
    EXPECT_EQ(back.panel.ShinmochiRG, 2);
    EXPECT_FALSE(back.panel.MawashiCB);
    EXPECT_EQ(back.panel.MarumiUD, -3);
    // One number in the file has to reach three places: the up-down value, its text and the
    // allowance in the conditions.
    EXPECT_EQ(back.panel.MarumiEdt, "-3");
    EXPECT_DOUBLE_EQ(back.joken.MarumiAlw, -3);
    EXPECT_TRUE(back.panel.AxisCB);
    EXPECT_FALSE(back.panel.BudomariCB);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(back.patterns.Kanwa[k].Enabled, s.patterns.Kanwa[k].Enabled);
        EXPECT_EQ(back.patterns.Kanwa[k].Rank, s.patterns.Kanwa[k].Rank);
    }
    EXPECT_EQ(back.patterns.SetRotation, 3);
    EXPECT_EQ(back.patterns.Seisan, (TProduction{10, 20, 30, 60}));
    EXPECT_TRUE(back.patterns.DrawMagari);
    EXPECT_FALSE(back.patterns.DrawTanjiku);
    EXPECT_EQ(back.log.MarumiEdge, 1);
    EXPECT_TRUE(back.log.Hanten);
}

TEST(Settings, FileLayout)
{
    State s;
    s.patterns.Kanwa = {{{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}}};
    const std::string text = SettingsText(CurrentSettings(s.panel, s.log, s.patterns));
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        // Must stop the test: npos + 2 wraps round to 1, and the loop would start over without
        // end.
        ASSERT_NE(end, std::string::npos) << "every line ends in CR LF";
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    ASSERT_EQ(lines.size(), 39u);
    EXPECT_EQ(lines[0], "Lumbreviaの初期設定値");
    EXPECT_EQ(lines[3], "1  : 優先材種 [0:正角, 1:平角24cm, 2:平角27cm]");
    EXPECT_EQ(lines[12], "1 0  : 平角");
    EXPECT_EQ(lines[16], "1 4  : 径級(-1cm)");
    // The orientation is spread over five lines, 19 to 23, with a 1 on the chosen one; rotation 0
    // marks the first.
    EXPECT_EQ(lines[19], "1  : 曲がりを上に");
    EXPECT_EQ(lines[38], "0  : 位置 [0:前方(正転), 1:後方(反転)]");

    TempDir dir;
    WriteSettings(dir.file("Lumbrevia.ini"), CurrentSettings(s.panel, s.log, s.patterns));
    EXPECT_EQ(readFile(dir.file("Lumbrevia.ini")), ToCp932(text)) << "written in code page 932";
}

TEST(Settings, SavingTwiceKeepsTheFirstSaveAsBackup)
{
    TempDir dir;
    State s;
    const std::string path = dir.file("Lumbrevia.ini");
    WriteSettings(path, CurrentSettings(s.panel, s.log, s.patterns));
    const std::string first = readFile(path);
    // Has to differ from the start-up value 1, or both saves would write the same bytes and the
    // backup could not be told from the new file.
    s.panel.YusenZRG = 0;
    WriteSettings(path, CurrentSettings(s.panel, s.log, s.patterns));
    EXPECT_EQ(readFile(path + ".BAK"), first);
    EXPECT_NE(readFile(path), first);
}

TEST(Settings, ASaveThroughLinksUpdatesTheFilesTheyPointToAndKeepsTheLinks)
{
    TempDir dir;
    State s;
    std::filesystem::create_directory(dir.file("shared"));
    const std::string real = dir.file("shared/site.ini"), realBackup = dir.file("shared/site.ini.BAK");
    WriteSettings(real, CurrentSettings(s.panel, s.log, s.patterns));
    const std::string first = readFile(real);
    // An older backup is put in place so that finding the first save there later proves it was
    // overwritten through the link, not merely left.
    dir.write("shared/site.ini.BAK", "old backup");
    const std::string path = dir.file("Lumbrevia.ini");
    // The targets are relative, so they resolve from the folder holding the link, not from the
    // working directory.
    std::filesystem::create_symlink("shared/site.ini", path);
    std::filesystem::create_symlink("shared/site.ini.BAK", path + ".BAK");
    s.panel.YusenZRG = 0;
    WriteSettings(path, CurrentSettings(s.panel, s.log, s.patterns));
    // is_symlink looks at the link itself. A save that renamed a new file onto this path would
    // replace the link and leave shared/site.ini with its old content.
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_TRUE(std::filesystem::is_symlink(path + ".BAK"));
    EXPECT_EQ(readFile(realBackup), first) << "the backup written through its link";
    EXPECT_NE(readFile(real), first);
    TSettingsFile back;
    ASSERT_TRUE(ReadSettings(path, back).ok);
    EXPECT_EQ(back.Panel[0], 0);
}

TEST(Settings, AFailedSaveLeavesThePreviousFileAndNoStrayFiles)
{
    TempDir dir;
    State s;
    const std::string path = dir.file("Lumbrevia.ini");
    WriteSettings(path, CurrentSettings(s.panel, s.log, s.patterns));
    const std::string before = readFile(path);
    // A folder of the backup's name, with something in it, cannot be replaced, even by the
    // superuser: the previous settings must not be lost for want of a backup.
    std::filesystem::create_directory(path + ".BAK");
    dir.write("Lumbrevia.ini.BAK/keep.txt", "mine");
    s.panel.YusenZRG = 2;
    try {
        WriteSettings(path, CurrentSettings(s.panel, s.log, s.patterns));
        ADD_FAILURE() << "the save succeeded";
    } catch (const std::runtime_error& e) {
        // The file in the way is named, not the settings file.
        EXPECT_EQ(std::string(e.what()), "初期化ファイル '" + path + ".BAK' を書き込めません (同じ名前のフォルダがあります).");
    }
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(readFile(path + ".BAK/keep.txt"), "mine");
    // The two entries are the settings file and the .BAK folder; the iterator does not descend, so
    // keep.txt is not counted.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2) << "no stray file";
}

TEST(Settings, TheUsersOwnFilesBesideItAreNeverTakenForTemporaryOnes)
{
    TempDir dir;
    State s;
    const std::string path = dir.file("Lumbrevia.ini");
    const std::vector<std::string> own = {"Lumbrevia.ini.new", "Lumbrevia.ini.tmp", "Lumbrevia.ini.BAK.new",
                                          "Lumbrevia.ini.tmp-000000"};
    // The content carries the file's own name, so a file swapped with another shows as well as one
    // overwritten.
    for (const std::string& name : own) dir.write(name, "mine: " + name);
    WriteSettings(path, CurrentSettings(s.panel, s.log, s.patterns));
    // The first save has nothing to back up. The second also writes the backup, so the temporary
    // names of both files are put to the test.
    WriteSettings(path, CurrentSettings(s.panel, s.log, s.patterns));
    for (const std::string& name : own) EXPECT_EQ(readFile(dir.file(name)), "mine: " + name);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 6) << "ini, BAK and the user's own";
}

TEST(Settings, ASaveIntoAReadOnlyFolderFailsAndChangesNothing)
{
    TempDir dir;
    State s;
    const std::string path = dir.file("Lumbrevia.ini");
    WriteSettings(path, CurrentSettings(s.panel, s.log, s.patterns));
    s.panel.YusenZRG = 0;
    // The second save creates the .BAK, so that the failing save has both files to damage.
    WriteSettings(path, CurrentSettings(s.panel, s.log, s.patterns));
    const std::string file = readFile(path), backup = readFile(path + ".BAK");
    namespace fs = std::filesystem;
    // Creating, renaming or deleting an entry needs write permission on the folder, not on the
    // file. The bits for others let a user who is not the owner still enter and list it.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    s.panel.YusenZRG = 2;
    {
        // The superuser writes into a read-only folder: the save is made as an ordinary user.
        lumbrevia::test::Unprivileged user;
        if (!user.Active()) GTEST_SKIP() << "cannot run as an ordinary user";
        EXPECT_THROW(WriteSettings(path, CurrentSettings(s.panel, s.log, s.patterns)), std::runtime_error);
    }
    // Comes after the block, when the ordinary user's scope has ended, and makes the folder
    // writable again.
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_EQ(readFile(path), file);
    EXPECT_EQ(readFile(path + ".BAK"), backup);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST(Settings, AFailedSaveIntoAMissingFolderThrows)
{
    State s;
    // Missing parent folders are not created on the way; the caller gets the same exception type
    // as for a blocked backup.
    EXPECT_THROW(WriteSettings("/nonexistent/folder/Lumbrevia.ini", CurrentSettings(s.panel, s.log, s.patterns)), std::runtime_error);
}

TEST(Settings, ReadingLooksOnlyAtNumbersAndLinePositions)
{
    TempDir dir;
    std::string text;
    // One entry per line of the file: "x" stands for a heading and "" for a blank line. By index,
    // 3 to 9 are panel values, 12 to 16 the relaxation pairs, 19 to 23 the orientation, 26 to 28
    // the production counts and 38 the last value.
    const char* values[39] = {"x", "", "x", "2", "1", "3", "0", "12", "1", "0", "", "x",
                              "1 2", "0 0", "1 1", "1 3", "1 4", "", "x",
                              "0", "0", "0", "0", "0", "", "x", "5", "6", "7", "", "x", "1", "1", "", "x", "1", "", "x", "1"};
    // Numbers are followed by arbitrary words in place of their labels, and headings are a bare x,
    // so the read can succeed only if neither is compared with the expected text.
    for (const char* v : values) text += std::string(v) + (std::string(v) == "x" || *v == 0 ? "\r\n" : " 何でも\r\n");
    TSettingsFile f;
    ASSERT_TRUE(ReadSettings(dir.write("Lumbrevia.ini", text), f).ok);
    State s = applied(f);
    EXPECT_EQ(s.panel.YusenZRG, 2);
    EXPECT_EQ(s.panel.ShinmochiRG, 3);
    EXPECT_EQ(s.panel.MarumiUD, 12);
    EXPECT_EQ(s.patterns.SetRotation, 0) << "no 1 among the orientation lines keeps the start-up value";
    EXPECT_EQ(s.patterns.Kanwa[0].Rank, 2);
    // The total again: 5 + 6 + 7.
    EXPECT_EQ(s.patterns.Seisan[3], 18);
    EXPECT_TRUE(s.log.Hanten);
}

TEST(Settings, MissingAndFaultyFiles)
{
    TempDir dir;
    TSettingsFile f;
    ReadResult r = ReadSettings(dir.file("Lumbrevia.ini"), f);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "初期化ファイル 'Lumbrevia.ini' が見つかりません.");
    // The fixed text, then the file with the line and the reason.
    r = ReadSettings(dir.write("Lumbrevia.ini", "a\r\n\r\nb\r\none  : 優先材種\r\n"), f);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "初期化ファイル 'Lumbrevia.ini' に異常があります.\r\n(" + dir.file("Lumbrevia.ini") +
                             ": 4 行目: 数値として読めない値 'one')");
    // A file of another name is named by its path; a folder, a path through a file, a link in a
    // circle are refused saying what they are.
    std::filesystem::create_directory(dir.file("folder.ini"));
    // The link's target is its own name, so following it never arrives at a file.
    std::filesystem::create_symlink("loop.ini", dir.file("loop.ini"));
    struct Case {
        std::string path, message;
    };
    // Here "plain" is a regular file, so nothing can exist below it. That counts as not found, and
    // the message gives the bare name because the last part is Lumbrevia.ini.
    const std::string plain = dir.write("plain", "1") + "/Lumbrevia.ini";
    for (const Case& c : {Case{dir.file("folder.ini"), "初期化ファイル '" + dir.file("folder.ini") + "' に異常があります.\r\n(" +
                                                           dir.file("folder.ini") + ": フォルダです)"},
                          Case{dir.file("loop.ini"), "初期化ファイル '" + dir.file("loop.ini") + "' に異常があります.\r\n(" +
                                                         dir.file("loop.ini") + ": シンボリックリンクが循環しています)"},
                          Case{plain, "初期化ファイル 'Lumbrevia.ini' が見つかりません."}}) {
        r = ReadSettings(c.path, f);
        EXPECT_FALSE(r.ok) << c.path;
        EXPECT_EQ(r.message, c.message);
    }
}

TEST(Settings, AFileThatEndsEarlyReadsTheRestAsZeroAndSaysWhichLines)
{
    TempDir dir;
    TSettingsFile f;
    const std::string path = dir.file("Lumbrevia.ini");
    ReadResult r = ReadSettings(dir.write("Lumbrevia.ini", "a\r\n\r\nb\r\n2\r\n"), f);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(f.Panel[0], 2);
    // The last of the 39 lines, far beyond the end of this file, reads as 0 without making the
    // read fail.
    EXPECT_EQ(f.Hanten, 0);
    EXPECT_THAT(r.notice, testing::StartsWith("初期化ファイル '" + path + "' は途中で終わっています. 5 行目から 39 行目"));
    // Empty; cut inside the last value; whole but for the line end after the last value.
    const std::string whole = SettingsText(TSettingsFile{});
    for (const auto& [text, line] : {std::pair<std::string, int>{"", 4}, {whole.substr(0, whole.find("0  : 心持ち")), 6},
                                     {whole.substr(0, whole.rfind("0  : 位置")) + "0", 39}}) {
        r = ReadSettings(dir.write("Lumbrevia.ini", text), f);
        EXPECT_TRUE(r.ok);
        EXPECT_THAT(r.notice, testing::HasSubstr(" " + std::to_string(line) + " 行目から 39 行目")) << text.size();
    }
    EXPECT_TRUE(ReadSettings(dir.write("Lumbrevia.ini", whole), f).notice.empty());
    // A number holding a NUL is faulty, not two numbers; a file beyond 64 KiB is refused unread.
    std::string nul = whole;
    // The explicit length 2 keeps the NUL, at which a plain literal would end. Put before the
    // line's own 0 it makes the value 1, NUL, 0, which the message shows as 1\x000.
    nul.insert(nul.find("0  : 丸身"), std::string("1\0", 2));
    r = ReadSettings(dir.write("Lumbrevia.ini", nul), f);
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(r.message, testing::HasSubstr("8 行目: 数値の中に制御文字があります '1\\x000'"));
    dir.write("Lumbrevia.ini", whole);
    // Grows the valid file to 1 GiB, 16384 times the limit, without the test having to write that
    // much itself.
    std::filesystem::resize_file(path, 1LL << 30);
    r = ReadSettings(path, f);
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(r.message, testing::HasSubstr("ファイルが大きすぎます (上限 64 KiB)"));
}
