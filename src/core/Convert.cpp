/*
 * Parses a whole text as one real or integer, both through the same trimming step, and throws with
 * the original text quoted when anything is left over.
 */
#include "core/Convert.h"

#include <charconv>
#include <stdexcept>

namespace lumbrevia {

namespace {

// The text without surrounding blanks and without a leading plus sign.
std::string numberText(const std::string& text)
{
    const std::size_t b = text.find_first_not_of(" \t");
    const std::size_t e = text.find_last_not_of(" \t");
    std::string s = b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
    // std::from_chars accepts a minus sign but no plus, so a single plus is dropped here; "+ 5"
    // still fails on the inner blank.
    if (!s.empty() && s[0] == '+') s.erase(0, 1);
    return s;
}

}  // namespace

Real TextToReal(const std::string& text)
{
    const std::string s = numberText(text);
    double v = 0.0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // "12mm" parses as 12 but stops before the end and is refused; v - v is 0 only for finite
    // values, which rejects "inf" and "nan".
    if (ec != std::errc() || end != s.data() + s.size() || s.empty() || !(v - v == 0))
        throw std::invalid_argument("'" + text + "' は有効な浮動小数点数ではありません");
    return v;
}

int TextToInteger(const std::string& text)
{
    const std::string s = numberText(text);
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        throw std::invalid_argument("'" + text + "' は有効な整数値ではありません");
    return v;
}

}  // namespace lumbrevia
