#pragma once
// Wane along a member: the member of the shown pattern under the pointer, where its rectangle
// meets every section of the log, and the wane view drawn from those points with its status
// text (how much of the member's length is free of wane).

#include <functional>
#include <string>
#include <vector>

#include "core/Records.h"

namespace lumbrevia {

class TXYImage;

// Results of the wane window.
inline constexpr int MarumiChangeEdge = 1;  // 対象断面変更
inline constexpr int MarumiEnd = 2;         // 終   了, a click on the drawing, the close box

// The first member of the shown pattern whose centre lies less than 60 mm from the world point
// (wx, wy), in log millimetres around NaisetsuEn; −1 when none does or no pattern is shown.
int MemberNear(const TLog& log, const TPatterns& patterns, Real wx, Real wy);

// The wane points of member memberNo of the shown pattern into log.Marumi, for every section
// 0..LNum as the log is turned now, of the sawn or finished section as MarumiEdge says. False,
// and nothing prepared, when no pattern is shown, the member does not exist or the log has
// more sections than the wane table holds.
bool PrepareWane(int memberNo, const TPatterns& patterns, const TZaishu& zaishu, TLog& log);

// The pixel (x, y) of the drawing is converted with the mapping the last drawing on image left.
// When it hits a member: MarumiNo, then, until the wane window ends, the wane points prepared
// and the window shown (showWane returns its result), the section kind toggled on
// MarumiChangeEdge. True when a member was hit.
bool HitTestMember(TLog& log, const TPatterns& patterns, const TZaishu& zaishu, const TXYImage& image, int x, int y,
                   const std::function<int()>& showWane);

// What the wane view tells of the prepared points: per section 0..LNum whether it has wane,
// and the status text.
struct WaneSummary {
    std::vector<bool> Sections;
    std::string Status;
};
WaneSummary SummariseWane(const TLog& log);

// The wane view on image: every other section's sawn (black) and finished (blue) rectangle of
// the member MarumiNo in a diagonal row, the wane points in red; screen only.
WaneSummary DrawMarumi(TXYImage& image, const TLog& log, const TPatterns& patterns, const TZaishu& zaishu);

}  // namespace lumbrevia
