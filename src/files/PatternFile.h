#pragma once
// The pattern file Lumbrevia.ptn: the three lumber sizes and the table of default sawing
// patterns.

#include <string>
#include <vector>

#include "core/Records.h"
#include "files/MeasuredLog.h"

namespace lumbrevia {

inline constexpr const char* PatternFileName = "Lumbrevia.ptn";

// The fixed texts. They name the file Lumbrevia.ptn as such and any other file by its path;
// the reason, when given, follows on a line of its own with the file's path.
std::string MissingPatternFileMessage(const std::string& path = PatternFileName, const std::string& reason = {});
std::string FaultyPatternFileMessage(const std::string& path = PatternFileName, const std::string& reason = {});

// The largest pattern file read, in bytes (256 patterns of 20 members take some 200 KiB); a
// larger one is faulty without being read.
constexpr long long MaxPatternFileBytes = 16 * 1024 * 1024;

// The largest magnitude of a size or a position (mm) or a pith direction (degrees) in the file:
// ten metres lies far outside any log, and beyond it the drawing's coordinates would leave the
// range of its numbers. A number beyond it makes the file faulty.
constexpr Real MaxPatternNumber = 10000.0;

// Reads the pattern file at path into zaishu and patterns and derives the composite kinds. A
// missing or faulty file (a folder of that name, or a file that cannot be read, is faulty) gives
// ok = false with the fixed message and the reason, and leaves both records as they were: there
// is no partial load. A file that ends before a number, or inside its last one, loads with the
// missing numbers as 0, and notice says where.
ReadResult ReadPatterns(const std::string& path, TZaishu& zaishu, TPatterns& patterns);

// What the writer puts into the lines the reader skips: 12 lines before the lumber sizes, 14
// after them (shorter lists are padded with empty lines, longer ones cut), and per pattern an
// optional note after the first member. Texts are UTF-8; the file is written in code page 932
// with CR LF line ends.
struct PatternFileText {
    std::vector<std::string> Head;
    std::vector<std::string> Middle;
    std::vector<std::string> Notes;  // indexed by pattern number; missing or empty = none
};

// The text of a pattern file holding the lumber kinds 0..2 of zaishu and the patterns
// 0..Num−1: one line per lumber kind, per pattern header and per member. Every number is written
// so that the reader gets back the same value: ReadPatterns of this text gives the same sizes,
// conditions and positions, and the same pith directions wherever some number of degrees
// converts to them (every direction the reader itself made does). A pattern file ends after its last member: no empty
// line follows, since the reader would take one for another pattern.
std::string PatternFileContent(const TZaishu& zaishu, const TPatterns& patterns, const PatternFileText& text = {});

// PatternFileContent written to path through WriteFileReplacing; false when the file cannot be
// written.
bool WritePatterns(const std::string& path, const TZaishu& zaishu, const TPatterns& patterns,
                   const PatternFileText& text = {});

// The shortest decimal that reads back as v.
std::string ExactNumber(double v);

// Entries −1..−5: composite members made of the three read kinds lying next to each other
// along b, 2.5 mm apart.
void DeriveComposites(TZaishu& zaishu);

}  // namespace lumbrevia
