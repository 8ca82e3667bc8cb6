#pragma once
// Reading of the run-time text files by numbers: numbers are separated by blanks, tabs or line
// ends; the rest of a line can be skipped; a number missing at the very end of the file reads
// as 0; a token that is not a number is an input error. The settings, pattern and measured log
// files are all read this way.

#include <cstddef>
#include <stdexcept>
#include <string>

namespace lumbrevia {

// A token that is not a number where one is expected.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class NumberReader {
public:
    explicit NumberReader(std::string text);

    // The whole file; throws std::runtime_error when it cannot be opened or read.
    static NumberReader FromFile(const std::string& path);

    int ReadInteger();
    double ReadReal();
    void SkipLine();           // the rest of the current line, line end included
    void SkipLines(int count);
    bool AtEnd() const { return pos_ >= text_.size(); }

private:
    std::string nextToken();

    std::string text_;
    std::size_t pos_ = 0;
};

}  // namespace lumbrevia
