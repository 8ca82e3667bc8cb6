#include "files/Settings.h"

#include <cstdio>
#include <filesystem>

#include "core/Cp932.h"
#include "core/Format.h"
#include "core/Platform.h"
#include "files/NumberReader.h"

namespace lumbrevia {

namespace fs = std::filesystem;

std::string MissingSettingsFileMessage() { return "初期化ファイル 'Lumbrevia.ini' が見つかりません."; }

std::string FaultySettingsFileMessage() { return "初期化ファイル 'Lumbrevia.ini' に異常があります."; }

namespace {

const char* const SeisanNames[3] = {"正角", "平角24cm", "平角27cm"};

int readValue(NumberReader& r)
{
    const int v = r.ReadInteger();
    r.SkipLine();
    return v;
}

}  // namespace

ReadResult ReadSettings(const std::string& path, TSettingsFile& out)
{
    std::error_code ec;
    if (!fs::exists(path, ec)) return {false, MissingSettingsFileMessage()};
    TSettingsFile f;
    try {
        NumberReader r = NumberReader::FromFile(path);
        r.SkipLines(3);
        for (int& v : f.Panel) v = readValue(r);
        r.SkipLines(2);
        for (TKanwaItem& k : f.Kanwa) {
            k.Enabled = r.ReadInteger();
            k.Rank = r.ReadInteger();
            r.SkipLine();
        }
        r.SkipLines(2);
        for (int& v : f.Rotation) v = readValue(r);
        r.SkipLines(2);
        for (int& v : f.Seisan) v = readValue(r);
        r.SkipLines(2);
        f.DrawMagari = readValue(r);
        f.DrawTanjiku = readValue(r);
        r.SkipLines(2);
        f.MarumiEdge = readValue(r);
        r.SkipLines(2);
        f.Hanten = readValue(r);
    } catch (const InputError&) {
        return {false, FaultySettingsFileMessage()};
    } catch (const FileError&) {
        // There, but a folder or a file that cannot be read.
        return {false, FaultySettingsFileMessage()};
    }
    out = f;
    return {true, {}};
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
        if (fs::exists(path, ec)) WriteFileReplacing(path + ".BAK", ReadWholeFile(path), true);
        WriteFileReplacing(path, bytes, true);
    } catch (const FileError& e) {
        throw std::runtime_error("初期化ファイル '" + path + "' を書き込めません (" + e.reason() + ").");
    }
}

}  // namespace lumbrevia

