#pragma once
// What every fuzz target shares: the input as a file of its own (the readers take paths), and
// the checks that no value leaving the computation is NaN or infinite.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>

#include "core/Records.h"

namespace lumbrevia::fuzz {

// A folder of this process, removed when it ends.
inline std::string scratchFolder()
{
    struct Folder {
        std::string path;
        Folder()
        {
            std::string t = (std::filesystem::temp_directory_path() / "lumbrevia-fuzz-XXXXXX").string();
            if (!::mkdtemp(t.data())) std::abort();
            path = t + "/";
        }
        ~Folder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

// Writes bytes to a file of the given name in a folder of this process and returns its path.
inline std::string asFile(const std::string& name, const std::string& bytes)
{
    const std::string path = scratchFolder() + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) std::abort();
    // A file changed an hour ago: no reader waits for it as for a file still being written.
    const struct timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) std::abort();
    return path;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

[[noreturn]] inline void finding(const char* what)
{
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

inline void finite(Real v, const char* what)
{
    if (!std::isfinite(v)) finding(what);
}

inline void finite(const TAxis& p, const char* what)
{
    finite(p.x, what);
    finite(p.y, what);
}

// Every value the analysis leaves in the log: sections 0..LNum and the envelope, the centres,
// radii and angles.
inline void checkAnalysedLog(const TLog& log)
{
    if (log.LNum < 1 || log.LNum > MaxLNum) finding("LNum out of range");
    for (int s = 0; s <= log.LNum + 1; ++s)
        for (const TAxis& p : log.Danmen[static_cast<std::size_t>(s)]) finite(p, "Danmen");
    for (const TAxis& p : {log.SueCenter, log.MotoCenter, log.NaisetsuEn, log.GaisetsuEn}) finite(p, "centre");
    for (const Real v : {log.Zaicho, log.MagariR, log.MagariZ, log.SueKeiR, log.MotoKeiR, log.KeiV, log.KeiVAlw,
                         log.GaisetsuKei, log.HenpeiDir, log.Rotation, log.Shinzure.Sue, log.Shinzure.DirSue,
                         log.Shinzure.Moto, log.Shinzure.DirMoto})
        finite(v, "log value");
}

// The input split at lines "=====" into up to count parts; missing parts are empty.
template <std::size_t count>
std::array<std::string, count> parts(const std::uint8_t* data, std::size_t size)
{
    std::array<std::string, count> out;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string mark = "\n=====\n";
    std::size_t from = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t at = k + 1 < count ? text.find(mark, from) : std::string::npos;
        out[k] = text.substr(from, at == std::string::npos ? std::string::npos : at - from);
        if (at == std::string::npos) break;
        from = at + mark.size();
    }
    return out;
}

}  // namespace lumbrevia::fuzz
