/*
 * Loads a whole drawing file into one byte string and decodes it by offset, low byte first. Parse
 * takes the four record counts from the second header record, then carries one running offset
 * through lines, circles, texts, text pool and points, so each section starts where the one before
 * ended. A record that runs past the end of the file makes the byte access throw instead of giving
 * a made-up value.
 */
#pragma once
// Reads a JWC drawing file back into its records, for tests. Offsets follow the file layout:
// four 200-byte header records, the constant blocks up to offset 2421, then the line, circle,
// text and point records with the text pool between texts and points.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace jwctest {

constexpr std::size_t RecordsStart = 2421;
constexpr std::size_t LineSize = 22, CircleSize = 32, TextSize = 24, PointSize = 12;
constexpr std::size_t NamesSize = 2048 + 256;

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The cast to unsigned char keeps bytes from 0x80 up positive where char is signed. The wider
// readers build on this one: bytes 34 12 (hex) give 0x1234 in U16.
inline unsigned U8(const std::string& b, std::size_t at) { return static_cast<unsigned char>(b.at(at)); }
inline unsigned U16(const std::string& b, std::size_t at) { return U8(b, at) | U8(b, at + 1) << 8; }
inline std::int16_t S16(const std::string& b, std::size_t at) { return static_cast<std::int16_t>(U16(b, at)); }
inline std::uint32_t U32(const std::string& b, std::size_t at)
{
    return U16(b, at) | static_cast<std::uint32_t>(U16(b, at + 2)) << 16;
}
inline float F32(const std::string& b, std::size_t at)
{
    const std::uint32_t v = U32(b, at);
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

struct Line {
    float x0, y0, x1, y1;
    unsigned style, colour, layer;
};
struct Circle {
    float cx, cy, rx;
    std::int16_t flatness;
    unsigned style, colour, layer;
};
struct Text {
    float x0, y0, x1, y1;
    unsigned offset, sizeClass, layer;
    std::string bytes;  // code page 932, from the pool
};
struct Point {
    float x, y;
    unsigned layer, colour;
};

struct File {
    std::string bytes;
    std::vector<std::string> header2;  // the comma-separated fields
    std::vector<Line> lines;
    std::vector<Circle> circles;
    std::vector<Text> texts;
    std::vector<Point> points;
    std::size_t poolStart = 0, pointsStart = 0, namesStart = 0;
};

// The record counts as text up to its first NUL, or whole if it has none. An empty field between
// two commas is kept, but one after a last comma is not.
inline std::vector<std::string> Fields(const std::string& record)
{
    std::vector<std::string> out;
    std::string text = record.substr(0, record.find('\0'));
    std::stringstream ss(text);
    std::string f;
    while (std::getline(ss, f, ',')) out.push_back(f);
    return out;
}

inline File Parse(const std::string& bytes)
{
    File f;
    f.bytes = bytes;
    f.header2 = Fields(bytes.substr(200, 200));
    const std::size_t nl = std::stoul(f.header2.at(0)), nc = std::stoul(f.header2.at(1)),
                      nt = std::stoul(f.header2.at(2)), np = std::stoul(f.header2.at(3));
    std::size_t at = RecordsStart;
    for (std::size_t i = 0; i < nl; ++i, at += LineSize) {
        f.lines.push_back({F32(bytes, at), F32(bytes, at + 4), F32(bytes, at + 8), F32(bytes, at + 12),
                           U8(bytes, at + 16), U8(bytes, at + 17), U8(bytes, at + 18)});
    }
    // The fields read do not fill the 32 bytes: 14 to 25 and 29 to 31 are passed over.
    for (std::size_t i = 0; i < nc; ++i, at += CircleSize) {
        f.circles.push_back({F32(bytes, at), F32(bytes, at + 4), F32(bytes, at + 8), S16(bytes, at + 12),
                             U8(bytes, at + 26), U8(bytes, at + 27), U8(bytes, at + 28)});
    }
    for (std::size_t i = 0; i < nt; ++i, at += TextSize) {
        f.texts.push_back({F32(bytes, at), F32(bytes, at + 4), F32(bytes, at + 8), F32(bytes, at + 12),
                           U16(bytes, at + 16), U8(bytes, at + 20), U8(bytes, at + 21), {}});
    }
    f.poolStart = at;
    for (Text& t : f.texts) {
        const std::size_t s = f.poolStart + t.offset;
        t.bytes = bytes.substr(s, bytes.find('\0', s) - s);
        // The pool has no stored length here. It is summed from the strings, one NUL each, so
        // pointsStart is right only when every text has its own string in the pool.
        at += t.bytes.size() + 1;
    }
    f.pointsStart = at;
    for (std::size_t i = 0; i < np; ++i, at += PointSize) {
        f.points.push_back({F32(bytes, at), F32(bytes, at + 4), U8(bytes, at + 8), U8(bytes, at + 9)});
    }
    f.namesStart = at;
    return f;
}

inline File ReadFile(const std::string& path) { return Parse(ReadBytes(path)); }

}  // namespace jwctest
