/*
 * Turns the pattern file's text into lumber sizes and sawing patterns, and turns such records back
 * into text that reads as the same values. Reading checks every number while filling copies,
 * commits them only when the whole file has passed, and then derives the composite kinds from the
 * sizes read. Writing mirrors the reader's layout: the same counts of skipped lines, the same
 * number order, and degrees chosen to survive the reader's conversion to radians. A change to the
 * layout or to the angle formula on one side therefore needs the same change on the other.
 */
#include "files/PatternFile.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/Arith.h"
#include "core/Cp932.h"
#include "core/Platform.h"
#include "files/NumberReader.h"

namespace lumbrevia {

namespace {

// Only the last part of the path is compared, so the standard file in any folder is shown by its
// bare name; reasonLine still gives the full path.
std::string shownName(const std::string& path)
{
    return std::filesystem::path(path).filename() == PatternFileName ? std::string(PatternFileName) : path;
}

std::string reasonLine(const std::string& path, const std::string& reason)
{
    return reason.empty() ? std::string() : "\r\n(" + path + ": " + reason + ")";
}

}  // namespace

std::string MissingPatternFileMessage(const std::string& path, const std::string& reason)
{
    return "パターンファイル '" + shownName(path) + "' が見つかりません." + reasonLine(path, reason);
}

std::string FaultyPatternFileMessage(const std::string& path, const std::string& reason)
{
    return "パターンファイル '" + shownName(path) + "' に異常があります." + reasonLine(path, reason);
}

void DeriveComposites(TZaishu& z)
{
    // spc of kind −2 is an input here, so it must be set before the call; the other composites get
    // 0.
    const TZaishuItem z0 = z[0], z1 = z[1], z2 = z[2];
    const Real spc = z[-2].spc;
    auto composite = [&](int k, Real bs, Real b) {
        TZaishuItem& c = z[k];
        c.ts = z0.ts;
        c.bs = bs;
        c.t = z0.t;
        c.b = b;
        c.t1 = 0.0;
        c.b1 = 0.0;
        if (k != -2) c.spc = 0.0;
    };
    // With z0.b = 100 and spc = 12.5, kind −1 gets b = 202.5, kind −2 gets 215 and kind −3, with
    // two gaps of 2.5, gets 305.
    composite(-1, 2 * z0.bs, 2 * z0.b + 2.5);
    composite(-2, 2 * z0.bs + spc, 2 * z0.b + spc + 2.5);
    composite(-3, 3 * z0.bs, 3 * z0.b + 5);
    composite(-4, z1.bs + z0.bs, z1.b + z0.b + 2.5);
    composite(-5, z2.bs + z0.bs, z2.b + z0.b + 2.5);
}

namespace {

// Thrown by require and caught in ReadPatterns, which puts the reason into the message; it never
// leaves this file.
struct Faulty {
    std::string reason;
};

void require(bool condition, const NumberReader& reader, const char* what)
{
    if (!condition) throw Faulty{std::to_string(reader.Line()) + " 行目: " + what};
}

// A size, a position or an angle, within MaxPatternNumber.
Real readBounded(NumberReader& reader)
{
    const Real v = reader.ReadReal();
    require(std::fabs(v) <= MaxPatternNumber, reader, "値が ±10000 を超えています");
    return v;
}

}  // namespace

ReadResult ReadPatterns(const std::string& path, TZaishu& zaishu, TPatterns& patterns)
{
    // Asked before opening, so that an absent file gets the "missing" message and everything else
    // the "faulty" one.
    const std::string why = WhyNotReadable(path);
    if (why == NotFoundText) return {false, MissingPatternFileMessage(path), {}};
    // A folder, a pipe, a link that leads nowhere or in a circle: there, but no pattern file.
    if (!why.empty()) return {false, FaultyPatternFileMessage(path, why), {}};

    // Starts from the caller's sizes: a kind that none of the three size lines names keeps its
    // former size, and when two lines name the same kind the later one wins.
    TZaishu z = zaishu;
    // The table is filled in a copy so that a faulty file changes nothing.
    auto table = std::make_unique<std::array<TPtn, PatternCount>>(patterns.Pattern);
    // The members read below are counted upwards from here, so counts left from an earlier load
    // must go. The other fields of patterns beyond the file's last keep their old values.
    for (TPtn& p : *table) p.ZaishuNum = {0, 0, 0};
    int num = 0;
    std::string notice;
    try {
        NumberReader reader = NumberReader::FromFile(path, MissingAtEnd::ReadsZero, MaxPatternFileBytes);
        reader.SkipLines(12);
        for (int r = 0; r < 3; ++r) {
            const int k = reader.ReadInteger();
            require(TZaishu::ValidKind(k), reader, "材種の番号が -5 から 2 の外です");
            TZaishuItem& item = z[k];
            item.ts = readBounded(reader);
            item.bs = readBounded(reader);
            item.t = readBounded(reader);
            item.b = readBounded(reader);
            item.t1 = readBounded(reader);
            item.b1 = readBounded(reader);
            reader.SkipLine();
        }
        // The file holds no spacing; DeriveComposites reads this one when it widens kind −2.
        z[-2].spc = 12.5;
        reader.SkipLines(14);
        int j = 0;
        // Any character left over, even a lone line end, starts another pattern.
        while (!reader.AtEnd()) {
            // Comes before the indexing: j = 256, the 257th pattern, is refused.
            require(j <= 255, reader, "パターンが 256 を超えています");
            TPtn& p = (*table)[static_cast<std::size_t>(j)];
            p.Keikyu = reader.ReadInteger();
            p.ShinDir = readBounded(reader);
            p.Joken.YusenZaishu = reader.ReadInteger();
            p.Joken.Komi = reader.ReadInteger();
            p.Joken.Shinmochi = reader.ReadInteger();
            p.Joken.Mawashi = reader.ReadInteger();
            p.BuzaiNum = reader.ReadInteger();
            // The rest of a header line is not skipped, so members follow as plain numbers. With a
            // count of 0 or less, the next number already belongs to the next header.
            for (int i = 0; i < p.BuzaiNum; ++i) {
                require(i <= MaxBuzai - 1, reader, "部材が 20 を超えています");
                TBuzai& m = p.Buzai[static_cast<std::size_t>(i)];
                m.Zaishu = reader.ReadInteger();
                m.Muki = reader.ReadInteger();
                m.X = readBounded(reader);
                m.Y = readBounded(reader);
                reader.SkipLine();
                // Must pass before the value indexes the three counters of ZaishuNum.
                require(m.Zaishu >= 0 && m.Zaishu <= 2, reader, "部材の材種が 0 から 2 の外です");
                ++p.ZaishuNum[static_cast<std::size_t>(m.Zaishu)];
            }
            // shinDirDegrees tests its text with this same order of operations; another order
            // could round differently and break the exact return.
            p.ShinDir = p.ShinDir / 180 * Pi;
            ++j;
        }
        num = j;
        // The second test catches a file cut inside its last number, where digits may be lost
        // though nothing reads as missing.
        if (reader.FirstMissingLine() > 0 || reader.LastNumberAtEnd()) {
            const std::string where = j == 0 ? std::string("材種の寸法の") : "パターン " + std::to_string(j - 1) + " の";
            notice = "パターンファイル '" + path + "' は " + std::to_string(reader.Line()) + " 行目で途中で終わっています. " +
                     where + "数値が欠けているか途中で切れているため, ない値は 0 として読みました.";
        }
    } catch (const Faulty& f) {
        return {false, FaultyPatternFileMessage(path, f.reason), {}};
    } catch (const InputError& e) {
        return {false, FaultyPatternFileMessage(path, e.what()), {}};
    } catch (const FileError& e) {
        // There, but a file that cannot be read, or too large to be one.
        return {false, FaultyPatternFileMessage(path, e.reason()), {}};
    }

    // All failures have returned by now, so the caller's records change only here.
    zaishu = z;
    patterns.Pattern = *table;
    patterns.Num = num;
    patterns.YusenStr = {"正角", "平角24", "平角27"};
    patterns.ShinmochiStr = {"心去り", "正角心持ち", "平角心持ち"};
    patterns.NoYesStr = {"なし", "あり"};
    DeriveComposites(zaishu);
    return {true, {}, notice};
}

std::string ExactNumber(double v)
{
    if (v == 0) return "0";  // also for −0: the reader cannot tell them apart
    char buffer[400];  // fixed notation: no exponent, which the reader does not take
    // Without a precision, to_chars gives the fewest digits that read back as v: 1e-7 becomes
    // 0.0000001. The longest double takes under 340 characters, so the buffer suffices.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
    return std::string(buffer, r.ptr);
}

namespace {

// Degrees that the reader's conversion (degrees / 180 × π) turns back into exactly the radians
// given: the fewest decimals that do, else the shortest form of a neighbour of the plain
// conversion that does. Not every double is such a conversion; for one that is not, the plain
// conversion, which reads back within a few units in the last place.
std::string shinDirDegrees(Real radians)
{
    auto readsBack = [&](const std::string& text) {
        Real back = 0.0;
        std::from_chars(text.data(), text.data() + text.size(), back);
        return back / 180 * Pi == radians;
    };
    const Real degrees = radians / Pi * 180;
    // For the radians of 22.5 degrees, 0 decimals fails to read back and 1 decimal gives "22.5".
    for (int decimals = 0; decimals <= 12; ++decimals) {
        const Real scale = std::pow(10.0, decimals);
        const std::string text = ExactNumber(std::nearbyint(degrees * scale) / scale);
        if (readsBack(text)) return text;
    }
    // Rounding in the two conversions can shift the result slightly, so nearby doubles are tried
    // outwards, one step at a time on both sides.
    Real up = degrees, down = degrees;
    for (int step = 0; step < 16; ++step) {
        if (readsBack(ExactNumber(up))) return ExactNumber(up);
        if (readsBack(ExactNumber(down))) return ExactNumber(down);
        up = std::nextafter(up, 1e300);
        down = std::nextafter(down, -1e300);
    }
    return ExactNumber(degrees);
}

// An index past the list gives an empty text, which pads short lists and leaves patterns without a
// note.
std::string line(const std::vector<std::string>& lines, std::size_t i)
{
    return i < lines.size() ? ToCp932(lines[i]) : std::string();
}

}  // namespace

std::string PatternFileContent(const TZaishu& zaishu, const TPatterns& patterns, const PatternFileText& text)
{
    const std::string eol = "\r\n";
    std::string out;
    for (std::size_t i = 0; i < 12; ++i) out += line(text.Head, i) + eol;
    // Composite kinds are not written, since reading derives them again.
    for (int k = 0; k <= 2; ++k) {
        const TZaishuItem& z = zaishu[k];
        out += std::to_string(k);
        for (Real v : {z.ts, z.bs, z.t, z.b, z.t1, z.b1}) out += " " + ExactNumber(v);
        out += eol;
    }
    for (std::size_t i = 0; i < 14; ++i) out += line(text.Middle, i) + eol;
    const int num = patterns.Num < PatternCount ? patterns.Num : PatternCount;
    for (int j = 0; j < num; ++j) {
        const TPtn& p = patterns.Pattern[static_cast<std::size_t>(j)];
        out += std::to_string(p.Keikyu) + " " + shinDirDegrees(p.ShinDir) + " " + std::to_string(p.Joken.YusenZaishu) +
               " " + std::to_string(p.Joken.Komi) + " " + std::to_string(p.Joken.Shinmochi) + " " +
               std::to_string(p.Joken.Mawashi) + " " + std::to_string(p.BuzaiNum) + eol;
        const std::string note = line(text.Notes, static_cast<std::size_t>(j));
        for (int i = 0; i < p.BuzaiNum && i < MaxBuzai; ++i) {
            const TBuzai& m = p.Buzai[static_cast<std::size_t>(i)];
            out += "  " + std::to_string(m.Zaishu) + " " + std::to_string(m.Muki) + " " + ExactNumber(m.X) + " " +
                   ExactNumber(m.Y);
            // The note goes behind a member because the reader would take text after a header for
            // numbers; a pattern without members thus loses its note.
            if (i == 0 && !note.empty()) out += "   " + note;
            out += eol;
        }
    }
    // Only a member line has its rest skipped by the reader: after a last header without members
    // a line end would read as one more pattern.
    if (num > 0 && patterns.Pattern[static_cast<std::size_t>(num - 1)].BuzaiNum <= 0) out.resize(out.size() - eol.size());
    return out;
}

bool WritePatterns(const std::string& path, const TZaishu& zaishu, const TPatterns& patterns,
                   const PatternFileText& text)
{
    try {
        WriteFileReplacing(path, PatternFileContent(zaishu, patterns, text));
    } catch (const FileError&) {
        return false;
    }
    return true;
}

}  // namespace lumbrevia
