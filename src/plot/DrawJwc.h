#pragma once
// The JWC drawing file: primitives recorded while a drawing is open, written as one file when it
// closes. Coordinates arrive in JWC units (paper millimetres from the lower-left corner of the
// sheet, 518 units along its long side, y upwards). Line styles, colours and paper sizes arrive
// as the ordinals of TLineStyle, TJwColor and TPaperSize; the file stores only the numbers.
//
// One recording exists at a time on each thread; drawings on different threads record apart.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace lumbrevia {

// A layer outside 0..15 lets the writer choose the layer from the kind of record.
constexpr int JwcAutoLayer = 16;

// The file could not be created, written or put in place. The file that stood at the path
// before, if any, is left as it was.
class JwcWriteError : public std::runtime_error {
public:
    JwcWriteError(const std::string& path, const std::string& reason);
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

void JwcBegin();
void JwcAddLine(int style, int colour, int layer, float x0, float y0, float x1, float y1);
void JwcAddCircle(int style, int colour, int layer, float cx, float cy, float rx, float ry);
// text in UTF-8; height in paper millimetres.
void JwcAddText(const std::string& text, int layer, float height, float x0, float y0, float x1, float y1);
void JwcAddPoint(int colour, int layer, float x, float y);

// Writes the recording to path (creating or replacing the file) and releases the records.
// memo is taken as code page 932 bytes. Throws JwcWriteError; the records then stay.
void JwcWriteFile(const std::string& path, const std::string& memo, int paper);

// Drops the records without writing them.
void JwcDiscard();

// Writes data to path whole or not at all: a failed write throws JwcWriteError and leaves the
// file that stood at the path, if any, as it was.
void WriteDrawingFile(const std::string& path, const std::string& data);

// The bytes JwcWriteFile would write for the records collected so far.
std::string JwcFileImage(const std::string& memo, int paper);

struct JwcCounts {
    int Lines = 0;
    int Circles = 0;
    int Texts = 0;
    int Points = 0;
    std::uint16_t TextOffset = 0;
    std::int32_t TextPoolSize = 0;
};
JwcCounts JwcCurrentCounts();

// The size class 1..10 of a text of this height (paper mm): a quarter-octave scale from 2.1 mm
// (class 1) to 10 mm (class 10).
int JwcTextSizeClass(float height);

enum class JwcKind { Line, Circle, Text, Point };
// The layer a record lands in. For texts, colourOrClass is the size class.
int JwcLayerFor(JwcKind kind, int layer, int colourOrClass);

}  // namespace lumbrevia
