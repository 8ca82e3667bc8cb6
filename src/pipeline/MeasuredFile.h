#pragma once
// The measuring device's file: the device writes every log as "measured.dat", so a loaded one is
// kept under the time of loading, "yyyymmddhhnnss.dat", in the folder of the log shown before.
// Where that folder cannot take it (read-only, or on another drive than the file), it is kept
// beside itself; where that cannot be either (a read-only stick or share), in the user's data
// folder, copied there and synced before the original is removed. A file of the new name is
// never replaced.

#include <string>

namespace lumbrevia {

struct StoredFile {
    bool ok = false;
    std::string path;     // the file's new name, when ok
    std::string notice;   // where it went, when not into the folder asked for
    std::string message;  // why it was not kept, when not ok: the file stays as it was
};

// $XDG_DATA_HOME/Lumbrevia/ (by default ~/.local/share/Lumbrevia/); empty when the system names
// no home.
std::string UserDataFolder();

// filePath: the device's file (a link to it is followed: the file itself is moved). folder:
// the folder asked for, with its trailing separator, or empty for the working folder. stamp:
// the time of loading, "yyyymmddhhnnss".
StoredFile StoreMeasuredFile(const std::string& filePath, const std::string& folder, const std::string& stamp,
                             const std::string& userDataFolder = UserDataFolder());

}  // namespace lumbrevia
