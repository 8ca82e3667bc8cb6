#pragma once
// The relaxation order as the relaxation dialog edits it: row r of its list is the relaxation
// whose Rank is r, checked when it may be applied.

#include <array>
#include <string>

#include "core/Records.h"

namespace lumbrevia {

struct RelaxationRow {
    std::string Name;
    bool Checked = false;
};

// The five rows of the list, from the order in patterns.Kanwa.
std::array<RelaxationRow, 5> RelaxationRows(const TPatterns& patterns);

// The check marks of the rows into Enabled.
void CheckRelaxations(const std::array<bool, 5>& rowChecked, TPatterns& patterns);

// Moves the relaxation in row one row up or down and returns the row to select, which follows
// the moved relaxation; at the top (up) or the bottom (down) nothing moves and row comes back.
// A row outside 0..4 (none selected) changes nothing and comes back as it was.
int MoveRelaxation(bool down, int row, TPatterns& patterns);

}  // namespace lumbrevia
