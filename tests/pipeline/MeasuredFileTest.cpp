// The measuring device's file kept under its time: in the folder asked for, else beside itself,
// else in the user's data folder, never replacing a file and never losing the log.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "pipeline/MeasuredFile.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"

using namespace lumbrevia;
using lumbrevia::test::readFile;
using lumbrevia::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Passed in place of a clock reading, so the expected name is known: the stamp followed by .dat.
constexpr const char* Stamp = "20261202090507";
// The tests compare this text byte for byte to show that the log arrived whole.
const std::string Log = "3650\r\n30 1700\r\n";

void writeAt(const std::string& path, const std::string& content)
{
    // Binary mode keeps the line ends as given. The temporary stream closes at the end of the
    // statement, so the content is on disk before the caller goes on.
    std::ofstream(path, std::ios::binary) << content;
}

// A folder on another file system than the temporary folder, where the system has one.
struct OtherDrive {
    OtherDrive()
    {
        // mkdtemp writes the final name over the six X, so this must be an array that can be
        // changed and not a pointer to a literal.
        char name[] = "/dev/shm/lumbrevia-test-XXXXXX";
        if (::mkdtemp(name)) path = name;
        struct stat a {}, b {};
        // Equal device numbers mean both folders share a file system, where a plain rename would
        // do and the case would prove nothing. The folder is then removed and path left empty,
        // which tells the caller that there is no second drive.
        if (!path.empty() && (::stat(path.c_str(), &a) != 0 || ::stat(fs::temp_directory_path().c_str(), &b) != 0 ||
                              a.st_dev == b.st_dev)) {
            fs::remove_all(path);
            path.clear();
        }
    }
    ~OtherDrive()
    {
        std::error_code ec;
        // The overload with an error code does not report failures by throwing, which a destructor
        // must not do.
        if (!path.empty()) fs::remove_all(path, ec);
    }
    std::string path;
};

}  // namespace

TEST(MeasuredFile, KeptAskedElseBesideItselfElseInTheUsersDataFolder)
{
    enum Where { Asked, Own, User };
    struct Case {
        const char* what;
        bool askedWritable, otherDrive, sourceWritable;
        Where where;
        bool originalGone;
    };
    // In the third row the folder asked for is writable, yet the log stays beside its source
    // because that folder lies on another drive. In the last two rows the source folder is
    // read-only, so the log is copied to the user's folder and the original remains.
    const Case cases[] = {
        {"the folder asked for", true, false, true, Asked, true},
        {"a read-only program folder", false, false, true, Own, true},
        {"a stick or share: another drive", true, true, true, Own, true},
        {"read-only everywhere but the user's folder", false, false, false, User, false},
        {"a read-only stick", true, true, false, User, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        OtherDrive other;
        // The skip returns from the whole test, so the cases after this one are not run either.
        if (c.otherDrive && other.path.empty()) GTEST_SKIP() << "no second file system";
        const std::string asked = root.file("asked") + "/";
        const std::string source = (c.otherDrive ? other.path : root.file("scanner")) + "/";
        // This folder is not created here, so storing into it has to create it first.
        const std::string user = root.file("user-data") + "/";
        fs::create_directories(asked);
        fs::create_directories(source);
        const std::string measured = source + "measured.dat";
        writeAt(measured, Log);
        // The ordinary user taken on below must be able to enter this folder and create the user's
        // data folder in it.
        fs::permissions(root.path(), fs::perms::all);
        // Read and execute without write let anyone list and enter the folder but not add or
        // remove entries, which is what stops a file being stored there.
        fs::permissions(asked, c.askedWritable ? fs::perms::all : fs::perms::owner_read | fs::perms::owner_exec |
                                                                      fs::perms::group_read | fs::perms::group_exec |
                                                                      fs::perms::others_read | fs::perms::others_exec);
        fs::permissions(source, c.sourceWritable ? fs::perms::all : fs::perms::owner_read | fs::perms::owner_exec |
                                                                        fs::perms::group_read | fs::perms::group_exec |
                                                                        fs::perms::others_read | fs::perms::others_exec);
        StoredFile stored;
        {
            // Root ignores permission bits, so the read-only folders would not hold it back. The
            // block limits the reduced rights to the one call under test.
            test::Unprivileged user_;
            if (!user_.Active()) GTEST_SKIP() << "cannot run as an ordinary user";
            stored = StoreMeasuredFile(measured, asked, Stamp, user);
        }
        ASSERT_TRUE(stored.ok) << stored.message;
        const std::string expected = (c.where == Asked ? asked : c.where == Own ? source : user) + Stamp + ".dat";
        EXPECT_EQ(stored.path, expected);
        EXPECT_EQ(readFile(expected), Log);
        EXPECT_EQ(fs::exists(measured), !c.originalGone);
        if (c.where == Asked) {
            EXPECT_TRUE(stored.notice.empty()) << stored.notice;
        } else {
            // A log kept anywhere but in the folder asked for must be announced with its full
            // path, or the user would look in the wrong place.
            EXPECT_NE(stored.notice.find(expected), std::string::npos) << stored.notice;
            EXPECT_EQ(stored.notice.find("denied"), std::string::npos) << "in the program's words: " << stored.notice;
        }
        // No temporary copy may remain in any of the three folders. The user's folder need not
        // exist, and with the error code that simply gives an empty listing.
        for (const std::string& folder : {asked, source, user}) {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(folder, ec))
                EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << "a stray copy";
        }
        // Write permission is given back so that the folders can be emptied when root and other go
        // out of scope.
        fs::permissions(asked, fs::perms::all);
        fs::permissions(source, fs::perms::all);
    }
}

