/*
 * Collects the lines, circles, texts and points of one drawing in a per-thread Recording and turns
 * them into the bytes of a JWC file. The JwcAdd calls narrow their arguments to the stored field
 * sizes and choose the layer as they append, so building the image later only copies fields out.
 * JwcFileImage writes fixed-size headers and settings, then the lines, circles, text records, text
 * bytes and points, then the layer names. JwcWriteFile stores that image and empties the recording
 * only after the write succeeded. JwcBegin must come first for a new drawing, or its records join
 * those still held.
 */
#include "plot/DrawJwc.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/Arith.h"
#include "core/Cp932.h"
#include "core/Format.h"
#include "core/Platform.h"

namespace lumbrevia {

namespace {

struct LineRecord {
    float x0, y0, x1, y1;
    std::uint8_t style, colour, layer;
};

struct CircleRecord {
    float cx, cy, rx;
    std::int16_t flatness;
    std::uint8_t style, colour, layer;
};

struct TextRecord {
    float x0, y0, x1, y1;
    // Start of this text in the block of text bytes that follows the text records; it wraps at
    // 65536.
    std::uint16_t offset;
    std::uint8_t sizeClass, layer;
    std::string bytes;  // code page 932, at most 255 bytes
};

struct PointRecord {
    float x, y;
    std::uint8_t layer, colour;
};

struct Recording {
    std::vector<LineRecord> lines;
    std::vector<CircleRecord> circles;
    std::vector<TextRecord> texts;
    std::vector<PointRecord> points;
    // textOffset is where the next text will start and wraps at 16 bits; textPoolSize counts the
    // same bytes in 32 bits for the header. Both include the NUL after each text.
    std::uint16_t textOffset = 0;
    std::int32_t textPoolSize = 0;
};

Recording& recording()
{
    thread_local Recording r;
    return r;
}

// Builds the image low byte first whatever the host's byte order, because values are split by
// shifts: u16(0x1234) appends 34 12.
class Bytes {
public:
    void u8(unsigned v) { s_.push_back(static_cast<char>(v & 0xFF)); }
    void u16(unsigned v)
    {
        u8(v);
        u8(v >> 8);
    }
    void u32(std::uint32_t v)
    {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    // Copies the float's bit pattern; a cast would convert the value to an integer instead.
    void f32(float f)
    {
        std::uint32_t v;
        std::memcpy(&v, &f, sizeof v);
        u32(v);
    }
    void fill(std::size_t n, unsigned v) { s_.append(n, static_cast<char>(v)); }
    void text(const std::string& t) { s_ += t; }
    std::string& str() { return s_; }

private:
    std::string s_;
};

// A text header record: the text, one NUL, spaces, and a bare line feed as its 200th byte.
std::string headerRecord(const std::string& text)
{
    // The cut at 198 leaves room for the NUL, so the resize to 199 only ever pads.
    std::string r = text.substr(0, 198);
    r.push_back('\0');
    r.resize(199, ' ');
    r.push_back('\n');
    return r;
}

std::uint8_t layerByte(int layer) { return static_cast<std::uint8_t>(layer); }

}  // namespace

JwcWriteError::JwcWriteError(const std::string& path, const std::string& reason)
    : std::runtime_error("図面ファイル \"" + path + "\" を書き込めません (" + reason + ")."), path_(path)
{
}

// Four classes per doubling of the height: 2.1 mm gives 1, 3.5 mm gives 3.95 and so 4, 4.2 mm
// gives 5. The clamp to 10 mm gives 10.006 and so keeps the result at 10 or below.
int JwcTextSizeClass(float height)
{
    double h = height;
    if (!(h >= 2.1)) h = 2.1;  // a NaN height takes the smallest class too
    if (h > 10) h = 10;
    return static_cast<int>(Round(4 * std::log2(h / 2.1) + 1));
}

// An explicit layer wins. Otherwise lines go to 0..3, and colours 1 to 4 put circles on 4..7 and
// points on 8..11, higher colours sharing the last layer of their kind. Text classes 1-2, 3-5, 6-8
// and 9-10 divide by 3 into 12, 13, 14 and 15. The layer names in JwcFileImage follow this split,
// so change the two together.
int JwcLayerFor(JwcKind kind, int layer, int colourOrClass)
{
    if (layer >= 0 && layer <= 15) return layer;
    const int c = colourOrClass;
    switch (kind) {
    case JwcKind::Line:
        return c >= 1 && c <= 4 ? c - 1 : 3;
    case JwcKind::Circle:
        return c + 3 > 7 ? 7 : c + 3 < 0 ? 0 : c + 3;
    case JwcKind::Point:
        return c + 7 > 11 ? 11 : c + 7 < 0 ? 0 : c + 7;
    case JwcKind::Text:
        return c / 3 + 12;
    }
    return 0;
}

// Assigning a fresh Recording also zeroes the two text counters, which must restart together with
// the lists.
void JwcBegin() { recording() = Recording{}; }

void JwcDiscard() { recording() = Recording{}; }

// The add functions do not ask whether a drawing is open; TXYImage calls them only while its
// JwcRecording flag is set.
void JwcAddLine(int style, int colour, int layer, float x0, float y0, float x1, float y1)
{
    recording().lines.push_back({x0, y0, x1, y1, static_cast<std::uint8_t>(style), static_cast<std::uint8_t>(colour),
                                 layerByte(JwcLayerFor(JwcKind::Line, layer, colour))});
}

void JwcAddCircle(int style, int colour, int layer, float cx, float cy, float rx, float ry)
{
    // Only the low 16 bits of the rounded ratio are kept; a degenerate circle with rx = 0 has
    // no ratio and stores 0.
    const double ratio = static_cast<double>(ry) / static_cast<double>(rx) * 10000;
    std::int16_t flatness = 0;
    if (std::isfinite(ratio)) {
        // Height over width in ten-thousandths: a true circle stores 10000, an ellipse half as
        // tall as wide 5000.
        flatness = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(Round(ratio)) & 0xFFFF));
    }
    recording().circles.push_back({cx, cy, rx, flatness, static_cast<std::uint8_t>(style),
                                   static_cast<std::uint8_t>(colour), layerByte(JwcLayerFor(JwcKind::Circle, layer, colour))});
}

