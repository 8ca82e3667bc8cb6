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

std::string ReadWholeFile(const std::string& path)
{
    // Non-blocking, so that a pipe given by mistake is refused rather than waited on.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) throw FileError(path, ReasonText(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) throw FileError(path, ReasonText(errno));
    if (S_ISDIR(st.st_mode)) throw FileError(path, ReasonText(EISDIR));
    if (!S_ISREG(st.st_mode)) throw FileError(path, "ファイルではありません");
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileError(path, ReasonText(errno));
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

void WriteFileReplacing(const std::string& path, const std::string& bytes, bool durable)
{
    if (path.empty()) throw FileError(path, "ファイル名がありません");
    struct stat target {};
    const bool exists = ::stat(path.c_str(), &target) == 0;
    if (exists && S_ISDIR(target.st_mode)) throw FileError(path, ReasonText(EISDIR));
    if (exists && !S_ISREG(target.st_mode)) throw FileError(path, "ファイルではありません");
    if (exists && ::access(path.c_str(), W_OK) != 0) throw FileError(path, ReasonText(errno));

    // mkstemp creates a name that did not exist a moment before, so no file of the user's is
    // ever taken for the temporary one.
    std::string temp = path + ".tmp-XXXXXX";
    Descriptor fd(::mkstemp(temp.data()));
    if (fd.get() < 0) throw FileError(path, ReasonText(errno));
    auto fail = [&](int err) {
        ::unlink(temp.c_str());
        throw FileError(path, ReasonText(err));
    };

    mode_t mode;
    if (exists) {
        mode = target.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd.get(), mode) != 0) fail(errno);

    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd.get(), p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (durable && ::fsync(fd.get()) != 0) fail(errno);
    if (const int err = fd.close()) fail(err);
    if (::rename(temp.c_str(), path.c_str()) != 0) fail(errno);
}

bool RenameNoReplace(const std::string& from, const std::string& to, std::string& why)
{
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
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

}  // namespace lumbrevia
