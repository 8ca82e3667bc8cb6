/*
 * Reads, replaces, moves and copies files through Linux system calls and words the failures in
 * Japanese. New contents go to a temporary file beside the destination, are synced, closed and
 * then renamed into place, so the destination name does not show a half-written file.
 * ReplacingFile spreads this sequence over several calls: construct, Write as often as needed,
 * then Commit, with fd_ negative once it is committed or has failed. Reading and replacing throw
 * FileError, whereas the NoReplace functions return false and fill in why.
 */
#include "core/Platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace lumbrevia {

namespace fs = std::filesystem;

FileError::FileError(const std::string& path, const std::string& reason)
    : std::runtime_error("ファイル '" + path + "' を扱えません (" + reason + ")."), path_(path), reason_(reason)
{
}

// ENOENT is worded as a missing folder, which fits creating a file; WhyNotReadable answers ENOENT
// and ENOTDIR itself. A code without a case still gives a text, with its number.
std::string ReasonText(int err)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return "フォルダがありません";
    case EACCES:
    case EPERM:
        return "アクセスが許可されていません";
    case EROFS:
        return "読み取り専用の場所です";
    case ENOSPC:
        return "空き容量がありません";
    case EFBIG:
        return "ファイルが大きすぎます";
    case EISDIR:
        return "同じ名前のフォルダがあります";
    case EEXIST:
        return "同じ名前のファイルがあります";
    case EIO:
        return "読み書きの異常です";
    case EXDEV:
        return "別のドライブです";
    case EDQUOT:
        return "使用できる容量の上限です";
    case ENAMETOOLONG:
        return "名前が長すぎます";
    case ELOOP:
        return "リンクが循環しています";
    case EBUSY:
    case ETXTBSY:
        return "使用中です";
    default:
        return "エラー " + std::to_string(err);
    }
}

namespace {

// Owns one descriptor and closes it on each way out, exceptions included. A negative number from a
// failed open is accepted and left alone. Copying is deleted because two owners would close the
// same number.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and tells whether the last writes made it.
    int close()
    {
        const int r = ::close(fd_);
        fd_ = -1;
        return r == 0 ? 0 : errno;
    }

private:
    int fd_;
};

}  // namespace

namespace {

FileStamp stampOf(const struct stat& st)
{
    FileStamp s;
    s.Size = static_cast<long long>(st.st_size);
    s.ChangedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return s;
}

std::string kindText(mode_t mode)
{
    if (S_ISDIR(mode)) return "フォルダです";
    if (S_ISFIFO(mode)) return "名前付きパイプ (FIFO) です";
    if (S_ISSOCK(mode)) return "ソケットです";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "装置ファイルです";
    return "通常のファイルではありません";
}

std::string tooLarge(long long limit)
{
    // The largest unit that divides the limit evenly is used, so the text is exact: 1048576 gives
    // 1 MiB, 10240 gives 10 KiB and 1536 stays in bytes.
    const std::string size = limit % (1024 * 1024) == 0 ? std::to_string(limit / (1024 * 1024)) + " MiB"
                             : limit % 1024 == 0      ? std::to_string(limit / 1024) + " KiB"
                                                      : std::to_string(limit) + " バイト";
    return "ファイルが大きすぎます (上限 " + size + ")";
}

}  // namespace

std::string WhyNotReadable(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Saved at once, since the lstat below may overwrite errno.
        const int err = errno;
        struct stat link {};
        if (err == ELOOP) return "シンボリックリンクが循環しています";
        // stat follows links and lstat does not: when the first finds nothing but the second finds
        // a link, the link is there and its target is missing. This must come before the plain
        // not-found answer.
        if (err == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            return "シンボリックリンクの先がありません";
        if (err == ENOENT || err == ENOTDIR) return NotFoundText;
        return ReasonText(err);
    }
    if (!S_ISREG(st.st_mode)) return kindText(st.st_mode);
    if (::access(path.c_str(), R_OK) != 0) return "読み取りが許可されていません";
    return {};
}

