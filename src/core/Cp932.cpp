/*
 * Converts text between UTF-8 and code page 932 through one iconv loop that collects output in
 * chunks and puts a replacement where input cannot be converted, so bad text never stops a
 * conversion; only an unavailable converter throws.
 */
#include "core/Cp932.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace lumbrevia {

namespace {

std::string convert(const std::string& in, const char* to, const char* from, const std::string& replacement)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error(std::string("文字コード変換 ") + from + " → " + to + " が使えません.");
    }
    std::string out;
    out.reserve(in.size() * 2 + 4);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char buffer[1024];
    while (srcLeft > 0) {
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        if (r == static_cast<std::size_t>(-1)) {
            // A full buffer is no fault: iconv has already advanced src and srcLeft, so the next
            // round resumes there.
            if (errno == E2BIG) continue;
            // An unconvertible or broken sequence: replace one input character and go on.
            out += replacement;
            std::size_t skip = 1;
            if (std::string(from) == "UTF-8") {
                unsigned char c = static_cast<unsigned char>(*src);
                // The lead byte gives the character's length: E3 skips 3 bytes, leaving one
                // replacement instead of three.
                skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            }
            // A character cut off at the end, such as E3 81, claims 3 bytes with 2 left; without
            // this limit srcLeft would wrap around.
            if (skip > srcLeft) skip = srcLeft;
            src += skip;
            srcLeft -= skip;
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

std::string ToCp932(const std::string& utf8) { return convert(utf8, "CP932", "UTF-8", "?"); }

std::string FromCp932(const std::string& cp932) { return convert(cp932, "UTF-8", "CP932", "\xEF\xBF\xBD"); }

}  // namespace lumbrevia
