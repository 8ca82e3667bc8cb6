/*
 * Turns a text into numbers one at a time, refusing malformed ones with an InputError that names
 * the line. ReadInteger and ReadReal take the next token wherever it stands, crossing line ends,
 * while SkipLine drops whatever is left of the current line. Both kinds of call move the same pos_
 * and line_, so callers must mix them in the order the file is laid out. When the numbers run out,
 * missing_ decides between an error and a zero with the first such line remembered.
 */
#include "files/NumberReader.h"

#include <cctype>
#include <charconv>
#include <climits>

#include "core/Platform.h"

namespace lumbrevia {

NumberReader::NumberReader(std::string text, MissingAtEnd missing) : text_(std::move(text)), missing_(missing) {}

NumberReader NumberReader::FromFile(const std::string& path, MissingAtEnd missing, long long limit)
{
    return NumberReader(ReadWholeFile(path, limit), missing);
}

namespace {

// A comma does not separate, so 1,2 is one token and is refused as a number.
bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

// Expects pos_ on a CR or LF within the text, which both callers check.
void NumberReader::passLineEnd()
{
    // CR LF is one line end, and so are a lone LF and a lone CR.
    if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
    ++line_;
}

std::string NumberReader::nextToken()
{
    while (pos_ < text_.size() && isSeparator(text_[pos_])) {
        if (text_[pos_] == '\r' || text_[pos_] == '\n') passLineEnd();
        else ++pos_;
    }
    // Set after the blanks are passed, so messages name the token's own line, not the one where
    // the previous token ended.
    tokenLine_ = line_;
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !isSeparator(text_[pos_])) ++pos_;
    // True if the token runs into the end of the text, where it may have been cut; a following
    // blank or line end makes it false.
    lastAtEnd_ = pos_ > start && pos_ >= text_.size();
    return text_.substr(start, pos_ - start);
}

namespace {

bool isDigits(const std::string& s, std::size_t from, std::size_t to)
{
    // An empty range is refused, which is what rejects a lone sign in an integer and an exponent
    // without digits such as 1e.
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

// The token as a message may show it: control characters by their code, and no longer than a
// number could be.
std::string shown(const std::string& token)
{
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < token.size() && i < 40; ++i) {
        const unsigned char c = static_cast<unsigned char>(token[i]);
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (token.size() > 40) out += "...";
    return out;
}

[[noreturn]] void malformed(const std::string& token, int line)
{
    const std::string where = std::to_string(line) + " 行目: ";
    for (const char ch : token) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) throw InputError(where + "数値の中に制御文字があります '" + shown(token) + "'");
    }
    throw InputError(where + "数値として読めない値 '" + shown(token) + "'");
}

// Whether a decimal number that a 64-bit real cannot hold lies below the smallest one rather
// than above the largest: the power of ten of its first non-zero digit, with the exponent.
bool belowSmallest(const std::string& s)
{
    std::size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    bool seenPoint = false, found = false;
    long long digitsBeforePoint = 0, zerosAfterPoint = 0;
    for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
        if (s[i] == '.') {
            seenPoint = true;
        } else if (!found && s[i] == '0') {
            if (seenPoint) ++zerosAfterPoint;
        } else {
            found = true;
            if (!seenPoint) ++digitsBeforePoint;
        }
    }
    if (!found) return true;  // all zeros never overflow
    // The power of ten of the first non-zero digit: 123 gives 2 and 0.001 gives -3. So 0.001e-400
    // comes to -403, below the smallest, and 123e400 to 402, above the largest.
    const long long place = digitsBeforePoint > 0 ? digitsBeforePoint - 1 : -(zerosAfterPoint + 1);
    long long exponent = 0;
    if (i < s.size()) {
        ++i;
        const bool negative = i < s.size() && s[i] == '-';
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        for (; i < s.size(); ++i) {
            // Further digits are ignored once the value reaches 1000000000, so a very long
            // exponent cannot overflow the long long.
            if (exponent < 1000000000) exponent = exponent * 10 + (s[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    return place + exponent < 0;
}

}  // namespace

void NumberReader::missingAtEnd()
{
    if (missing_ == MissingAtEnd::IsFaulty)
        throw InputError(std::to_string(line_) + " 行目: ファイルが途中で終わっています (数値が足りません)");
    // Zero means none missing yet; later misses keep the first line.
    if (firstMissingLine_ == 0) firstMissingLine_ = line_;
}

int NumberReader::ReadInteger()
{
    std::string token = nextToken();
    if (token.empty()) {
        missingAtEnd();
        return 0;
    }
    std::size_t start = (token[0] == '+' || token[0] == '-') ? 1 : 0;
    if (!isDigits(token, start, token.size())) malformed(token, tokenLine_);
    long long value = 0;
    // from_chars takes a minus but no plus, so a plus is stepped over.
    const char* first = token.data() + (token[0] == '+' ? 1 : 0);
    auto [end, ec] = std::from_chars(first, token.data() + token.size(), value);
    // A value that fits long long but not int is refused as well, such as 2147483648.
    if (ec != std::errc() || end != token.data() + token.size() || value < INT_MIN || value > INT_MAX)
        malformed(token, tokenLine_);
    return static_cast<int>(value);
}

double NumberReader::ReadReal()
{
    std::string token = nextToken();
    if (token.empty()) {
        missingAtEnd();
        return 0.0;
    }
    // Checked first because from_chars would also accept inf and nan.
    if (!isDecimal(token)) malformed(token, tokenLine_);
    std::string digits = token[0] == '+' ? token.substr(1) : token;
    // A leading or trailing point ("5.", ".5") is a number; from_chars wants digits around it.
    if (!digits.empty() && digits.back() == '.') digits += '0';
    double value = 0.0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars reports too large and too small with the same code and leaves value unchanged.
    // 1e-400 becomes 0 and -1e-400 becomes -0, while 1e400 goes on to the error below.
    if (ec == std::errc::result_out_of_range && end == digits.data() + digits.size() && belowSmallest(digits))
        return digits[0] == '-' ? -0.0 : 0.0;
    if (ec == std::errc::result_out_of_range)
        throw InputError(std::to_string(tokenLine_) + " 行目: 数値が大きすぎます '" + shown(token) + "'");
    if (ec != std::errc() || end != digits.data() + digits.size()) malformed(token, tokenLine_);
    return value;
}

void NumberReader::SkipLine()
{
    while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
    // The end of the text is no line end, so line_ stays and further skips do nothing.
    if (pos_ >= text_.size()) return;
    passLineEnd();
}

void NumberReader::SkipLines(int count)
{
    for (int i = 0; i < count; ++i) SkipLine();
}

}  // namespace lumbrevia
