/*
 * Checks how the place of the settings file is chosen and how loading and saving keep to it.
 * UserSettingsFolder turns two base paths into a folder, and SettingsPlace combines that folder
 * with the program folder and a writable flag into a read, a write and a shipped path.
 * ReadSettings and SaveSettings then work on real files in a temporary folder. The read path
 * depends on whether the user's file exists, so a place has to be asked for again after a first
 * save.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "files/SettingsLocation.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"

using namespace lumbrevia;
using lumbrevia::test::readFile;
using lumbrevia::test::TempDir;
namespace fs = std::filesystem;

TEST(SettingsLocation, UserFolderFollowsTheBaseDirectoryRules)
{
    struct Case {
        const char* xdg;
        const char* home;
        std::string folder;
    };
    // An xdg value that is null, empty or relative falls through to home, and home counts only
    // when it is absolute. With neither usable the result is an empty string.
    const Case cases[] = {
        {"/x/cfg", "/home/u", "/x/cfg/Lumbrevia/"},
        {"/x/cfg/", "/home/u", "/x/cfg/Lumbrevia/"},
        {nullptr, "/home/u", "/home/u/.config/Lumbrevia/"},
        {"", "/home/u", "/home/u/.config/Lumbrevia/"},
        {"relative/cfg", "/home/u", "/home/u/.config/Lumbrevia/"},  // a relative path is ignored
        {nullptr, nullptr, ""},
        {"relative", "also-relative", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserSettingsFolder(c.xdg, c.home), c.folder)
            << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
}

TEST(SettingsLocation, WhereTheFileIsReadAndWritten)
{
    TempDir dir;
    const std::string prog = dir.path() + "prog";
    const std::string withFile = dir.path() + "user/";
    const std::string withoutFile = dir.path() + "empty/";
    fs::create_directories(prog);
    fs::create_directories(withFile);
    dir.write("user/Lumbrevia.ini", "user's");
    // No file is created at this path, yet two cases expect it as the read path without a writable
    // folder, so the choice does not hang on the shipped file being there.
    const std::string shipped = prog + "/Lumbrevia.ini";
    struct Case {
        bool writable;
        std::string user;
        std::string read, write;
    };
    const Case cases[] = {
        {true, withFile, shipped, shipped},  // a writable program folder keeps its file
        {false, withoutFile, shipped, withoutFile + "Lumbrevia.ini"},
        {false, withFile, withFile + "Lumbrevia.ini", withFile + "Lumbrevia.ini"},
        {false, "", shipped, shipped},  // nowhere else to go
    };
    for (const Case& c : cases) {
        const TSettingsPlace p = SettingsPlace(prog, c.writable, c.user);
        EXPECT_EQ(p.ReadPath, c.read) << c.writable << " " << c.user;
        EXPECT_EQ(p.WritePath, c.write) << c.writable << " " << c.user;
        EXPECT_EQ(p.ShippedPath, shipped);
    }
}

TEST(SettingsLocation, FolderWritable)
{
    TempDir dir;
    EXPECT_TRUE(FolderWritable(dir.path()));
    EXPECT_FALSE(FolderWritable(dir.path() + "missing"));
    fs::create_directories(dir.path() + "locked");
    chmod((dir.path() + "locked").c_str(), 0555);
    // The checks in the block below run as an ordinary user, who may not own this folder, so it is
    // opened to everyone. Root would not do there, because permission bits do not stop it from
    // writing.
    chmod(dir.path().c_str(), 0777);
    {
        lumbrevia::test::Unprivileged user;
        if (!user.Active()) GTEST_SKIP() << "cannot run as an ordinary user";
        EXPECT_FALSE(FolderWritable(dir.path() + "locked"));
        EXPECT_TRUE(FolderWritable(dir.path()));
    }
    chmod((dir.path() + "locked").c_str(), 0755);
}

// An installed program folder: the shipped file is read until the user saves; saves go to the
// user's folder, with the backup beside them, and the program folder is never written.
TEST(SettingsLocation, InstalledProgramFolderSavesToTheUsersFolder)
{
    TempDir dir;
    fs::create_directories(dir.path() + "prog");
    const std::string shippedText = readFile(std::string(LUMBREVIA_SOURCE_DIR) + "/data/Lumbrevia.ini");
    dir.write("prog/Lumbrevia.ini", shippedText);
    const std::string user = dir.path() + "config/Lumbrevia/";

    // The flag is false although the folder can in fact be written, so the checks on prog below
    // show that SaveSettings obeys the place and not the file permissions.
    TSettingsPlace place = SettingsPlace(dir.path() + "prog", false, user);
    TSettingsFile f;
    ASSERT_TRUE(ReadSettings(place.ReadPath, f).ok);
    const TSettingsFile shipped = f;

    // Picks a value that differs from the shipped one, 0 if that was 2 and otherwise 2, so reading
    // the shipped file again could not pass for the saved one.
    f.Panel[0] = shipped.Panel[0] == 2 ? 0 : 2;
    f.Seisan = {7, 8, 9};
    SaveSettings(place, f);
    EXPECT_TRUE(fs::exists(user + "Lumbrevia.ini"));
    EXPECT_EQ(readFile(user + "Lumbrevia.ini.BAK"), shippedText) << "the settings in force before the first save";
    EXPECT_EQ(readFile(dir.path() + "prog/Lumbrevia.ini"), shippedText);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() + "prog"), fs::directory_iterator()), 1);

    // The next start reads the user's file.
    place = SettingsPlace(dir.path() + "prog", false, user);
    EXPECT_EQ(place.ReadPath, user + "Lumbrevia.ini");
    TSettingsFile back;
    ASSERT_TRUE(ReadSettings(place.ReadPath, back).ok);
    EXPECT_EQ(back.Panel[0], f.Panel[0]);
    EXPECT_EQ(back.Seisan, f.Seisan);

    // A second save keeps the first as the backup.
    const std::string firstSave = readFile(user + "Lumbrevia.ini");
    f.Seisan = {1, 2, 3};
    // The place now has equal read and write paths: the backup is the user's own previous file and
    // replaces the copy of the shipped text.
    SaveSettings(place, f);
    EXPECT_EQ(readFile(user + "Lumbrevia.ini.BAK"), firstSave);
    ASSERT_TRUE(ReadSettings(user + "Lumbrevia.ini", back).ok);
    EXPECT_EQ(back.Seisan, f.Seisan);
}

TEST(SettingsLocation, WritableProgramFolderKeepsItsFileAndBackup)
{
    TempDir dir;
    const std::string shippedText = readFile(std::string(LUMBREVIA_SOURCE_DIR) + "/data/Lumbrevia.ini");
    dir.write("Lumbrevia.ini", shippedText);
    const TSettingsPlace place = SettingsPlace(dir.path(), true, dir.path() + "config/Lumbrevia/");
    TSettingsFile f;
    ASSERT_TRUE(ReadSettings(place.ReadPath, f).ok);
    f.Seisan = {4, 5, 6};
    SaveSettings(place, f);
    EXPECT_EQ(readFile(dir.file("Lumbrevia.ini.BAK")), shippedText);
    EXPECT_FALSE(fs::exists(dir.path() + "config")) << "no user folder for a writable program folder";
}

TEST(SettingsLocation, UserFolderThatCannotBeMadeIsReported)
{
    TempDir dir;
    dir.write("Lumbrevia.ini", readFile(std::string(LUMBREVIA_SOURCE_DIR) + "/data/Lumbrevia.ini"));
    // A regular file blocks the path, which makes creating config/Lumbrevia/ fail even for root.
    dir.write("config", "a file where the folder should be");
    const TSettingsPlace place = SettingsPlace(dir.path(), false, dir.path() + "config/Lumbrevia/");
    TSettingsFile f;
    // The search for the user's file meets the same obstacle and has to count as absent, so the
    // shipped file is still read.
    ASSERT_TRUE(ReadSettings(place.ReadPath, f).ok);
    EXPECT_THROW(SaveSettings(place, f), std::runtime_error);
    EXPECT_EQ(readFile(dir.file("config")), "a file where the folder should be");
}