TEST(MeasuredFile, NothingIsReplacedAndNothingLostWhenNoFolderTakesIt)
{
    TempDir root;
    const std::string asked = root.file("asked") + "/", source = root.file("scanner") + "/";
    fs::create_directories(asked);
    fs::create_directories(source);
    const std::string measured = source + "measured.dat";
    writeAt(measured, Log);
    // A file of the new name in the folder asked for: refused, both as they were.
    writeAt(asked + Stamp + ".dat", "kept");
    // A name already taken ends the attempt with a refusal. The log is not passed on to the next
    // folder as it is when a folder cannot be written.
    StoredFile stored = StoreMeasuredFile(measured, asked, Stamp, root.file("user"));
    EXPECT_FALSE(stored.ok);
    EXPECT_NE(stored.message.find("同じ名前のファイルがあります"), std::string::npos) << stored.message;
    EXPECT_EQ(readFile(asked + Stamp + ".dat"), "kept");
    EXPECT_EQ(readFile(measured), Log);
    // Removes the clash, so that permissions are the only obstacle in the second half.
    fs::remove(asked + Stamp + ".dat");

    // No folder may be written: the message names each and why, in the program's words.
    const auto readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(root.path(), fs::perms::all);
    fs::permissions(asked, readOnly);
    fs::permissions(source, readOnly);
    {
        test::Unprivileged user;
        if (!user.Active()) GTEST_SKIP() << "cannot run as an ordinary user";
        stored = StoreMeasuredFile(measured, asked, Stamp, "");
    }
    EXPECT_FALSE(stored.ok);
    EXPECT_NE(stored.message.find("アクセスが許可されていません"), std::string::npos) << stored.message;
    EXPECT_EQ(stored.message.find("denied"), std::string::npos) << stored.message;
    // Whatever the refusal, the measured file must still be in its place with its content
    // unchanged.
    EXPECT_EQ(readFile(measured), Log);
    fs::permissions(asked, fs::perms::all);
    fs::permissions(source, fs::perms::all);
}

// A link named measured.dat: the file it names is the log, and that file is moved; the link
// is left as the device made it.
TEST(MeasuredFile, ALinkIsFollowedToTheFileItNames)
{
    TempDir root;
    const std::string asked = root.file("asked") + "/";
    fs::create_directories(asked);
    fs::create_directories(root.file("device"));
    const std::string real = root.file("device/current.dat");
    writeAt(real, Log);
    fs::create_symlink(real, root.file("measured.dat"));
    const StoredFile stored = StoreMeasuredFile(root.file("measured.dat"), asked, Stamp, "");
    ASSERT_TRUE(stored.ok) << stored.message;
    EXPECT_EQ(stored.path, asked + Stamp + ".dat");
    EXPECT_FALSE(fs::is_symlink(stored.path)) << "the log itself, not the link";
    EXPECT_EQ(readFile(stored.path), Log);
    EXPECT_FALSE(fs::exists(real));
    // is_symlink looks at the link itself. Its target has moved away, so exists, which follows the
    // link, would report false here.
    EXPECT_TRUE(fs::is_symlink(root.file("measured.dat")));
}
