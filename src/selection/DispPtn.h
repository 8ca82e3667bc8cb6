#pragma once
// The default-pattern browser: one pattern of the table drawn on its own with its pith
// direction, the status text with its conditions, and the walk through the table.

#include <functional>
#include <string>

#include "core/Records.h"

namespace lumbrevia {

class TXYImage;

// How the browser window closed.
inline constexpr int BrowseNext = 1;    // 次のパターン表示
inline constexpr int BrowseEnd = 2;     // 終了, the close box, a click on the drawing
inline constexpr int BrowsePrevious = 4;  // 前のパターン表示
inline constexpr int BrowsePlus30 = 6;  // +30番のパターン表示

// The browser's status text for pattern ptnNo.
std::string DefaultPatternStatus(int ptnNo, const TPatterns& patterns);

// Pattern ptnNo centred on the drawing, mirrored when the log is viewed from behind, with four
// small blue circles from the centre towards its pith direction; screen only. Returns the
// status text.
std::string DrawDefaultPattern(TXYImage& image, int ptnNo, const TLog& log, const TZaishu& zaishu,
                               const TPatterns& patterns);

// The pattern shown after the window closed with result on pattern k; −1 ends the browser.
int NextBrowsedPattern(int k, int result, const TPatterns& patterns);

// From pattern 0, show(k) until the browser ends; show returns how the window closed.
void BrowseDefaultPatterns(const TPatterns& patterns, const std::function<int(int k)>& show);

}  // namespace lumbrevia