void JwcAddText(const std::string& text, int layer, float height, float x0, float y0, float x1, float y1)
{
    Recording& r = recording();
    std::string bytes = ToCp932(text);
    // The limit applies to the converted bytes, not to characters: 127 full-width characters take
    // 254.
    if (bytes.size() > 255) bytes.resize(255);
    const int sizeClass = JwcTextSizeClass(height);
    TextRecord t{x0, y0, x1, y1, r.textOffset, static_cast<std::uint8_t>(sizeClass),
                 layerByte(JwcLayerFor(JwcKind::Text, layer, sizeClass)), bytes};
    r.texts.push_back(std::move(t));
    // The record holds its own copy, so bytes still has its length after the move above. Texts of
    // 3 and 5 bytes get offsets 0 and 4 and leave a pool size of 10.
    const auto step = static_cast<std::uint32_t>(bytes.size() + 1);
    r.textOffset = static_cast<std::uint16_t>(r.textOffset + step);
    r.textPoolSize = static_cast<std::int32_t>(static_cast<std::uint32_t>(r.textPoolSize) + step);
}

void JwcAddPoint(int colour, int layer, float x, float y)
{
    recording().points.push_back(
        {x, y, layerByte(JwcLayerFor(JwcKind::Point, layer, colour)), static_cast<std::uint8_t>(colour)});
}

JwcCounts JwcCurrentCounts()
{
    const Recording& r = recording();
    return {static_cast<int>(r.lines.size()), static_cast<int>(r.circles.size()), static_cast<int>(r.texts.size()),
            static_cast<int>(r.points.size()), r.textOffset, r.textPoolSize};
}

