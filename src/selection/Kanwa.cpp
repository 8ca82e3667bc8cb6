/*
 * Converts between the relaxations, held in fixed order with a Rank each, and the dialog's rows,
 * which are ordered by Rank. Check marks are read and written through the current ranks, so marks
 * taken from the list must be stored before a move changes the ranks.
 */
#include "selection/Kanwa.h"

namespace lumbrevia {

namespace {

// The relaxation standing in row; −1 when the ranks are not a permutation and none does.
int elementInRow(const TPatterns& patterns, int row)
{
    for (int j = 0; j < 5; ++j)
        if (patterns.Kanwa[static_cast<std::size_t>(j)].Rank == row) return j;
    return -1;
}

}  // namespace

std::array<RelaxationRow, 5> RelaxationRows(const TPatterns& patterns)
{
    std::array<RelaxationRow, 5> rows{};
    for (int j = 0; j < 5; ++j) {
        const TKanwaItem& k = patterns.Kanwa[static_cast<std::size_t>(j)];
        if (k.Rank < 0 || k.Rank > 4) continue;
        // With Kanwa[3].Rank 0, row 0 shows KanwaNames[3]. A row whose rank nobody holds stays
        // blank and unchecked.
        rows[static_cast<std::size_t>(k.Rank)] = {KanwaNames[static_cast<std::size_t>(j)], k.Enabled != 0};
    }
    return rows;
}

void CheckRelaxations(const std::array<bool, 5>& rowChecked, TPatterns& patterns)
{
    for (TKanwaItem& k : patterns.Kanwa)
        if (k.Rank >= 0 && k.Rank <= 4) k.Enabled = rowChecked[static_cast<std::size_t>(k.Rank)] ? 1 : 0;
}

int MoveRelaxation(bool down, int row, TPatterns& patterns)
{
    if (row < 0 || row > 4) return row;
    const int other = down ? row + 1 : row - 1;
    if (other < 0 || other > 4) return row;
    // Both entries are looked up before either rank is written, since after the first write two
    // would share a rank. Moving row 1 down turns ranks 0 1 2 3 4 into 0 2 1 3 4 and returns 2;
    // Enabled stays with its relaxation.
    const int c = elementInRow(patterns, row);
    const int e = elementInRow(patterns, other);
    if (c < 0 || e < 0) return row;
    patterns.Kanwa[static_cast<std::size_t>(c)].Rank = other;
    patterns.Kanwa[static_cast<std::size_t>(e)].Rank = row;
    return other;
}

}  // namespace lumbrevia
