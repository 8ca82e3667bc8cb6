#pragma once
// Automatic pattern generation: members placed one after another inside the log's allowance
// outline, the first against its right side, then columns to the left, or, for large logs
// with rotating sawing, rows of turned members. The pattern goes into the work pattern, entry
// 255 of the pattern table, and every member is drawn as it is placed.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/Records.h"
#include "generation/SawingRule.h"
#include "plot/XYImage.h"

namespace lumbrevia {

// Member kinds in increasing size, by size grade 0..7.
inline constexpr std::array<int, 8> SizeOrder = {0, -1, 1, -2, 2, -3, -4, -5};

// Step sizes (mm): they set the precision of every placement.
inline constexpr Real PushStep = 0.025;
inline constexpr Real SlideStep = 0.05;
inline constexpr Real FreeStep = 0.25;
inline constexpr Real PithStep = 0.1;  // moving a member clear of a pith

// A valid log's outline lies within 800 mm of the axis, so a push from inside it meets the
// outline within 1600 mm of travel; a push that has gone further is given up.
inline constexpr int MaxPushSteps = 64000;


// The envelope enlarged about the origin by the wane allowance, into Danmen[LNum+2]; its
// element 0 carries the no-pith mark, like the envelope's.
void BuildAllowanceOutline(TLog& log, const TJoken& joken);

// Empties the work pattern's member list and counts; nothing else is touched.
void ClearWorkPattern(TPatterns& patterns);

// Appends a member to the work pattern, composites as their pieces, positions relative to the
// inscribed centre, and writes the header (diameter class, the conditions of the generation,
// rotating sawing exactly when turned members are stored). A member whose pieces would not
// fit in the twenty places is refused: false, and nothing changes.
bool AddMember(const TLog& log, const TZaishu& zaishu, const TJoken& joken, int kind, int muki, Real x, Real y,
               TPatterns& patterns);

// The work pattern's header as AddMember writes it for a member of this orientation.
void WriteWorkHeader(const TLog& log, const TJoken& joken, int muki, TPatterns& patterns);

// Number of pieces a member of this kind stands for.
int PieceCount(int kind);

struct PushReport {
    int InitialCrossings = 0;
    bool StepLimitReached = false;
};

// Moves an unturned member right until both halves of its right edge meet the allowance
// outline, following the outline up or down on the way. True when the rectangle then crosses
// the outline at least four times; false also when the push gives up after MaxPushSteps.
bool PushRight(const TLog& log, const TZaishu& zaishu, int kind, Real& x, Real& y, PushReport* report = nullptr);

// Moves a member up (mode 0) or left (any other mode) until its leading edge meets the
// allowance outline, then one step back. True when it met the outline and the member, at the
// touching place, crosses it at least twice (for the section the wane display examines).
bool SlideToOutline(const TLog& log, const TZaishu& zaishu, int kind, int muki, int mode, Real& x, Real& y);

// Whether the segment A→B meets an outline segment of the section (1→2 .. 36→37), as
// SegmentIntersection decides; for a vertical or horizontal segment only the outline segments
// that reach its line are tried, with the same answer as trying all (EdgeMeetsOutlineEverySegment).
bool EdgeMeetsOutline(const TDanmen& danmen, Real ax, Real ay, Real bx, Real by);
bool EdgeMeetsOutlineEverySegment(const TDanmen& danmen, Real ax, Real ay, Real bx, Real by);

// Whether the sawn rectangle of a member meets the outline anywhere: the same as a crossing
// count above zero, found without counting.
bool MemberMeetsOutline(const TDanmen& danmen, const TZaishu& zaishu, int kind, int muki, Real x, Real y);

// At a fixed x, the height nearest y (below first, then above, in 0.25 steps up to 50.25
// away; y itself is not tried) where the member lies inside the allowance outline without
// crossing it. y holds the height found, or the last one tried.
bool SeekFreeY(const TLog& log, const TZaishu& zaishu, int kind, int muki, Real& x, Real& y);

// The member lies inside the allowance outline without crossing it, and not beyond its left
// side.
bool MemberFits(const TLog& log, const TZaishu& zaishu, int kind, int muki, Real x, Real y);

// A pith of a section 0..LNum lies strictly inside the member enlarged by the pith margin.
bool PithInMember(const TLog& log, const TZaishu& zaishu, int kind, int muki, Real x, Real y);

// The largest size grade whose member finds a free height at this x, each tried from the same
// start; x, y take the height found for it. −1, with x, y unchanged, when none does.
int ChooseMember(const TLog& log, const TZaishu& zaishu, Real& x, Real& y);

// The member to place for a size grade when a flat beam (yusen 1 or 2) has priority.
int MemberForGrade(int yusen, int grade);

// The next smaller member tried when one is not acceptable (2 → 1, 1 → two squares when
// squares may be mixed in, two squares → one square); nullopt when there is none.
std::optional<int> NextSmallerMember(int kind, int komi);

// One generation's records and the surface its members are drawn on as they are placed.
struct TGeneration {
    TLog& Log;
    const TZaishu& Zaishu;
    const TJoken& Joken;
    TPatterns& Patterns;
    TXYImage& Image;
    std::string DebugLbl;           // the generator window's hidden label
    bool StepLimitReached = false;  // a push gave up
    bool PiecesRefused = false;     // a member found no room in the work pattern
    int Unsound = 0;                // placements left out because they broke the sawing rule
};

// Whether a member placed at (x, y) keeps the sawing rule against the allowance outline, the
// members already in the work pattern and the piths.
bool PlacementSound(const TGeneration& g, int kind, int muki, Real x, Real y);

// Draws a member at (x, y) and appends it to the work pattern; false, with nothing drawn or
// stored, when the work pattern has no room for its pieces (PiecesRefused) or the member would
// break the sawing rule (PlacementSound).
bool PlaceMember(TGeneration& g, int kind, int muki, Real x, Real y);

// The first member, pushed against the right of the outline (slid up against its top for
// small logs), changed to smaller members while it would hold a pith that it may not.
bool PlaceFirstMember(TGeneration& g, int kind, Real& x, Real& y);
// A middle column at x: the largest members that fit, squares, or the priority beam.
void PlaceColumn(TGeneration& g, int kind, Real& x, Real& y);
// Squares from the top of the column down, each clear of the piths.
void FillSquareColumn(TGeneration& g, Real& x, Real& y);
// One member for the leftmost column.
void PlaceLastColumn(TGeneration& g, int kind, Real& x, Real& y);

// Rows of turned members left of the first member, from the top down.
void PlaceRows(TGeneration& g, int kind, Real& x, Real& y);
void PlaceFirstRow(TGeneration& g, int kind, Real& x, Real& y);
void PlaceMiddleRow(TGeneration& g, int kind, Real& x, Real& y);
void PlaceLastRow(TGeneration& g, int kind, Real& x, Real& y);

// The rotation dialog's choices, worded for the side the log is seen from, and the caption
// of the generator window's rotation button for the orientation chosen.
struct TRotateCaption {
    std::array<std::string, 5> Items;
    std::string RotateBtn;
};
TRotateCaption UpdateRotateCaption(const TLog& log, const TPatterns& patterns);

inline const std::string FailureText1 = "最適木取りの作成ができません.";
inline const std::string FailureText2 = "製材条件を変更してください.";
inline const std::string FailureTextSmall = "(中小径材(30cm未満)は未対応)";

struct GenerationResult {
    bool Ok = false;
    // The texts written on the drawing when the generation failed, in drawing order.
    std::vector<std::string> Messages;
    std::string DebugLbl;
    bool StepLimitReached = false;
    bool PiecesRefused = false;
    bool RowsPlaced = false;
    int Unsound = 0;  // placements left out because they broke the sawing rule
    // Set when the generation succeeded: the rotation button's caption afterwards.
    std::optional<TRotateCaption> Caption;
};

// The generator window's drawing before the first member: the frame, the envelope and the
// allowance outline (built before), the centre and the piths of every section; the pen is left
// green for the members.
void DrawGenerationFrame(TXYImage& image, const TLog& log);

// One generation on image: the allowance outline, the drawing of the log, the members placed
// in their fixed order, or the failure messages with the work pattern emptied.
// mawashiChecked: the 回し挽き check box of the settings panel.
GenerationResult GeneratePattern(TXYImage& image, TLog& log, const TZaishu& zaishu, const TJoken& joken,
                                 TPatterns& patterns, bool mawashiChecked);

}  // namespace lumbrevia
