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

std::string MissingSettingsFileMessage();
std::string FaultySettingsFileMessage();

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

// Reads the numbers; ok = false with the fixed message when the file is missing or faulty. A
// folder of that name, or a file that cannot be read, is a faulty file.
ReadResult ReadSettings(const std::string& path, TSettingsFile& file);

// The file's text for the given numbers, in UTF-8 with CR LF line ends.
std::string SettingsText(const TSettingsFile& file);

// Writes the file in code page 932. The previous file is kept as path + ".BAK". Both files are
// written beside their targets under fresh names and put in place only when complete, so a
// failed save (a full disk, a read-only folder, a folder of the backup's name) leaves the
// previous file as it was, and throws std::runtime_error with the reason.
void WriteSettings(const std::string& path, const TSettingsFile& file);

}  // namespace lumbrevia
