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

// Reads the file into Log: Zaicho, MagariR, MagariZ (as read), LNum, and the two end sections
// with the pith shifts and radius factors of the correction applied. A faulty file gives
// ok = false with the message; fields stored before the fault keep their new values. A file
// that cannot be opened throws std::runtime_error.
ReadResult ReadMeasuredLog(const std::string& filePath, const ShapeCorrection& correction, TLog& log);

}  // namespace lumbrevia