FileStamp StampOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return stampOf(st);
}

std::string ReadWholeFile(const std::string& path, long long limit, FileStamp* stamp)
{
    // Non-blocking, so that a pipe given by mistake is refused rather than waited on.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        const int err = errno;
        throw FileError(path, err == ELOOP ? "シンボリックリンクが循環しています" : ReasonText(err));
    }
    struct stat st {};
    // The open descriptor is examined, not the path, so type and size belong to the very file the
    // loop reads even if the path is renamed meanwhile.
    if (::fstat(fd.get(), &st) != 0) throw FileError(path, ReasonText(errno));
    if (!S_ISREG(st.st_mode)) throw FileError(path, kindText(st.st_mode));
    // A file beyond the limit is refused by its size, before a byte of it is read.
    if (limit >= 0 && st.st_size > limit) throw FileError(path, tooLarge(limit));
    std::string bytes;
    if (st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileError(path, ReasonText(errno));
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        // The size checked above is outdated once the file grows, so the total is checked after
        // each block. Exactly limit bytes are accepted; a negative limit turns both checks off.
        if (limit >= 0 && static_cast<long long>(bytes.size()) > limit) throw FileError(path, tooLarge(limit));
    }
    if (stamp) {
        // Taken after the last read, so a caller holding a StampOf from before the call can
        // compare the two, as ReadMeasuredLog does.
        if (::fstat(fd.get(), &st) != 0) throw FileError(path, ReasonText(errno));
        *stamp = stampOf(st);
    }
    return bytes;
}

std::string LinkTarget(const std::string& path)
{
    std::string target = path;
    // As many links as the system itself follows on one path before it gives up.
    for (int hops = 0; hops <= 40; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
        // The link's size may be unknown (0): the buffer grows until the target fits in it.
        std::string next(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n;
        // readlink cuts a long target without an error, so a completely filled buffer counts as
        // possibly cut. With no size reported, a 300-byte target fills the first 256 bytes, and
        // the retry with 512 holds it.
        while ((n = ::readlink(target.c_str(), next.data(), next.size())) == static_cast<ssize_t>(next.size()))
            next.resize(next.size() * 2);
        if (n < 0) throw FileError(path, ReasonText(errno));
        next.resize(static_cast<std::size_t>(n));
        if (next.empty() || next[0] != '/') {
            const std::size_t slash = target.rfind('/');
            if (slash != std::string::npos) next = target.substr(0, slash + 1) + next;
        }
        target = next;
    }
    throw FileError(path, "シンボリックリンクが循環しています");
}

ReplacingFile::ReplacingFile(const std::string& path) : path_(path)
{
    if (path.empty()) throw FileError(path, "ファイル名がありません");
    // Through a link the file it points to is replaced, the link left as it is.
    file_ = LinkTarget(path);
    struct stat target {};
    const bool exists = ::stat(file_.c_str(), &target) == 0;
    if (exists && S_ISDIR(target.st_mode)) throw FileError(path, ReasonText(EISDIR));
    if (exists && !S_ISREG(target.st_mode)) throw FileError(path, kindText(target.st_mode));
    if (exists && ::access(file_.c_str(), W_OK) != 0) throw FileError(path, ReasonText(errno));

    // mkstemp creates a name that did not exist a moment before, so no file of the user's is
    // ever taken for the temporary one.
    temp_ = file_ + ".tmp-XXXXXX";
    fd_ = ::mkstemp(temp_.data());
    if (fd_ < 0) throw FileError(path, ReasonText(errno));
    mode_t mode;
    if (exists) {
        // mkstemp gives access to the owner alone, and the rename brings the new file's own mode
        // along, so the old permission bits have to be copied over.
        mode = target.st_mode & 07777;
    } else {
        // umask returns the old mask only while setting a new one, hence the second call to
        // restore it. With a mask of 022 a new file gets 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // A throwing constructor does not run its own destructor, so fail itself has to close and
    // remove the temporary file.
    if (::fchmod(fd_, mode) != 0) fail(errno);
}

ReplacingFile::~ReplacingFile()
{
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temp_.c_str());
    }
}

