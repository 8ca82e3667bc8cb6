#pragma once
// What the system needs of the operating system beyond the language's library: reading a whole
// file, replacing a file without ever leaving half of it, moving a file without replacing
// another, and the folder of the running program. The Linux-specific calls live here and
// nowhere else.

#include <stdexcept>
#include <string>

namespace lumbrevia {

// A file that could not be read or written; what() holds the reason in the user's language.
class FileError : public std::runtime_error {
public:
    FileError(const std::string& path, const std::string& reason);
    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }

private:
    std::string path_;
    std::string reason_;
};

// The reason text for an errno value.
std::string ReasonText(int err);

// What a path names, when it is no regular file that can be read: "" for one that is, else the
// reason in the user's language (not found, a folder, a named pipe, a device, a link that leads
// nowhere or round in a circle, not readable).
std::string WhyNotReadable(const std::string& path);
// WhyNotReadable's text for a path that names nothing at all.
inline constexpr const char* NotFoundText = "見つかりません";

// The size and time of change of a file, to tell whether it changed between two looks.
struct FileStamp {
    long long Size = -1;
    long long ChangedNs = 0;  // time of the last change of the contents, ns since the epoch
    bool operator==(const FileStamp&) const = default;
};

// The bytes of a regular file, with its stamp as it was when the reading ended. Anything else
// (a folder, a pipe, a device) and every open or read error throws FileError; a pipe never
// blocks the caller. A file larger than limit bytes is refused before any of it is read, and so
// is one that grows beyond it while it is read.
std::string ReadWholeFile(const std::string& path, long long limit = -1, FileStamp* stamp = nullptr);

// The stamp of path now, following links; Size -1 when there is none.
FileStamp StampOf(const std::string& path);

// The file a write to path lands in: path with every symbolic link on its last part followed to
// its target (a relative target taken from the link's folder). A link that leads round in a
// circle throws FileError.
std::string LinkTarget(const std::string& path);

// Puts bytes at path as one step, the way every output of the system is written: a symbolic
// link at path is followed to its target (LinkTarget), and the bytes are written to a new file
// of a unique name beside the target, flushed to the disk, then moved over it; the link stays a
// link. On any failure the file that stood there, if any, is left byte for byte as it was, no
// stray file remains, and FileError is thrown naming path. A read-only file, and a folder or
// anything else that is not a regular file, is not replaced.
void WriteFileReplacing(const std::string& path, const std::string& bytes);

// The same for a file written piece by piece (a report of many pages): the pieces go to the new
// file beside the target as they come, and Commit puts it in place. A file never committed, or
// whose writing failed, is removed again and the old one stays as it was.
class ReplacingFile {
public:
    explicit ReplacingFile(const std::string& path);  // throws FileError
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    void Write(const std::string& bytes);  // throws FileError
    void Commit();                          // throws FileError

private:
    [[noreturn]] void fail(int err);
    std::string path_, file_, temp_;
    int fd_ = -1;
};

// Moves from to to, never replacing a file that already has the new name. false with the
// reason in why when the move was refused or failed.
bool RenameNoReplace(const std::string& from, const std::string& to, std::string& why);

// Copies from to to, never replacing a file that already has the new name: the copy is written
// under a name of its own beside to, synced to the disk, and only then given the new name, and
// the folder is synced too. false with the reason in why, and no copy left behind, when it fails.
bool CopyNoReplace(const std::string& from, const std::string& to, std::string& why);

// The folder that holds the running executable, without a trailing separator; "." when the
// system cannot tell.
std::string ExecutableFolder();

}  // namespace lumbrevia
