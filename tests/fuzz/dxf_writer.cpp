// The DXF writer on a drawing made of the input: lines, circles, points, texts and fills with
// any pen, layer, colour, size and place the plotting surface can hand it, then the file. The
// file must be well formed: pairs of a group code and a value, each code one the format knows
// with a value of its type (a finite number, an integer, a handle, or a string of UTF-8 on one
// line), sections opened and closed in turn, every handle given once, and the end of file last.
//
// The input: records of one byte of kind followed by the bytes they take (bytes left out read
// as 0); a text record takes a length byte and that many bytes of text.

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "plot/DrawDxf.h"

using namespace lumbrevia;

namespace {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool more() const { return pos_ < size_; }
    int byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // A coordinate in JWC units across the sheet and well beyond it, or a size.
    float coord()
    {
        const int v = static_cast<std::int16_t>(byte() | byte() << 8);
        return static_cast<float>(v) * 0.05f;
    }
    std::string text()
    {
        const int n = byte();
        std::string s;
        for (int i = 0; i < n && more(); ++i) s += static_cast<char>(byte());
        return s;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

DxfPen penOf(Input& in)
{
    DxfPen p;
    p.style = in.byte() % 9;
    p.colour = in.byte() % 7;
    p.width = static_cast<float>(in.byte()) * 0.05f;
    p.layer = in.byte() % 17;
    return p;
}

bool isUtf8(const std::string& s)
{
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || (n == 2 && c < 0xC2) || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += n;
    }
    return true;
}

bool in(int code, int lo, int hi) { return code >= lo && code <= hi; }

void checkWellFormed(const std::string& file)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = file.find("\r\n", from);
        if (at == std::string::npos) break;
        lines.push_back(file.substr(from, at - from));
        from = at + 2;
    }
    if (from != file.size()) fuzz::finding("text after the last line end");
    if (lines.size() % 2 != 0) fuzz::finding("a group code without its value");
    int open = 0;
    std::set<std::string> handles;
    std::string last;
    for (std::size_t i = 0; i < lines.size(); i += 2) {
        const std::string& c = lines[i];
        const std::string& v = lines[i + 1];
        std::size_t k = 0;
        while (k < c.size() && c[k] == ' ') ++k;
        if (k == c.size() || c.find_first_not_of("0123456789", k) != std::string::npos || c.size() - k > 4)
            fuzz::finding("a group code that is no number");
        const int code = std::atoi(c.c_str() + k);
        if (v.find('\r') != std::string::npos || v.find('\n') != std::string::npos) fuzz::finding("a broken line");
        if (in(code, 10, 59) || in(code, 110, 149) || in(code, 210, 239) || in(code, 460, 469) ||
            in(code, 1010, 1059)) {
            char* end = nullptr;
            errno = 0;
            const double d = std::strtod(v.c_str(), &end);
            if (v.empty() || *end != '\0' || !std::isfinite(d) || errno == ERANGE) fuzz::finding("a value that is no number");
        } else if (in(code, 60, 79) || in(code, 90, 99) || in(code, 170, 179) || in(code, 270, 289) ||
                   in(code, 370, 389) || in(code, 400, 409) || in(code, 420, 429) || in(code, 440, 459) ||
                   in(code, 1060, 1071)) {
            std::size_t s = v.size() > 0 && v[0] == '-' ? 1 : 0;
            if (s >= v.size() || v.find_first_not_of("0123456789", s) != std::string::npos)
                fuzz::finding("a value that is no integer");
        } else if (code == 5 || code == 105 || in(code, 320, 369) || in(code, 390, 399) || in(code, 480, 481)) {
            if (v.empty() || v.find_first_not_of("0123456789ABCDEF") != std::string::npos)
                fuzz::finding("a handle that is no hexadecimal number");
            if ((code == 5 || code == 105) && !handles.insert(v).second) fuzz::finding("a handle given twice");
        } else if (in(code, 0, 9) || in(code, 100, 102) || in(code, 300, 309) || in(code, 410, 419) ||
                   in(code, 430, 439) || in(code, 470, 479) || in(code, 999, 1009)) {
            if (!isUtf8(v)) fuzz::finding("a string that is no UTF-8");
            for (const char ch : v)
                if (static_cast<unsigned char>(ch) < 0x20 && ch != '\t') fuzz::finding("a control character in a string");
        } else {
            fuzz::finding("a group code the format does not know");
        }
        if (code == 0) {
            if (v == "SECTION") {
                if (open != 0) fuzz::finding("a section inside a section");
                ++open;
            } else if (v == "ENDSEC") {
                if (open != 1) fuzz::finding("the end of a section not opened");
                --open;
            } else if (v == "EOF") {
                if (open != 0 || i + 2 != lines.size()) fuzz::finding("the end of file too early");
            } else if (open != 1) {
                fuzz::finding("an object outside every section");
            }
            last = v;
        }
    }
    if (last != "EOF") fuzz::finding("no end of file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in(data, size);
    const int paper = in.byte() % 5;
    DxfBegin();
    int records = 0;
    while (in.more() && records++ < 300) {
        switch (in.byte() % 5) {
        case 0: {
            const DxfPen p = penOf(in);
            DxfAddLine(p, in.coord(), in.coord(), in.coord(), in.coord());
            break;
        }
        case 1: {
            const DxfPen p = penOf(in);
            DxfAddCircle(p, in.coord(), in.coord(), std::fabs(in.coord()), std::fabs(in.coord()));
            break;
        }
        case 2: {
            const DxfPen p = penOf(in);
            DxfAddPoint(p, in.coord(), in.coord());
            break;
        }
        case 3: {
            const int colour = in.byte() % 7, layer = in.byte() % 17;
            const float height = static_cast<float>(in.byte()) * 0.1f, angle = in.coord();
            const float x0 = in.coord(), y0 = in.coord(), x1 = in.coord(), y1 = in.coord();
            DxfAddText(in.text(), colour, layer, height, angle, x0, y0, x1, y1);
            break;
        }
        default: {
            Brush b;
            b.style = static_cast<BrushStyle>(in.byte() % 8);
            b.colour = {static_cast<std::uint8_t>(in.byte()), static_cast<std::uint8_t>(in.byte()),
                        static_cast<std::uint8_t>(in.byte())};
            DxfAddFill(b, in.coord(), in.coord(), in.coord(), in.coord());
        }
        }
    }
    const std::string file = DxfFileImage(paper);
    DxfDiscard();
    checkWellFormed(file);
    return 0;
}
