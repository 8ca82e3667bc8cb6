#pragma once
// The settings file Lumbrevia.ini: the settings panel, the relaxation order, the orientation
// for generation, the production targets, the auxiliary drawing flags, the wane display's
// section and the operator's side, as a fixed sequence of 39 lines of a number and a comment.

#include <array>
#include <string>

#include "core/Records.h"
#include "files/MeasuredLog.h"

namespace lumbrevia {

inline constexpr const char* SettingsFileName = "Lumbrevia.ini";

// The fixed texts. They name the file Lumbrevia.ini as such and any other file by its path;
// the reason, when given, follows on a line of its own with the file's path.
std::string MissingSettingsFileMessage(const std::string& path = SettingsFileName, const std::string& reason = {});
std::string FaultySettingsFileMessage(const std::string& path = SettingsFileName, const std::string& reason = {});

// The largest settings file read, in bytes; a larger one is faulty without being read.
constexpr long long MaxSettingsFileBytes = 64 * 1024;

// The numbers of the file as they stand, by line.
struct TSettingsFile {
    std::array<int, 7> Panel{};  // lines 4..10: 優先材種, 正角込み, 心持ち, 回し挽き, 丸身%, 原木軸, 表示順
    std::array<TKanwaItem, 5> Kanwa{};
    std::array<int, 5> Rotation{};  // lines 20..24: 1 marks the chosen orientation
    std::array<int, 3> Seisan{};
    int DrawMagari = 0;
    int DrawTanjiku = 0;
    int MarumiEdge = 0;
    int Hanten = 0;
};

// Reads the numbers; ok = false with the fixed message and the reason when the file is missing
// or faulty. A folder of that name, or a file that cannot be read, is a faulty file. A file that
// ends before its last value reads the missing values as 0, and notice says which lines were
// missing.
ReadResult ReadSettings(const std::string& path, TSettingsFile& file);

// The file's text for the given numbers, in UTF-8 with CR LF line ends.
std::string SettingsText(const TSettingsFile& file);

// Writes the file in code page 932. The previous file is kept as path + ".BAK". Both files are
// written through WriteFileReplacing (through a link, into the file it points to), so a failed
// save (a full disk, a read-only folder, a folder of the backup's name) leaves the previous file
// as it was, and throws std::runtime_error naming the file that could not be written and why.
void WriteSettings(const std::string& path, const TSettingsFile& file);

}  // namespace lumbrevia
