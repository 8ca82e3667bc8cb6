/*
 * Runs the file helpers against real links, folders, pipes and a device, with a fresh TempDir in
 * each test so that nothing carries over. Writing is checked from both sides: what the target
 * holds afterwards, and that no link is replaced and no stray file is left. Refusals arrive as a
 * FileError or, from WhyNotReadable, as a returned text. The Japanese reasons are compared word
 * for word, so rewording one in the library breaks these tests.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Platform.h"
#include "support/TempDir.h"

using namespace lumbrevia;
using lumbrevia::test::readFile;
using lumbrevia::test::TempDir;
namespace fs = std::filesystem;

TEST(WriteFileReplacing, AWriteThroughALinkReplacesTheFileItPointsToAndLeavesTheLink)
{
    TempDir dir;
    fs::create_directory(dir.file("drawings"));
    const std::string target = dir.write("drawings/result.jwc", "old");
    ::chmod(target.c_str(), 0640);
    // A relative link to a relative link, and an absolute one.
    fs::create_symlink("drawings/result.jwc", dir.file("near.jwc"));
    // A relative link is resolved from the folder it lies in, so chain.jwc leads to near.jwc and
    // then to drawings/result.jwc. Following only one step would replace near.jwc with a plain
    // file.
    fs::create_symlink("near.jwc", dir.file("chain.jwc"));
    fs::create_symlink(target, dir.file("absolute.jwc"));
    for (const char* name : {"near.jwc", "chain.jwc", "absolute.jwc"}) {
        WriteFileReplacing(dir.file(name), std::string("new through ") + name);
        EXPECT_TRUE(fs::is_symlink(dir.file(name))) << name;
        EXPECT_EQ(readFile(target), std::string("new through ") + name);
        // stat follows links, and the mask drops the file type bits so that only the permissions
        // are compared with the 0640 set above.
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u) << "the file keeps its permissions";
    }
    EXPECT_EQ(fs::read_symlink(dir.file("chain.jwc")), "near.jwc");
    // A link to a file not yet there creates it; nothing is left beside it.
    fs::create_symlink("drawings/new.svg", dir.file("dangling.svg"));
    WriteFileReplacing(dir.file("dangling.svg"), "svg");
    EXPECT_EQ(readFile(dir.file("drawings/new.svg")), "svg");
    EXPECT_TRUE(fs::is_symlink(dir.file("dangling.svg")));
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir.file("drawings"))) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2) << "no temporary file stays behind";
}

TEST(WriteFileReplacing, ALinkInACircleAFolderOrAPipeIsRefusedAndNamed)
{
    TempDir dir;
    fs::create_symlink("b.png", dir.file("a.png"));
    fs::create_symlink("a.png", dir.file("b.png"));
    fs::create_directory(dir.file("folder.png"));
    // Opening a pipe for writing blocks until a reader comes, and none does here, so the refusal
    // has to come before such an open or the test hangs.
    ASSERT_EQ(::mkfifo(dir.file("pipe.png").c_str(), 0600), 0);
    fs::create_symlink("folder.png", dir.file("to-folder.png"));
    struct Case {
        std::string name, reason;
    };
    for (const Case& c : {Case{"a.png", "シンボリックリンクが循環しています"}, Case{"folder.png", "同じ名前のフォルダがあります"},
                          Case{"to-folder.png", "同じ名前のフォルダがあります"},
                          Case{"pipe.png", "名前付きパイプ (FIFO) です"}}) {
        try {
            WriteFileReplacing(dir.file(c.name), "x");
            ADD_FAILURE() << c.name << " was written";
        } catch (const FileError& e) {
            // The error names the path the caller gave: for to-folder.png the link, not the folder
            // it leads to.
            EXPECT_EQ(e.path(), dir.file(c.name));
            EXPECT_EQ(e.reason(), c.reason) << c.name;
        }
    }
    EXPECT_TRUE(fs::is_symlink(dir.file("a.png")));
    EXPECT_TRUE(fs::is_fifo(dir.file("pipe.png")));
}

TEST(WhyNotReadable, SaysWhatAPathIsWhenItIsNoFileToRead)
{
    TempDir dir;
    const std::string file = dir.write("log.dat", "1");
    fs::create_directory(dir.file("folder.dat"));
    ASSERT_EQ(::mkfifo(dir.file("pipe.dat").c_str(), 0600), 0);
    fs::create_symlink("loop.dat", dir.file("loop.dat"));
    fs::create_symlink("gone.dat", dir.file("dangling.dat"));
    fs::create_symlink("log.dat", dir.file("link.dat"));
    EXPECT_EQ(WhyNotReadable(file), "");
    EXPECT_EQ(WhyNotReadable(dir.file("link.dat")), "");
    EXPECT_EQ(WhyNotReadable(dir.file("none.dat")), NotFoundText);
    // log.dat is a regular file, so the system reports a path component that is no folder rather
    // than a missing file; both count as not found.
    EXPECT_EQ(WhyNotReadable(file + "/inner.dat"), NotFoundText);
    EXPECT_EQ(WhyNotReadable(dir.file("folder.dat")), "フォルダです");
    EXPECT_EQ(WhyNotReadable(dir.file("pipe.dat")), "名前付きパイプ (FIFO) です");
    EXPECT_EQ(WhyNotReadable(dir.file("loop.dat")), "シンボリックリンクが循環しています");
    EXPECT_EQ(WhyNotReadable(dir.file("dangling.dat")), "シンボリックリンクの先がありません");
    EXPECT_EQ(WhyNotReadable("/dev/null"), "装置ファイルです");
}

TEST(ReadWholeFile, AFileBeyondTheLimitIsRefusedBeforeItIsRead)
{
    TempDir dir;
    const std::string path = dir.write("big", "abc");
    // The limit itself is still allowed: 3 bytes pass a limit of 3.
    EXPECT_EQ(ReadWholeFile(path, 3), "abc");
    fs::resize_file(path, 1LL << 30);  // sparse
    try {
        ReadWholeFile(path, 1024 * 1024);
        ADD_FAILURE() << "read";
    } catch (const FileError& e) {
        EXPECT_EQ(e.reason(), "ファイルが大きすぎます (上限 1 MiB)");
    }
}

TEST(ReplacingFile, PiecesReplaceTheFileOnlyWhenCommitted)
{
    TempDir dir;
    const std::string path = dir.write("report.html", "the old report");
    {
        // Leaving this block destroys the object without a Commit, which has to discard the
        // written piece.
        ReplacingFile file(path);
        file.Write("<html>");
        EXPECT_EQ(readFile(path), "the old report") << "nothing changes before the commit";
    }
    EXPECT_EQ(readFile(path), "the old report") << "a report never committed leaves the old one";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1) << "and nothing beside it";
    ReplacingFile file(path);
    file.Write("<html>");
    file.Write("</html>");
    file.Commit();
    EXPECT_EQ(readFile(path), "<html></html>");
    // file is still alive here, so Commit itself has to leave nothing beside the report, not the
    // destructor.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1);
}
