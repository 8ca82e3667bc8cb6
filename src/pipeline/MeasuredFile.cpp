/*
 * Moves a file to the name made from stamp, trying three places in turn: the folder asked for, the
 * file's own folder and the user's data folder, where a copy stands in if the rename fails. The
 * first place that takes it ends the search; a name already present at a place reached ends it as
 * a refusal. The reasons of failed attempts are gathered on the way, for the notice or the final
 * message.
 */
#include "pipeline/MeasuredFile.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "core/Platform.h"

namespace lumbrevia {

namespace fs = std::filesystem;

std::string UserDataFolder()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    // Only an absolute path counts, so the result does not depend on the working folder; an empty
    // or relative value falls through to HOME.
    if (data && data[0] == '/') return std::string(data) + "/Lumbrevia/";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/share/Lumbrevia/";
    return {};
}

namespace {

std::string withSeparator(const std::string& folder)
{
    return folder.empty() || folder.back() == '/' ? folder : folder + '/';
}

bool sameFolder(const std::string& a, const std::string& b)
{
    std::error_code ec;
    // An error, such as a folder that does not exist, gives false: the two then count as different
    // and the file's own folder is tried as well.
    return fs::equivalent(a.empty() ? "." : a, b.empty() ? "." : b, ec);
}

}  // namespace

StoredFile StoreMeasuredFile(const std::string& filePath, const std::string& folder, const std::string& stamp,
                             const std::string& userDataFolder)
{
    StoredFile stored;
    std::error_code ec;
    std::string source = filePath;
    // Renaming a link would move the link alone, so source becomes the file behind it, and
    // ownFolder below is that file's folder. A link that cannot be resolved leaves the path as
    // given.
    if (fs::is_symlink(source, ec)) {
        const fs::path target = fs::canonical(source, ec);
        if (!ec) source = target.string();
    }
    const std::string name = stamp + ".dat";
    const std::string asked = folder + name;
    const std::string ownFolder = withSeparator(fs::path(source).parent_path().string());
    auto refused = [&](const std::string& target) {
        stored.message = "計測データ '" + filePath + "' の名前を '" + target + "' に変更できません (" +
                         ReasonText(EEXIST) + ").";
        return stored;
    };
    auto keptAt = [&](const std::string& path, const std::string& whyNotAsked) {
        stored.ok = true;
        stored.path = path;
        if (!whyNotAsked.empty())
            stored.notice = "計測データ '" + filePath + "' は '" + (folder.empty() ? std::string(".") : folder) +
                            "' に置けないため (" + whyNotAsked + "), '" + path + "' に移しました.";
        return stored;
    };

    std::string whyAsked, whyOwn, whyUser;
    // symlink_status does not follow links, so a dangling link of this name also counts as taken.
    if (fs::exists(fs::symlink_status(asked, ec))) return refused(asked);
    if (RenameNoReplace(source, asked, whyAsked)) return keptAt(asked, "");

    if (!sameFolder(ownFolder, folder)) {
        const std::string own = ownFolder + name;
        if (fs::exists(fs::symlink_status(own, ec))) return refused(own);
        if (RenameNoReplace(source, own, whyOwn)) return keptAt(own, whyAsked);
    } else {
        // The same folder is not tried twice; its reason serves for both places in the message.
        whyOwn = whyAsked;
    }

    if (!userDataFolder.empty()) {
        const std::string user = withSeparator(userDataFolder) + name;
        fs::create_directories(userDataFolder, ec);
        if (fs::exists(fs::symlink_status(user, ec))) return refused(user);
        if (RenameNoReplace(source, user, whyUser)) return keptAt(user, whyAsked);
        if (CopyNoReplace(source, user, whyUser)) {
            keptAt(user, whyAsked);
            // The copy already counts as kept: if the original cannot be removed, ok and path
            // stand and only the notice is replaced.
            if (::unlink(source.c_str()) != 0) {
                stored.notice = "計測データ '" + filePath + "' は '" + (folder.empty() ? std::string(".") : folder) +
                                "' にも元のフォルダにも置けないため (" + whyAsked + "), '" + user +
                                "' にコピーしました. 元のファイルは削除できません (" + ReasonText(errno) + ").";
            }
            return stored;
        }
    } else {
        whyUser = "ホームフォルダがありません";
    }

    stored.message = "計測データ '" + filePath + "' の名前を '" + asked + "' に変更できません (" + whyAsked +
                     "). 元のフォルダ (" + whyOwn + ") にもユーザーのデータフォルダ (" + whyUser +
                     ") にも置けません.";
    return stored;
}

}  // namespace lumbrevia
