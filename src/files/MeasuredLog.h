#pragma once
// The measured log data file (*.dat): free lines, the bow and the length, then two end sections
// of 36 radii measured from the pith every 10 degrees.

#include <chrono>
#include <string>

#include "core/Records.h"

namespace lumbrevia {

struct ReadResult {
    bool ok = true;
    std::string message;  // the message box text when the file is refused
    std::string notice;   // for a file read that ended early: which lines were missing, to be said once
};

// The fixed text for a faulty measured log file, and with the reason on a line of its own.
std::string FaultyLogMessage(const std::string& filePath);
std::string FaultyLogMessage(const std::string& filePath, const std::string& reason);

// The largest measured log file read, in bytes: a log is under a kilobyte, and a larger file is
// refused by its size before it is read.
constexpr long long MaxMeasuredLogBytes = 1024 * 1024;

// How a log that may still be being written is waited for. The measuring device writes its file
// while the program may already read it: a file that changed while it was read, or one that
// ends early (before its numbers, or inside its last number) and changed within the last
// Recent, is read again after Wait, up to Rereads times, until it is whole or has stood still
// for Recent; one that still changes then is refused as being written.
struct LogSettling {
    std::chrono::milliseconds Wait{400};
    int Rereads = 5;
    std::chrono::milliseconds Recent{1000};
};

// The largest magnitude of a radius, a bow height or a bow position in a measured log file, in
// mm: ten times any log a mill saws. Beyond it, or not finite, the file is faulty.
constexpr Real MaxMeasuredLength = 10000.0;

// Reads the file into Log: Zaicho, MagariR, MagariZ (as read), LNum, and the two end sections
// with the pith shifts and radius factors of the correction applied. A faulty file gives
// ok = false with the message and its reason; fields stored before the fault keep their new
// values. A file that ends before its 75 numbers is faulty, and so is one whose last number runs
// up to the end of the file with no blank or line end after it, since it may have been cut
// there (blank lines after the numbers are fine). A file larger than MaxMeasuredLogBytes is
// faulty without being read; one that is still being written is waited for (LogSettling). A
// file that is not a regular file or cannot be read throws FileError.
ReadResult ReadMeasuredLog(const std::string& filePath, const ShapeCorrection& correction, TLog& log,
                           const LogSettling& settling = {});

// The same for the file's text, read from filePath.
ReadResult ReadMeasuredLogText(const std::string& text, const std::string& filePath, const ShapeCorrection& correction,
                               TLog& log);

}  // namespace lumbrevia
