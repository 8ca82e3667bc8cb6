/*
 * Turns a pattern's members into money and converts prices and amounts to and from text. Finished
 * sections are summed by lumber kind, multiplied by the log's length into volumes and by the
 * prices into an exact sum, which ValueOf rounds to whole yen. ShownValueOf chooses between that
 * path and the log's cost alone. ParsePriceList and PriceListText are the two directions of the
 * price list's text form.
 */
#include "selection/Kakaku.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/Arith.h"
#include "selection/Zaiseki.h"

namespace lumbrevia {

namespace {

// The finished section (mm²) of each lumber kind in pattern.
std::array<Real, PriceKinds> finishedAreas(const TZaishu& zaishu, const TPtn& pattern)
{
    std::array<Real, PriceKinds> area{};
    for (int i = 0; i < pattern.BuzaiNum && i < MaxBuzai; ++i) {
        const int kind = pattern.Buzai[static_cast<std::size_t>(i)].Zaishu;
        // Has to come before the lookups below, which use the kind as an index; a member of an
        // invalid kind adds nothing.
        if (!TZaishu::ValidKind(kind)) continue;
        const MemberPieces pieces = PiecesOf(kind);
        for (int k = 0; k < pieces.Count; ++k) {
            const int piece = pieces.Kind[static_cast<std::size_t>(k)];
            const TZaishuItem& z = zaishu[piece];
            // Booked under the piece's own kind, so a composite is priced by what it is cut into:
            // two pieces of 120×120 add 14,400 mm² twice to that kind.
            area[static_cast<std::size_t>(piece)] += z.t1 * z.b1;
        }
    }
    return area;
}

std::int64_t logCost(const TLog& log, const TPriceList& prices)
{
    // Reads LogPerM3 without a test, so callers check first that a log price is given.
    return Round(LogVolume(log) * *prices.LogPerM3);
}

}  // namespace

std::array<Real, PriceKinds> FinishedVolumesByKind(const TLog& log, const TZaishu& zaishu, const TPtn& pattern)
{
    std::array<Real, PriceKinds> v = finishedAreas(zaishu, pattern);
    // A 120×240 section is 28,800 mm²; over 4000 mm that makes 0.1152 m³, worth 8,294.4 yen at
    // 72,000 per m³, which ValueOf rounds to 8,294.
    for (Real& x : v) x = x * log.Zaicho / 1e9;  // mm² × mm to m³
    return v;
}

Real ExactValue(const TLog& log, const TZaishu& zaishu, const TPtn& pattern, const TPriceList& prices)
{
    const std::array<Real, PriceKinds> v = FinishedVolumesByKind(log, zaishu, pattern);
    Real sum = 0.0;
    for (std::size_t k = 0; k < v.size(); ++k) sum += v[k] * prices.PerM3[k];
    return sum;
}

TValue ValueOf(const TLog& log, const TZaishu& zaishu, const TPtn& pattern, const TPriceList& prices)
{
    TValue v;
    v.Value = Round(ExactValue(log, zaishu, pattern, prices));
    // Tests whether a log price is present, not its size: a price of 0 still gives a cost of 0 and
    // a margin.
    if (prices.LogPerM3) {
        v.LogCost = logCost(log, prices);
        v.Margin = v.Value - *v.LogCost;
    }
    return v;
}

TValue LogValueOf(const TLog& log, const TPriceList& prices)
{
    TValue v;
    if (prices.LogPerM3) v.LogCost = logCost(log, prices);
    return v;
}

TValue ShownValueOf(const TLog& log, const TZaishu& zaishu, const TPatterns& patterns, const TPriceList& prices)
{
    if (!ShowsPattern(patterns)) return LogValueOf(log, prices);
    return ValueOf(log, zaishu, patterns.Pattern[static_cast<std::size_t>(patterns.Selected)], prices);
}

Real ValuePerSawnArea(const TZaishu& zaishu, int kind, const TPriceList& prices)
{
    if (!TZaishu::ValidKind(kind)) return 0.0;
    const TZaishuItem& member = zaishu[kind];
    const Real sawn = member.t * member.b;
    // Written as a negation so that NaN is turned away along with zero and negative sections,
    // before the division below.
    if (!(sawn > 0)) return 0.0;
    const MemberPieces pieces = PiecesOf(kind);
    Real earned = 0.0;  // 円 per m of log: mm² / 1e6 m² × 円/m³
    for (int k = 0; k < pieces.Count; ++k) {
        const int piece = pieces.Kind[static_cast<std::size_t>(k)];
        const TZaishuItem& z = zaishu[piece];
        earned += z.t1 * z.b1 / 1e6 * prices.PerM3[static_cast<std::size_t>(piece)];
    }
    // A member sawn 125×250 and finished 120×240 at 72,000 earns 2,073.6 yen per metre; over
    // 31,250 mm² that is about 0.066.
    return earned / sawn;
}

std::string YenText(std::int64_t yen)
{
    const bool negative = yen < 0;
    // The magnitude as unsigned, so that the most negative value has one too.
    std::uint64_t m = negative ? 0 - static_cast<std::uint64_t>(yen) : static_cast<std::uint64_t>(yen);
    std::string digits = std::to_string(m);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: 1234567 gets one before
        // the 2 and one before the 5. The test on i keeps 123456 from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return (negative ? "-" : "") + out + "円";
}

std::string ValueText(const TValue& value, bool withPattern)
{
    if (!withPattern) return " 価値: —";
    std::string s = " 価値: " + YenText(value.Value);
    if (value.Margin) s += " 差益: " + YenText(*value.Margin);
    return s;
}

namespace {

// A price: digits with at most one decimal point, nothing else (no sign, exponent or blank).
std::optional<Real> price(const std::string& text)
{
    if (text.empty()) return std::nullopt;
    int points = 0, digits = 0;
    // This scan is stricter than from_chars, which by itself would also take a minus sign, an
    // exponent, "inf" or "nan".
    for (char c : text) {
        if (c == '.') ++points;
        else if (c >= '0' && c <= '9') ++digits;
        else return std::nullopt;
    }
    // The digit count refuses a lone "."; ".5" and "12." pass.
    if (points > 1 || digits == 0) return std::nullopt;
    Real v = 0.0;
    const auto [at, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || at != text.data() + text.size() || !(v >= 0) || v > MaxPricePerM3) return std::nullopt;
    return v;
}

}  // namespace

std::optional<TPriceList> ParsePriceList(const std::string& text)
{
    std::vector<Real> values;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        // An empty field fails in price, so "1,,3" and a trailing comma are refused; after a
        // trailing comma start equals the text's size, for which substr gives an empty string.
        const std::optional<Real> v = price(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!v) return std::nullopt;
        values.push_back(*v);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (values.size() != 3 && values.size() != 4) return std::nullopt;
    TPriceList p;
    for (std::size_t k = 0; k < 3; ++k) p.PerM3[k] = values[k];
    if (values.size() == 4) p.LogPerM3 = values[3];
    return p;
}

std::string PriceListText(const TPriceList& prices)
{
    auto number = [](Real v) {
        // Fixed notation, the digits that read back as the same number: no exponent, which a
        // price list does not take.
        char buffer[64];
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
        (void)ec;
        return std::string(buffer, end);
    };
    std::string s = number(prices.PerM3[0]) + "," + number(prices.PerM3[1]) + "," + number(prices.PerM3[2]);
    // The fourth number is written for a price of 0 too, so reading the text back keeps "free log"
    // apart from "no log price".
    if (prices.LogPerM3) s += "," + number(*prices.LogPerM3);
    return s;
}

}  // namespace lumbrevia
