#pragma once
// Rotating sawing: one first column of standing members at the right, then rows of turned
// members to its left, each row's members packed from the first column. Every first column
// position is a candidate; for each, the rows are the programme over lines under the limit the
// column sets. Shared by the exact search and the bound: what differs is how lines are read and
// what a change of line costs (RotatingCosts).

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "optimisation/LayoutKey.h"
#include "optimisation/LayoutStates.h"
#include "optimisation/LineEvaluation.h"
#include "optimisation/LineProgramme.h"

namespace lumbrevia {

struct RotatingCosts {
    LineChanges RowChanges;             // from one row to the next
    std::array<LayoutKey, 2> FirstRow;  // [the first row's first member touches the first column]
};

class RotatingSearch {
public:
    // What every position reads, made once (Setup).
    struct Shared {
        Real x0 = 0.0, y0 = 0.0;
        int nx = 0, ny = 0;
        std::vector<std::vector<Interval>> rowBands;
        std::vector<RowStretches> stretches;
        std::vector<StateKeys> colKeys;
        std::vector<int> candidates;  // positions whose first column has a plan, from the left
        // Where capped: a column's keys are worked out when first asked (colDone); until then
        // capKeys holds, per state, an area no column within a coarse step of it exceeds
        // (candidates are then the positions whose cap has a plan).
        bool capped = false;
        std::vector<char> colDone;
        std::vector<StateKeys> capKeys;
    };
    struct Choice {
        int c = -1;
        int cs = -1;
        int rs = -1;
    };
    // The best per state over the positions searched, and where it stands.
    struct Found {
        StateKeys best{};
        std::array<Choice, States> choice{};
    };
    // The rows as a search has them worked out. Its keys' room is the thread's, kept from one
    // search to the next (searches never run inside each other).
    struct Rows {
        std::vector<LinePrint> prints;
        std::vector<std::uint64_t> signs;  // what each row's print read of the limit (RowPrintSign)
        std::vector<LineKeys>& keys = ThreadLineKeys();
        std::unordered_map<std::uint64_t, LineKeys> byPrint;
        LineTable row;
        bool known = false;
    };

    RotatingSearch(LineEvaluator& lines, const RotatingCosts& costs) : lines_(lines), costs_(costs) {}

    // The thread's room for what every position reads, kept from one search to the next.
    static Shared& ThreadShared();

    // The rows' bands, and without a holder every first column's keys (or, where mayCap, the
    // caps of the bound's first columns in their place, each worked out when first asked);
    // without columns, the columns are left to the caller (no keys, no candidates).
    void Setup(Shared& sh, bool mayCap, bool columns = true);
    // The programme over the rows under the first column at c, under these changes. A row is
    // worked out again only when its print changes (the keys and the touch of the first column
    // are all the programme reads of it), and the programme runs again from the lowest row that
    // changed. The answer lives until the next call on the thread.
    const Programme& RowsFor(const Shared& sh, Rows& st, Real c, const LineChanges& changes);
    // Every first column position, from the left.
    void Exhaustive(Shared& sh, Found& found);
    // The positions most promising first, each passed over where it can neither beat nor equal
    // a layout found (nor reach atLeast). reach: where set, only the most any first column
    // position could reach with the rows of the rightmost one, in the counted states.
    void SearchPositions(Shared& sh, Found& found, Real* reach, Real atLeast, const CountedStates& counted);
    // The members of the state ChooseState picks.
    void Members(const Shared& sh, const Found& found, std::array<std::vector<TBuzai>, States>& members);

    // A first column's keys, worked out if they were not; and what bounds them (their keys, or
    // the cap where they are not worked out yet).
    const StateKeys& ColumnAt(Shared& sh, int ci);
    const StateKeys& ColumnCap(const Shared& sh, int ci) const;
    StateKeys ColumnKeys(const Shared& sh, int ci);

private:
    // The rows of one first column position against the best so far. leftmostWins: of equal
    // layouts the one at the smaller position replaces the one kept (positions come in any
    // order); otherwise the earlier one stays (positions come from the left).
    void evaluate(const Shared& sh, Rows& st, int ci, const StateKeys& colKeys, std::array<Real, States>* rowArea,
                  bool leftmostWins, Found& found);
    // Per state, the bound's first column keys at every position of the coarse grid of the
    // caps, as caps of the positions of this grid; false where there is no such cap.
    bool columnCaps(Shared& sh);

    LineEvaluator& lines_;
    RotatingCosts costs_;
};

}  // namespace lumbrevia