void ReplacingFile::fail(int err)
{
    // err arrives as an argument because close and unlink may change errno. With fd_ at -1 the
    // destructor does nothing more and a later Write or Commit throws.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    ::unlink(temp_.c_str());
    throw FileError(path_, ReasonText(err));
}

void ReplacingFile::Write(const std::string& bytes)
{
    if (fd_ < 0) throw FileError(path_, ReasonText(EBADF));
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // write may take fewer bytes than asked: if 60000 of 100000 go out, p moves on and the
        // next pass offers the remaining 40000.
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void ReplacingFile::Commit()
{
    if (fd_ < 0) throw FileError(path_, ReasonText(EBADF));
    // The bytes reach the disk before the new file takes the old one's place: a crash leaves
    // the old file or the new one, never an empty one.
    if (::fsync(fd_) != 0) fail(errno);
    const int closed = ::close(fd_);
    // From here the destructor no longer cleans up, so each failure below removes the temporary
    // file itself.
    fd_ = -1;
    if (closed != 0) {
        const int err = errno;
        ::unlink(temp_.c_str());
        throw FileError(path_, ReasonText(err));
    }
    if (::rename(temp_.c_str(), file_.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp_.c_str());
        throw FileError(path_, ReasonText(err));
    }
    const std::size_t slash = file_.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file_.substr(0, slash);
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());  // the new name on the disk too; best effort
}

void WriteFileReplacing(const std::string& path, const std::string& bytes)
{
    ReplacingFile file(path);
    file.Write(bytes);
    file.Commit();
}

bool RenameNoReplace(const std::string& from, const std::string& to, std::string& why)
{
    // The kernel tests for the name and moves in one call here, giving EEXIST if the name is
    // taken. why is written only on failure.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    int err = errno;
    if (err == EINVAL || err == ENOSYS) {
        // A file system without the atomic test: test, then move.
        std::error_code ec;
        if (fs::exists(to, ec)) {
            err = EEXIST;
        } else if (std::rename(from.c_str(), to.c_str()) == 0) {
            return true;
        } else {
            err = errno;
        }
    }
    why = ReasonText(err);
    return false;
}

bool CopyNoReplace(const std::string& from, const std::string& to, std::string& why)
{
    Descriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.get() < 0) {
        why = ReasonText(errno);
        return false;
    }
    std::string temp = to + ".tmp-XXXXXX";
    Descriptor out(::mkstemp(temp.data()));
    if (out.get() < 0) {
        why = ReasonText(errno);
        return false;
    }
    // Removes the partial copy and returns false, so a failing step can return its result
    // directly. The descriptor may still be open here; Linux allows unlinking an open file, and
    // the destructor closes it.
    auto fail = [&](int err) {
        ::unlink(temp.c_str());
        why = ReasonText(err);
        return false;
    };
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(out.get(), 0666 & ~mask) != 0) return fail(errno);
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out.get(), buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return fail(errno);
            }
            done += w;
        }
    }
    if (::fsync(out.get()) != 0) return fail(errno);
    // Closed before the rename because a close can still report a failed write, and then the copy
    // must not get its final name.
    if (const int err = out.close()) return fail(err);
    std::string refused;
    if (!RenameNoReplace(temp, to, refused)) {
        ::unlink(temp.c_str());
        why = refused;
        return false;
    }
    const std::string folder = fs::path(to).parent_path().string();
    Descriptor dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
    return true;
}

std::string ExecutableFolder()
{
    std::error_code ec;
    // On Linux this link names the running executable, so its target does not depend on the
    // working directory.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

}  // namespace lumbrevia
