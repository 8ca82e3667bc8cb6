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

// The bytes of a regular file. Anything else (a folder, a pipe, a device) and every open or
// read error throws FileError; a pipe never blocks the caller.
std::string ReadWholeFile(const std::string& path);

// Puts bytes at path as one step: they are written to a new file of a unique name beside it,
// which is then moved over the old one. On any failure the file that stood at path, if any, is
// left byte for byte as it was, no stray file remains, and FileError is thrown. A read-only
// file, and a folder or anything else that is not a regular file, is not replaced.
// durable: the bytes reach the disk before the new file takes the old one's place.
void WriteFileReplacing(const std::string& path, const std::string& bytes, bool durable = false);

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