std::string JwcFileImage(const std::string& memo, int paper)
{
    const Recording& r = recording();
    Bytes out;

    // Header 1: signature, memo, paper.
    {
        std::string h = "jw_cad(c)data.......a.f.m...............";
        // The memo field is exactly 32 bytes. An odd length first gets a plain space so that the
        // two-byte full-width spaces fill it evenly: 5 bytes become 6, then 13 pairs make 32.
        std::string m = memo.substr(0, 32);
        if (m.size() % 2 == 1) m.push_back(' ');
        while (m.size() < 32) m += "\x81\x40";
        h += m;
        // One digit keeps the field's width, and with it the 200 bytes of this record, the length
        // of the other headers.
        h += "\x81\x40" "A" + std::to_string(paper % 10) + " (1/  1)";
        h.append(20, '\0');
        h.append(95, ' ');
        h.push_back('\n');
        out.text(h);
    }
    // Header 2: the counts and the drawing's fixed settings.
    {
        std::string t = std::to_string(r.lines.size()) + "," + std::to_string(r.circles.size()) + "," +
                        std::to_string(r.texts.size()) + "," + std::to_string(r.points.size()) + ",0,3,2,1,2,1,0," +
                        std::to_string(paper) + ",1,5,5,5,3,5,120,0,1,1,2,2,3,5,5,0,0,0";
        out.text(headerRecord(t));
    }
    out.text(headerRecord("5.000000e-001"));
    // At least four hexadecimal digits: a pool of 300 bytes is written as 012C.
    out.text(headerRecord("0000:0000,0000:" + Format("%04X", static_cast<unsigned>(r.textPoolSize))));

    out.fill(909, 0x00);
    static const std::int16_t tables[4][11] = {
        {0, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3},
        {0, 21, 25, 30, 35, 42, 50, 59, 71, 84, 100},
        {0, 21, 25, 30, 35, 42, 50, 59, 71, 84, 100},
        {0, 0, 0, 0, 2, 2, 2, 2, 4, 4, 4},
    };
    for (const auto& table : tables) {
        for (std::int16_t v : table) out.u16(static_cast<std::uint16_t>(v));
    }
    for (int i = 0; i < 16; ++i) out.f32(1.0f);
    out.fill(16, 0x01);
    out.fill(256, 0x01);
    out.fill(16, 0x01);
    out.fill(256, 0x01);
    for (unsigned k = 0; k < 16; ++k) out.u8(k * 16);

    // Each line takes 22 bytes, each circle below 32, each text record 24 and each point 12, the
    // trailing zeros included.
    for (const LineRecord& l : r.lines) {
        out.f32(l.x0);
        out.f32(l.y0);
        out.f32(l.x1);
        out.f32(l.y1);
        out.u8(l.style);
        out.u8(l.colour);
        out.u8(l.layer);
        out.fill(3, 0);
    }
    for (const CircleRecord& c : r.circles) {
        out.f32(c.cx);
        out.f32(c.cy);
        out.f32(c.rx);
        out.u16(static_cast<std::uint16_t>(c.flatness));
        out.fill(12, 0);
        out.u8(c.style);
        out.u8(c.colour);
        out.u8(c.layer);
        out.fill(3, 0);
    }
    for (const TextRecord& t : r.texts) {
        out.f32(t.x0);
        out.f32(t.y0);
        out.f32(t.x1);
        out.f32(t.y1);
        out.u16(t.offset);
        out.u16(0);
        out.u8(t.sizeClass);
        out.u8(t.layer);
        out.u16(0);
    }
    // The text bytes must follow in the order of the records and with one NUL each, since the
    // stored offsets were counted that way.
    for (const TextRecord& t : r.texts) {
        out.text(t.bytes);
        out.u8(0);
    }
    for (const PointRecord& p : r.points) {
        out.f32(p.x);
        out.f32(p.y);
        // Points store the layer before the colour, the reverse of lines and circles.
        out.u8(p.layer);
        out.u8(p.colour);
        out.u16(0);
    }

    // Layer names of group 0, then the fifteen unused groups.
    static const char* const layerNames[16] = {" 線 P-1 ", " 線 P-2 ", " 線 P-3 ", " 線 4-6 ", " 円 P-1 ", " 円 P-2 ",
                                               " 円 P-3 ", " 円 4-6 ", " 点 P-1 ", " 点 P-2 ", " 点 P-3 ", " 点 4-6 ",
                                               " 文 1-2 ", " 文 3-5 ", " 文 6-8 ", " 文 9-10"};
    for (const char* name : layerNames) {
        std::string n = ToCp932(name);
        // Each name fills exactly 8 bytes in code page 932, so 16 names make the 128 bytes that
        // every further group takes below.
        n.resize(8, ' ');
        out.text(n);
    }
    out.fill(15 * 128, 0x00);
    {
        std::string g = ToCp932("グラフ");
        g.resize(16, '\0');
        out.text(g);
    }
    out.fill(15 * 16, 0x00);
    // str() returns a reference, so without the move the whole image would be copied.
    return std::move(out.str());
}

// Written beside its target and put in place only when complete, so a failed write never
// leaves half a drawing where the last good one stood.
void WriteDrawingFile(const std::string& path, const std::string& data)
{
    try {
        WriteFileReplacing(path, data);
    } catch (const FileError& e) {
        throw JwcWriteError(path, e.reason());
    }
}

void JwcWriteFile(const std::string& path, const std::string& memo, int paper)
{
    // The image is complete before the file is touched, and a throw here skips the discard, so the
    // caller can try again with another path.
    WriteDrawingFile(path, JwcFileImage(memo, paper));
    JwcDiscard();
}

}  // namespace lumbrevia
