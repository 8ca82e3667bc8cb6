#pragma once
// A place in the order of layouts: sawn area, then saw cuts (CountSawCuts' cuts and extra
// cuts), then log turns; and the same key packed in one integer, for the programme over lines.

#include <cstdint>
#include <limits>

#include "core/Records.h"

namespace lumbrevia {

struct LayoutKey {
    Real Area = -1.0;  // below 0: no layout
    int Cuts = 0;
    int Turns = 0;
    bool Valid() const { return Area >= 0; }
    bool operator==(const LayoutKey&) const = default;
};

// a comes before b: more area, or as much with fewer cuts, or as many cuts with fewer turns.
// A layout comes before none.
inline bool Precedes(const LayoutKey& a, const LayoutKey& b)
{
    if (!b.Valid()) return a.Valid();
    if (!a.Valid()) return false;
    if (a.Area != b.Area) return a.Area > b.Area;
    if (a.Cuts != b.Cuts) return a.Cuts < b.Cuts;
    return a.Turns < b.Turns;
}

inline LayoutKey operator+(const LayoutKey& a, const LayoutKey& b)
{
    return {a.Area + b.Area, a.Cuts + b.Cuts, a.Turns + b.Turns};
}

// The packed form, for a programme whose areas are whole multiples of 1/4096 mm² (sizes in
// 1/64 mm) and whose counts stay below PackedCounts: area · 4096 · 2²⁰ − cuts · 2¹⁰ − turns.
// Sums of packed keys are the packed sums, and of two the greater comes first: its area is
// greater, or equal with fewer cuts, or equal cuts and fewer turns (what cuts and turns add or
// take away stays below the next step of area, and turns below the next cut).
using PackedKey = std::int64_t;
inline constexpr PackedKey NoPackedKey = std::numeric_limits<PackedKey>::min();
inline constexpr int PackedCounts = 512;

inline bool Precedes(PackedKey a, PackedKey b) { return a > b; }

inline PackedKey Pack(const LayoutKey& k)
{
    if (!k.Valid()) return NoPackedKey;
    return static_cast<PackedKey>(k.Area * 4096.0) * (PackedKey{1} << 20) - PackedKey{k.Cuts} * 1024 - k.Turns;
}

inline LayoutKey Unpack(PackedKey v)
{
    if (v == NoPackedKey) return LayoutKey{};
    const PackedKey step = PackedKey{1} << 20;
    const PackedKey units = v >= 0 ? (v + step - 1) / step : -((-v) / step);
    const PackedKey rest = units * step - v;
    return {static_cast<Real>(units) / 4096.0, static_cast<int>(rest / 1024), static_cast<int>(rest % 1024)};
}

}  // namespace lumbrevia
