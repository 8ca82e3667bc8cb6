#pragma once
// Reading of the run-time text files by numbers: numbers are separated by blanks, tabs, line
// ends and every other control character; the rest of a line can be skipped, a line ending in
// CR LF, LF or a lone CR; a token that is not a number is an input error, and so is a number
// too large for a 64-bit real (one too small reads as zero). A number missing at the very end
// of the file reads as 0, or, for a file that must hold all its numbers, is an input error.
// The settings, pattern and measured log files are all read this way.

#include <cstddef>
#include <stdexcept>
#include <string>

namespace lumbrevia {

// A token that is not a number where one is expected.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a number missing at the very end of the file reads as.
enum class MissingAtEnd { ReadsZero, IsFaulty };

class NumberReader {
public:
    explicit NumberReader(std::string text, MissingAtEnd missing = MissingAtEnd::ReadsZero);

    // The whole file; throws FileError (a std::runtime_error) when it is not a regular file or
    // cannot be read.
    static NumberReader FromFile(const std::string& path, MissingAtEnd missing = MissingAtEnd::ReadsZero);

    int ReadInteger();
    double ReadReal();
    void SkipLine();           // the rest of the current line, line end included
    void SkipLines(int count);
    bool AtEnd() const { return pos_ >= text_.size(); }

private:
    std::string nextToken();

    std::string text_;
    std::size_t pos_ = 0;
    MissingAtEnd missing_;
};

}  // namespace lumbrevia
