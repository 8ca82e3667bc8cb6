#include "files/NumberReader.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <fstream>
#include <sstream>

namespace lumbrevia {

NumberReader::NumberReader(std::string text) : text_(std::move(text)) {}

NumberReader NumberReader::FromFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("ファイル '" + path + "' を開けません.");
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) throw std::runtime_error("ファイル '" + path + "' を読めません.");
    return NumberReader(content.str());
}

std::string NumberReader::nextToken()
{
    // Every control character and the blank separate numbers, line ends included.
    while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) <= ' ') ++pos_;
    std::size_t start = pos_;
    while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) > ' ') ++pos_;
    return text_.substr(start, pos_ - start);
}

namespace {

bool isDigits(const std::string& s, std::size_t from, std::size_t to)
{
    if (from >= to) return false;
    for (std::size_t i = from; i < to; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// [+-]digits[.digits][(e|E)[+-]digits], with digits on at least one side of the point.
bool isDecimal(const std::string& s)
{
    std::size_t i = 0, n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t intStart = i;
    while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    bool intDigits = i > intStart;
    bool fracDigits = false;
    if (i < n && s[i] == '.') {
        ++i;
        std::size_t fracStart = i;
        while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        fracDigits = i > fracStart;
    }
    if (!intDigits && !fracDigits) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        if (!isDigits(s, i, n)) return false;
        i = n;
    }
    return i == n;
}

[[noreturn]] void malformed(const std::string& token)
{
    throw InputError("数値として読めない値 '" + token + "'");
}

}  // namespace

int NumberReader::ReadInteger()
{
    std::string token = nextToken();
    if (token.empty()) return 0;
    std::size_t start = (token[0] == '+' || token[0] == '-') ? 1 : 0;
    if (!isDigits(token, start, token.size())) malformed(token);
    long long value = 0;
    const char* first = token.data() + (token[0] == '+' ? 1 : 0);
    auto [end, ec] = std::from_chars(first, token.data() + token.size(), value);
    if (ec != std::errc() || end != token.data() + token.size() || value < INT_MIN || value > INT_MAX)
        malformed(token);
    return static_cast<int>(value);
}

double NumberReader::ReadReal()
{
    std::string token = nextToken();
    if (token.empty()) return 0.0;
    if (!isDecimal(token)) malformed(token);
    std::string digits = token[0] == '+' ? token.substr(1) : token;
    // A leading or trailing point ("5.", ".5") is a number; from_chars wants digits around it.
    if (!digits.empty() && digits.back() == '.') digits += '0';
    double value = 0.0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) malformed(token);
    return value;
}

void NumberReader::SkipLine()
{
    while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
    if (pos_ < text_.size()) ++pos_;
}

void NumberReader::SkipLines(int count)
{
    for (int i = 0; i < count; ++i) SkipLine();
}

}  // namespace lumbrevia
