#pragma once
// What the lumber of a pattern is worth under the mill's price list: the finished volume of
// each lumber kind times its price per m³, in whole yen; with a log price, the margin over
// what the log cost (its volume by the 末口二乗法 times that price).
//
// Money is reckoned exactly until the end: the value of a pattern is the sum over the kinds of
// volume × price in full precision, rounded once to whole yen (an exact half to the even yen).
// The log's cost is rounded the same way, and the margin is the difference of the two whole
// sums, so that what is shown adds up. A day's total is the sum of its logs' whole yen.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/Prices.h"
#include "core/Records.h"

namespace lumbrevia {

// The finished volume (m³) of each lumber kind in pattern over the log's length, composites
// counted by their pieces.
std::array<Real, PriceKinds> FinishedVolumesByKind(const TLog& log, const TZaishu& zaishu, const TPtn& pattern);

struct TValue {
    std::int64_t Value = 0;               // 円, of the lumber
    std::optional<std::int64_t> LogCost;  // 円, with a log price
    std::optional<std::int64_t> Margin;   // Value − LogCost, with a log price and a pattern
    bool operator==(const TValue&) const = default;
};

// The value before rounding, 円.
Real ExactValue(const TLog& log, const TZaishu& zaishu, const TPtn& pattern, const TPriceList& prices);

// The value of pattern on log.
TValue ValueOf(const TLog& log, const TZaishu& zaishu, const TPtn& pattern, const TPriceList& prices);

// A log without a pattern: no lumber, only the log's cost.
TValue LogValueOf(const TLog& log, const TPriceList& prices);

// The value of the pattern patterns.Selected names, of the log alone where it names none.
TValue ShownValueOf(const TLog& log, const TZaishu& zaishu, const TPatterns& patterns, const TPriceList& prices);

// What a member of kind (a composite by its pieces) earns per mm² of its sawn section (t × b)
// and per metre of log: its pieces' finished sections times their prices, over its sawn
// section; 0 for a kind without a section.
Real ValuePerSawnArea(const TZaishu& zaishu, int kind, const TPriceList& prices);

// Whole yen with thousands separators: "1,234,567円", "-12,000円".
std::string YenText(std::int64_t yen);

// The text beside the yield: " 価値: 1,234,567円", with a log price " 価値: 1,234,567円 差益: 234,567円";
// without a pattern " 価値: —".
std::string ValueText(const TValue& value, bool withPattern);

// A price list as the command line gives it: "P0,P1,P2" or "P0,P1,P2,LOG", each a decimal
// number from 0 to MaxPricePerM3 (円 per m³). Nothing when the text is not one.
std::optional<TPriceList> ParsePriceList(const std::string& text);

// The price list as ParsePriceList reads it ("60000,72000,80000,20000"), shortest form.
std::string PriceListText(const TPriceList& prices);

}  // namespace lumbrevia
