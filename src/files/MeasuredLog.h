#pragma once
// The measured log data file (*.dat): free lines, the bow and the length, then two end sections
// of 36 radii measured from the pith every 10 degrees.

#include <string>

#include "core/Records.h"

namespace lumbrevia {

struct ReadResult {
    bool ok = true;
    std::string message;  // the message box text when the file is refused
};

// The fixed text for a faulty measured log file.
std::string FaultyLogMessage(const std::string& filePath);

// The largest magnitude of a radius, a bow height or a bow position in a measured log file, in
// mm: ten times any log a mill saws. Beyond it, or not finite, the file is faulty.
constexpr Real MaxMeasuredLength = 10000.0;

// Reads the file into Log: Zaicho, MagariR, MagariZ (as read), LNum, and the two end sections
// with the pith shifts and radius factors of the correction applied. A faulty file gives
// ok = false with the message; fields stored before the fault keep their new values. A file
// that ends before its 75 numbers is faulty (blank lines after them, or no line end after the
// last, are not). A file that is not a regular file or cannot be read throws FileError.
ReadResult ReadMeasuredLog(const std::string& filePath, const ShapeCorrection& correction, TLog& log);

// The same for the file's text, read from filePath.
ReadResult ReadMeasuredLogText(const std::string& text, const std::string& filePath, const ShapeCorrection& correction,
                               TLog& log);

}  // namespace lumbrevia
