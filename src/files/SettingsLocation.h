#pragma once
// Where the settings file lives. A program folder that may be written (the build tree, a
// portable copy) keeps its settings file itself. An installed program folder may not be
// written: the user's own file then lives in the user's configuration folder,
// $XDG_CONFIG_HOME/Lumbrevia/ (by default ~/.config/Lumbrevia/), and is read from there once it
// exists; until then the program folder's shipped file is read. The format and the backup beside
// the file are the same in either place.

#include <string>

#include "files/Settings.h"

namespace lumbrevia {

struct TSettingsPlace {
    std::string ReadPath;     // the file start-up reads
    std::string WritePath;    // the file a save writes; its backup is WritePath + ".BAK"
    std::string ShippedPath;  // the program folder's own file
};

// The program's folder in the user's configuration folder, with its trailing separator:
// XDG_CONFIG_HOME/Lumbrevia/ when that is an absolute path, else HOME/.config/Lumbrevia/;
// empty when neither is known. Null stands for an unset variable.
std::string UserSettingsFolder(const char* xdgConfigHome, const char* home);
// The same from the environment.
std::string UserSettingsFolder();

// Whether files may be created, renamed and removed in dir by this process.
bool FolderWritable(const std::string& dir);

// The rule on what is known of the two folders. Without a user folder the settings stay in the
// program folder, writable or not.
TSettingsPlace SettingsPlace(const std::string& execDir, bool execDirWritable, const std::string& userFolder);

// The rule for a program folder as it is on this machine, for this user.
TSettingsPlace LocateSettings(const std::string& execDir);

// Writes the file where place says, creating the user's folder when needed, with the backup rule
// of WriteSettings. The first save into the user's folder keeps the shipped file as the backup:
// it held the settings in force until then. Throws std::runtime_error when the file cannot be
// written.
void SaveSettings(const TSettingsPlace& place, const TSettingsFile& file);

}  // namespace lumbrevia
