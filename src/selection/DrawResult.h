#pragma once
// The result drawing of the main window: the pattern over the top end, the butt end and the
// whole log, and the result texts that go with it.

#include <optional>
#include <string>

#include "core/Records.h"
#include "selection/SawCuts.h"

namespace lumbrevia {

class TXYImage;

// The main-window texts the result drawing writes. The optional ones are written only when a
// pattern is drawn; otherwise the fields keep what they showed.
struct ResultTexts {
    std::string Status3;                    // status panel 3, 適用パターン
    std::string HenpeiEdt;                  // flatness
    std::optional<std::string> BudomariEdt;
    std::optional<std::string> KyodanEdt;
    std::optional<std::string> KimawashiEdt;
    std::optional<SawCounts> Counts;
    bool KakuteiEnabled = false;            // 確 定
};

// The short axis as the log lies now: HenpeiDir turned with the log, less π once beyond π.
Real ShortAxisAngle(const TLog& log);

// The texts alone, as the drawing would write them (used by the drawing itself).
ResultTexts ResultTextsFor(int ptnNo, const TLog& log, const TZaishu& zaishu, TPatterns& patterns);

// Draws on image (opened on the JWC device, so closing it writes the JWC file), sets
// patterns.Selected and the drawn pattern's Budomari, and returns the texts.
ResultTexts DrawResult(TXYImage& image, int ptnNo, const TLog& log, const TZaishu& zaishu, TPatterns& patterns);

// Draws the result shown on the surface shown once more, on a surface of the same size that
// shows nothing, and writes that drawing as a DXF file at path. The JWC file is written as for
// every result drawing. The shared plotting state is left as the shown drawing left it. Throws
// JwcWriteError when a file cannot be written; a file already at path then stays as it was.
void WriteResultDxf(const std::string& path, const TXYImage& shown, const TLog& log, const TZaishu& zaishu,
                    TPatterns& patterns);

// The sections of the log in the current view.
void DrawSections(TXYImage& image, const TLog& log);

}  // namespace lumbrevia
