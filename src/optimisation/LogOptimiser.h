#pragma once
// The best pattern for one real log: every orientation of a search (every Step degrees and the
// orientations of the rotation dialog), and for each the best layout of members that the column
// optimiser finds inside the log's allowance outline under the conditions of the settings
// panel. The layout with the most sawn area wins; of equal areas the one with fewer saw cuts,
// then fewer log turns, then the one found first in the search order.
//
// The families searched: columns of standing members at every orientation; with 回し挽き
// checked and a log above RotatingSawingAbove (with allowance), at every orientation also a first column
// followed by rows of turned members. Past the columns at the dialog's orientations, every
// search is measured against the best layout found so far and left out where it can neither
// beat nor equal it (a later tier, a coarse bound below its area, or, rotating, first column
// positions capped below it), which changes no result. Members are squares and the priority
// flat beam (the pieces of the generator's composites), at most MaxBuzai of them.
//
// The pith rule (generation/SawingRule.h): a member of a kind that may not hold the pith
// (心持ち許容) keeps its rectangle, enlarged by PithMargin on every side, off the pith of every
// section 0..LNum; a member of a kind that may hold it is free, as many as stand there.
//
// The kinds, in tiers: KindTiers.h.

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/Prices.h"
#include "core/Records.h"
#include "optimisation/ColumnOptimiser.h"
#include "optimisation/KindTiers.h"

namespace lumbrevia {

// How far the sawyer may set the log off the place the layout is drawn for: a shift of up to
// Shift mm in any direction and a turn of up to TurnDegrees either way about the section's
// origin (the axis RotateLog turns the log about). The layout chosen keeps the outline and the
// pith rule under every such error.
struct PositionTolerance {
    Real Shift = 0.0;
    Real TurnDegrees = 0.0;
    bool Any() const { return Shift > 0 || TurnDegrees > 0; }
    bool operator==(const PositionTolerance&) const = default;
};

// The processors shared by the work of a batch: each log worked on holds one seat (Seat) while
// it is worked on, and its search takes what is free besides for each of its steps (Take), so
// that the logs and their searches together never run more threads than processors, and a
// search runs wide when the logs around it are done. A log that takes its seat while searches
// hold everything free overdraws the budget (Overdrawn): each thread a search took gives its
// share back as soon as it is done with the angle or span in hand.
class ProcessorBudget {
public:
    explicit ProcessorBudget(int processors) : free_(std::max(1, processors)) {}
    ProcessorBudget(const ProcessorBudget&) = delete;
    ProcessorBudget& operator=(const ProcessorBudget&) = delete;
    // As many as are free of up to want (0 where none is).
    int Take(int want);
    void Give(int count);
    // More seats and threads handed out than processors.
    bool Overdrawn();
    // One log's seat for as long as it lives.
    class Seat {
    public:
        explicit Seat(ProcessorBudget* budget) : b_(budget)
        {
            if (b_) b_->seat(+1);
        }
        ~Seat()
        {
            if (b_) b_->seat(-1);
        }
        Seat(const Seat&) = delete;
        Seat& operator=(const Seat&) = delete;

