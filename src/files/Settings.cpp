#include "files/Settings.h"

#include <cstdio>
#include <filesystem>

#include "core/Cp932.h"
#include "core/Format.h"
#include "core/Platform.h"
#include "files/NumberReader.h"

namespace lumbrevia {

namespace fs = std::filesystem;

namespace {

std::string shownName(const std::string& path)
{
    return fs::path(path).filename() == SettingsFileName ? std::string(SettingsFileName) : path;
}

std::string reasonLine(const std::string& path, const std::string& reason)
{
    return reason.empty() ? std::string() : "\r\n(" + path + ": " + reason + ")";
}

}  // namespace

std::string MissingSettingsFileMessage(const std::string& path, const std::string& reason)
{
    return "初期化ファイル '" + shownName(path) + "' が見つかりません." + reasonLine(path, reason);
}

std::string FaultySettingsFileMessage(const std::string& path, const std::string& reason)
{
    return "初期化ファイル '" + shownName(path) + "' に異常があります." + reasonLine(path, reason);
}

namespace {

const char* const SeisanNames[3] = {"正角", "平角24cm", "平角27cm"};

}  // namespace

ReadResult ReadSettings(const std::string& path, TSettingsFile& out)
{
    const std::string why = WhyNotReadable(path);
    if (why == NotFoundText) return {false, MissingSettingsFileMessage(path), {}};
    // A folder, a pipe, a link that leads nowhere or in a circle: there, but no settings file.
    if (!why.empty()) return {false, FaultySettingsFileMessage(path, why), {}};
    TSettingsFile f;
    // The first value line that the file does not hold whole: missing, or cut at its last digit.
    int missingLine = 0;
    try {
        NumberReader r = NumberReader::FromFile(path, MissingAtEnd::ReadsZero, MaxSettingsFileBytes);
        auto integer = [&](int line) {
            const bool missing = r.AtEnd();
            const int v = r.ReadInteger();
            if (missingLine == 0 && (missing || r.LastNumberAtEnd())) missingLine = line;
            return v;
        };
        auto value = [&](int line) {
            const int v = integer(line);
            r.SkipLine();
            return v;
        };
        r.SkipLines(3);
        for (std::size_t k = 0; k < f.Panel.size(); ++k) f.Panel[k] = value(4 + static_cast<int>(k));
        r.SkipLines(2);
        for (std::size_t k = 0; k < f.Kanwa.size(); ++k) {
            f.Kanwa[k].Enabled = integer(13 + static_cast<int>(k));
            f.Kanwa[k].Rank = integer(13 + static_cast<int>(k));
            r.SkipLine();
        }
        r.SkipLines(2);
        for (std::size_t k = 0; k < f.Rotation.size(); ++k) f.Rotation[k] = value(20 + static_cast<int>(k));
        r.SkipLines(2);
        for (std::size_t k = 0; k < f.Seisan.size(); ++k) f.Seisan[k] = value(27 + static_cast<int>(k));
        r.SkipLines(2);
        f.DrawMagari = value(32);
        f.DrawTanjiku = value(33);
        r.SkipLines(2);
        f.MarumiEdge = value(36);
        r.SkipLines(2);
        f.Hanten = value(39);
    } catch (const InputError& e) {
        return {false, FaultySettingsFileMessage(path, e.what()), {}};
    } catch (const FileError& e) {
        // There, but a file that cannot be read, or too large to be one.
        return {false, FaultySettingsFileMessage(path, e.reason()), {}};
    }
    out = f;
    ReadResult result;
    if (missingLine > 0) {
        result.notice = "初期化ファイル '" + path + "' は途中で終わっています. " + std::to_string(missingLine) +
                        " 行目から 39 行目までの値が欠けているか途中で切れているため, ない値は 0 として読みました. "
                        "設定条件保存で全体が書き直されます.";
    }
    return result;
}

std::string SettingsText(const TSettingsFile& f)
{
    std::string t;
    auto line = [&t](const std::string& s) { t += s + "\r\n"; };
    line("Lumbreviaの初期設定値");
    line("");
    line("[ 条件の設定値 ]");
    line(std::to_string(f.Panel[0]) + "  : 優先材種 [0:正角, 1:平角24cm, 2:平角27cm]");
    line(std::to_string(f.Panel[1]) + "  : 正角込み許容 [0:不可, 1:許容 ]");
    line(std::to_string(f.Panel[2]) + "  : 心持ち許容 [0:不可, 1:正角可, 2:平角可, 3:両方可]");
    line(std::to_string(f.Panel[3]) + "  : 回し挽き [0:不可, 1:可]");
    line(std::to_string(f.Panel[4]) + "  : 丸身許容率(%)  有効径の拡大に適用");
    line(std::to_string(f.Panel[5]) + "  : 原木軸 [0:内接円心, 1:髄心]");
    line(std::to_string(f.Panel[6]) + "  : 表示順 [0:パターン昇順, 1:歩留り降順]");
    line("");
    line("[ 条件の緩和 ] 適用の可否と順位");
    for (std::size_t k = 0; k < 5; ++k)
        // The two numbers always apart: "%1d%2d" would run a rank of 10 or more, or a negative
        // one, into the flag before it.
        line(Format("%d %d", f.Kanwa[k].Enabled, f.Kanwa[k].Rank) + "  : " + KanwaNames[k]);
    line("");
    line("[ 原木の回転 ]");
    const char* const rotationNames[5] = {"曲がりを上に", "短軸を鉛直に", "末口心を左に(反転表示の時は右)",
                                          "末口心を右に(反転表示の時は左)", "末口心を上に"};
    for (int k = 0; k < 5; ++k) line(std::to_string(f.Rotation[static_cast<std::size_t>(k)]) + "  : " + rotationNames[k]);
    line("");
    line("[ 生産量(本数) ]");
    for (std::size_t k = 0; k < 3; ++k) line(std::to_string(f.Seisan[k]) + "  : " + SeisanNames[k]);
    line("");
    line("[ 補助図形の表示 ]");
    line(std::to_string(f.DrawMagari) + "  : 曲がり方向の矢印");
    line(std::to_string(f.DrawTanjiku) + "  : 短軸方向の線");
    line("");
    line("[ 丸身表示の対象 ]");
    line(std::to_string(f.MarumiEdge) + "  : 対象断面 [0:製材, 1:仕上げ]");
    line("");
    line("[ ハンドルマン(表示) ]");
    line(std::to_string(f.Hanten) + "  : 位置 [0:前方(正転), 1:後方(反転)]");
    return t;
}

void WriteSettings(const std::string& path, const TSettingsFile& file)
{
    const std::string bytes = ToCp932(SettingsText(file));
    try {
        // The previous file is copied to the backup first, each step replacing its file only
        // when complete: whatever fails, the previous settings stand either at path or in the
        // backup, and no file of the user's is taken for a temporary one.
        std::error_code ec;
        if (fs::exists(path, ec)) WriteFileReplacing(path + ".BAK", ReadWholeFile(path));
        WriteFileReplacing(path, bytes);
    } catch (const FileError& e) {
        // The file named is the one that could not be written or read: the backup, say, when a
        // folder stands in its place.
        throw std::runtime_error("初期化ファイル '" + e.path() + "' を書き込めません (" + e.reason() + ").");
    }
}

}  // namespace lumbrevia

