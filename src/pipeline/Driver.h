#pragma once
// The one pipeline of the system: load a measured log, derive its shape, select a pattern
// under the conditions of the settings panel, orient the log, fill the status texts and, when
// asked, draw the result. The main window and the command line both run it; each keeps its own
// records and view and spreads the view over its controls or its output.

#include <array>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

#include "core/Records.h"
#include "pipeline/Conditions.h"
#include "selection/DrawResult.h"
#include "selection/SelectPattern.h"

namespace lumbrevia {

class TXYImage;

// The four records the main window owns for the life of the program.
struct TKidoriRecords {
    TLog Log;
    TJoken SetJoken;
    TZaishu Zaishu;
    TPatterns Patterns;

    bool operator==(const TKidoriRecords&) const = default;
};

// The texts and states of the main window's controls that the pipeline writes, at their design
// values.
struct TKidoriView {
    std::string HantenBtn = "ハンドルマン： 前方";
    std::array<std::string, 5> Status = {" 原木: kara000.dat", " 末口径: 00.0 (径級: 00)cm", "有効径: 00.0(00.0)cm",
                                         " 適用パターン(000): 径級 00cm，丸角00優先",
                                         " 心ずれ: 00.0 心位置: 末口 (0.0,0.0)，元口 (0.0,0.0)"};
    std::string StatusHint;
    std::string ZaichoEdt = "3650";
    std::string MagariREdt = "30";
    std::string MagariZEdt = "1700";
    std::string KaitenCB = "原木回転(000度)";
    std::string PtnSelPnl = "該当パターン数: 0";
    int PtnSelMax = 10;
    bool PtnSelEnabled = true;
    std::string BudomariEdt = " 歩留り: 00 (00)%";
    std::string KanwaEdt = " 緩和条件: ◯，△，◇，◎";
    std::string KyodanEdt = " 鋸断数：  00回+00回";
    std::string KimawashiEdt = " 木回し： 00回+00回";
    std::string HenpeiEdt = " 扁平率： 00% (000度)";
    bool KakuteiEnabled = true;
    std::string ShowExecPnl = "ooooo";
};

// The controls the pipeline reads besides the settings panel.
struct TKidoriControls {
    TSettingPanel Panel;
    bool KaitenCB = true;
    // The shape-correction panel's eight texts: SueX, SueY, MotoX, MotoY, SueScale, MotoScale,
    // MagariZAdd, MagariRAdd, converted at every load.
    std::array<std::string, 8> Correction = {"0", "0", "0", "0", "1.0", "1.0", "0", "0"};
    // 表示順 価値: the candidates ranked by their value under this price list, in place of 表示順
    // 歩留り (which the settings file keeps as it is).
    std::optional<TPriceList> ValueOrder;
    // The local time for renaming "measured.dat"; the system clock when empty.
    std::function<std::tm()> LocalTime;
};

enum class MainOutcome { Done, MissingFile, FaultyFile, RenameRefused };

struct MainResult {
    MainOutcome Outcome = MainOutcome::Done;
    std::string Message;  // the message box text for every outcome but Done
    // Where the measuring device's file went, when not into the folder of the previous log.
    std::string Notice;
    std::optional<SelectionResult> Selection;
    std::optional<ResultTexts> Result;
};

std::string MissingLogMessage(const std::string& filePath);
// For a log that is there but no file that can be read: why says what it is.
std::string UnreadableLogMessage(const std::string& filePath, const std::string& why);

ShapeCorrection ReadShapeCorrection(const TKidoriControls& controls);

// ptn: orient the log by Patterns.SetRotation instead of towards the selected pattern.
// drawing: draw the result on image, or, without an image, produce the result texts alone.
// Errors that the window's general error report shows (a correction or allowance that is no
// number, a failed rename) are thrown.
MainResult Main(TKidoriRecords& records, TKidoriView& view, const TKidoriControls& controls,
                std::string filePath, bool ptn, bool drawing, TXYImage* image = nullptr);

// The result drawing of pattern ptnNo on image (its texts alone without one), its texts
// spread over the view; ptnNo becomes the pattern shown.
ResultTexts RedrawResult(TKidoriRecords& records, TKidoriView& view, int ptnNo, TXYImage* image);

}  // namespace lumbrevia
