#include "files/SettingsLocation.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

#include "core/Platform.h"

namespace lumbrevia {

namespace fs = std::filesystem;

namespace {

constexpr const char* ProgramFolderName = "Lumbrevia";

std::string withSeparator(std::string dir)
{
    // An empty name stays empty, so a path built on it is relative to the current directory and
    // not to the root.
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

}  // namespace

std::string UserSettingsFolder(const char* xdgConfigHome, const char* home)
{
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the base directory rules say.
    if (xdgConfigHome && xdgConfigHome[0] == '/') return withSeparator(xdgConfigHome) + ProgramFolderName + "/";
    if (home && home[0] == '/') return withSeparator(home) + ".config/" + ProgramFolderName + "/";
    return {};
}

std::string UserSettingsFolder() { return UserSettingsFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")); }

bool FolderWritable(const std::string& dir)
{
    // Empty means the current directory here too, in step with withSeparator.
    const std::string d = dir.empty() ? std::string(".") : dir;
    // The effective ids decide, and a folder on a read-only file system is not writable either.
    return faccessat(AT_FDCWD, d.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

TSettingsPlace SettingsPlace(const std::string& execDir, bool execDirWritable, const std::string& userFolder)
{
    TSettingsPlace p;
    p.ShippedPath = withSeparator(execDir) + SettingsFileName;
    if (execDirWritable || userFolder.empty()) {
        p.ReadPath = p.WritePath = p.ShippedPath;
        return p;
    }
    p.WritePath = withSeparator(userFolder) + SettingsFileName;
    std::error_code ec;
    // A failed look-up counts as absent, so start-up falls back to the shipped file.
    p.ReadPath = fs::exists(p.WritePath, ec) ? p.WritePath : p.ShippedPath;
    return p;
}

TSettingsPlace LocateSettings(const std::string& execDir)
{
    return SettingsPlace(execDir, FolderWritable(execDir), UserSettingsFolder());
}

void SaveSettings(const TSettingsPlace& place, const TSettingsFile& file)
{
    if (place.WritePath != place.ShippedPath) {
        std::error_code ec;
        const fs::path folder = fs::path(place.WritePath).parent_path();
        fs::create_directories(folder, ec);
        if (ec) throw std::runtime_error("初期化ファイル '" + place.WritePath + "' を書き込めません.");
        if (!fs::exists(place.WritePath, ec) && fs::exists(place.ShippedPath, ec)) {
            // Written as every file is (through a link, whole or not at all); a backup that
            // cannot be made does not stop the save.
            try {
                WriteFileReplacing(place.WritePath + ".BAK", ReadWholeFile(place.ShippedPath, MaxSettingsFileBytes));
            } catch (const FileError&) {
            }
        }
    }
    WriteSettings(place.WritePath, file);
}

}  // namespace lumbrevia
