#pragma once
// Reading of the run-time text files by numbers: numbers are separated by blanks, tabs and line
// ends; the rest of a line can be skipped, a line ending in CR LF, LF or a lone CR; a token that
// is not a number is an input error, and so is one that holds any other control character (a
// NUL, say: a byte no number holds, which must not split one number into two), and a number too
// large for a 64-bit real (one too small reads as zero). A number missing at the very end of the
// file reads as 0, or, for a file that must hold all its numbers, is an input error.
// The settings, pattern and measured log files are all read this way.

#include <cstddef>
#include <stdexcept>
#include <string>

namespace lumbrevia {

// A token that is not a number where one is expected; what() is the reason in the user's
// language, with the line it stands on.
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
    // A file larger than limit bytes is refused (FileError) before it is read.
    static NumberReader FromFile(const std::string& path, MissingAtEnd missing = MissingAtEnd::ReadsZero,
                                 long long limit = -1);

    int ReadInteger();
    double ReadReal();
    void SkipLine();           // the rest of the current line, line end included
    void SkipLines(int count);
    bool AtEnd() const { return pos_ >= text_.size(); }

    // The line the reader stands on, from 1.
    int Line() const { return line_; }
    // The line of the first number that was missing at the end and read as 0; 0 when none was.
    int FirstMissingLine() const { return firstMissingLine_; }
    // Whether the last number read ran up to the end of the text, with no blank or line end
    // after it: a file cut there may have lost the rest of that number.
    bool LastNumberAtEnd() const { return lastAtEnd_; }

private:
    std::string nextToken();
    void missingAtEnd();
    void passLineEnd();

    std::string text_;
    std::size_t pos_ = 0;
    MissingAtEnd missing_;
    int line_ = 1;
    int tokenLine_ = 1;
    int firstMissingLine_ = 0;
    bool lastAtEnd_ = false;
};

}  // namespace lumbrevia