    private:
        ProcessorBudget* b_;
    };

private:
    void seat(int change);
    std::mutex m_;
    int free_;
};

struct LogOptimiserOptions {
    Real StepDegrees = 5.0;  // orientation grid of the search
    // Between two grid angles, the step halved while a bound over a span of angles can still
    // win, down to spans of at most this, whose ends are searched; 0: the grid alone.
    Real FineDegrees = 0.1;
    Real Grid = 0.25;        // column, row and member positions, mm
    int Threads = 1;         // workers over the orientations; the result does not depend on it
    PositionTolerance Tolerance;
    // Set (by another thread) to stop the search: OptimiseLog then throws
    // OptimisationCancelled soon after. Null: the search runs to its end.
    const std::atomic<bool>* Cancel = nullptr;
    // Where set, each step of the search runs, besides its Threads, on as many more threads as
    // the budget has free then (given back when the step is done).
    ProcessorBudget* Budget = nullptr;
    // Where set, the layout of most value under this price list wins in place of the most sawn
    // area, in the same families, tiers, rules and tolerance; of equal value fewer saw cuts,
    // then fewer log turns.
    std::optional<TPriceList> Value;
};

// What OptimiseLog throws when its options' Cancel is set.
class OptimisationCancelled : public std::runtime_error {
public:
    OptimisationCancelled() : std::runtime_error("the optimisation was cancelled") {}
};

// The largest allowance outline searched, across (mm): past it the search would take seconds
// and gigabytes, for a log far beyond any the tool is made for. OptimiseLog refuses such a log
// (LogTooLargeMessage).
inline constexpr Real MaxOptimisedSpan = 1500.0;

// The margin a position tolerance asks of every member against an outline whose farthest point
// lies reach mm from the origin (a shift moves a point by Shift, a turn by at most reach × θ).
Real ToleranceMargin(const PositionTolerance& tolerance, Real reach);

struct LogOptimum {
    bool Found = false;
    int Tier = 0;         // the tier of the layout's kinds (see above)
    Real Rotation = 0.0;  // the angle the analysed log is turned by (RotateLog)
    bool Rows = false;    // the layout has rows of turned members
    LayoutResult Layout;  // members in the turned log's coordinates (not relative to any centre)
    int Orientations = 0; // orientations searched
    PositionTolerance Tolerance;  // what the layout was made to survive
    // With a tolerance: the yield (as the result texts compute it, points) of the best layout
    // without one less this layout's; 0 without a tolerance.
    Real YieldGivenUp = 0.0;
};

inline constexpr std::size_t DialogOrientations = 5;

// The angles of the grid, in search order: RotationForSetting 0..4, then −180° + k·5°, then the
// rest of −180° + k·step (a step that divides 5°; another step: −180° + k·step alone).
std::vector<Real> SearchAngles(const TLog& log, Real stepDegrees);

// The message for a log whose allowance outline spans more than MaxOptimisedSpan.
std::string LogTooLargeMessage(Real span);

// The message for a log whose best layout holds more members than a pattern's room (MaxBuzai).
std::string BeyondTheRoomMessage(int members);

// The piths of sections 0..LNum.
std::vector<TAxis> SectionPiths(const TLog& log);

// The best layout at one angle of the analysed log (not yet turned); rowsToo: search the
// rotating family as well where the conditions allow it.
LogOptimum OptimiseAtAngle(const TLog& log, const TZaishu& zaishu, const TJoken& joken, const TPatterns& patterns,
                           bool mawashiChecked, Real angle, Real grid, bool rowsToo = true,
                           const PositionTolerance& tolerance = {});

// The whole search. log: after its analysis, not turned (Rotation 0). Throws
// std::length_error (LogTooLargeMessage) for a log beyond MaxOptimisedSpan, and
// (BeyondTheRoomMessage) for one whose best layout holds more members than a pattern's room:
// layouts of every size are searched alike, so a best layout that fits a pattern is also the
// best of those that do. OptimiseAtAngle refuses the latter likewise.
LogOptimum OptimiseLog(const TLog& log, const TZaishu& zaishu, const TJoken& joken, const TPatterns& patterns,
                       bool mawashiChecked, const LogOptimiserOptions& options = {});

// The optimum as the work pattern: the log turned to its orientation with its allowance outline
// built, and the members appended in sawing order with the conditions of the generation. The
// work pattern is emptied first; with no optimum it stays empty. Returns the caption of the
// check box 原木回転 for the angle (empty with no optimum).
std::string StoreOptimum(const LogOptimum& optimum, TLog& log, const TZaishu& zaishu, const TJoken& joken,
                         TPatterns& patterns);

}  // namespace lumbrevia
