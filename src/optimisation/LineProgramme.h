#pragma once
// The programme over lines: with lines at least one pitch apart, per line position and per
// content state the best layout of lines ending there (the best of all sets of lines, not a
// greedy choice), the change from one line to the next added; and the members of a layout it
// keeps, its lines worked out again.

#include <array>
#include <cstdint>
#include <vector>

#include "optimisation/LayoutKey.h"
#include "optimisation/LayoutStates.h"
#include "optimisation/LineEvaluation.h"

namespace lumbrevia {

struct ProgrammeEntry {
    // The key, packed where the programme packs them: a programme reads only the one it writes.
    union {
        LayoutKey key;
        PackedKey packed;
    };
    int next = -1;
    std::int8_t lineState = -1;
    std::int8_t nextState = -1;
    bool firstTouch = false;
    ProgrammeEntry() : key() {}
};

struct Programme {
    std::vector<std::array<ProgrammeEntry, States>> at;
    std::vector<std::array<int, States>> prefix;  // index of the best entry at or below
    std::array<int, States> bestAt{};              // index of the best entry overall
    bool packed = false;                           // the keys of its entries are packed
    LayoutKey KeyAt(int i, int s) const
    {
        const ProgrammeEntry& e = at[static_cast<std::size_t>(i)][static_cast<std::size_t>(s)];
        return packed ? Unpack(e.packed) : e.key;
    }
    LayoutKey Best(int s) const
    {
        const int i = bestAt[static_cast<std::size_t>(s)];
        return i < 0 ? LayoutKey{} : KeyAt(i, s);
    }
};

// The programme over the lines (in the form lines.Packed() says), written into programme (its
// room kept from one call to the next); from: the first line whose keys changed since the last
// run over the same lines (the entries below it are kept).
void RunProgramme(const LineEvaluator& lines, const std::vector<LineKeys>& keys, const LineChanges& changes,
                  Programme& programme, int from = 0);

// The members of the layout the programme keeps at line i in state s, its lines (the first at
// u0, one grid step apart) worked out again (under limit, from bands where given) for the plans
// chosen.
void RebuildMembers(LineEvaluator& lines, const Programme& programme, int i, int s, Real u0, LineKind kind, Real limit,
                    const std::vector<std::vector<Interval>>* bands, std::vector<TBuzai>& out);

// The best layout of columns per state: every column position across the region, the
// programme over them; members: the members of each state's best.
StateKeys ProgrammeOverColumns(LineEvaluator& lines, const LineChanges& changes,
                               std::array<std::vector<TBuzai>, States>* members);

// The programme's room, kept by the thread from one search to the next (searches never run
// inside each other).
Programme& ThreadProgramme();
std::vector<LineKeys>& ThreadLineKeys();

}  // namespace lumbrevia
