#pragma once
// The mill's price list: what a cubic metre of finished lumber of each kind sells for, and,
// where the mill gives it, what a cubic metre of log costs. Prices are in yen (円); a
// volume is the finished section (t1 × b1) over the log's length, the log's by the 末口二乗法.

#include <array>
#include <optional>

#include "core/Records.h"

namespace lumbrevia {

inline constexpr int PriceKinds = 3;  // 正角, 平角24cm, 平角27cm

// The largest price per m³ the settings and the command line accept.
inline constexpr Real MaxPricePerM3 = 100000000.0;

struct TPriceList {
    std::array<Real, PriceKinds> PerM3{};  // 円 per m³ of finished lumber, by lumber kind
    std::optional<Real> LogPerM3;          // 円 per m³ of log; none: no margin is shown

    bool operator==(const TPriceList&) const = default;
};

}  // namespace lumbrevia
