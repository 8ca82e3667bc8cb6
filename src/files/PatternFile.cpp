/*
 * Reads and writes the text file that holds the three basic lumber sizes and the pattern table.
 * Both directions share one layout: 12 free lines, three size lines, 14 free lines, then for each
 * pattern a header followed by its member lines. Reading works on copies and hands them over only
 * once the whole file has been accepted. The composite sizes are not written but derived after
 * reading, and angles are degrees in the file and radians in memory.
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

std::string MissingPatternFileMessage() { return "パターンファイル 'Lumbrevia.ptn' が見つかりません."; }

std::string FaultyPatternFileMessage() { return "パターンファイル 'Lumbrevia.ptn' に異常があります."; }

// Builds kinds -1..-5 from the basic sizes, so it has to run again whenever those or the spacing
// change. Each further piece joined adds 2.5 to b, and kind -2 adds its spacing to both bs and b.
// With z0.bs = 100, z0.b = 105 and spc = 12.5, kind -2 gets bs = 212.5 and b = 225.
void DeriveComposites(TZaishu& z)
{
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
        // The spacing of kind -2 is an input, not a result; clearing it would make the next call
        // compute a different size.
        if (k != -2) c.spc = 0.0;
    };
    composite(-1, 2 * z0.bs, 2 * z0.b + 2.5);
    composite(-2, 2 * z0.bs + spc, 2 * z0.b + spc + 2.5);
    composite(-3, 3 * z0.bs, 3 * z0.b + 5);
    composite(-4, z1.bs + z0.bs, z1.b + z0.b + 2.5);
    composite(-5, z2.bs + z0.bs, z2.b + z0.b + 2.5);
}

namespace {

// Carries a failed require out of the nested reading loops to ReadPatterns, which turns it into
// the message for a faulty file.
class Faulty {};

void require(bool condition)
{
    if (!condition) throw Faulty{};
}

// A size, a position or an angle, within MaxPatternNumber.
Real readBounded(NumberReader& reader)
{
    const Real v = reader.ReadReal();
    require(std::fabs(v) <= MaxPatternNumber);
    return v;
}

}  // namespace

ReadResult ReadPatterns(const std::string& path, TZaishu& zaishu, TPatterns& patterns)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return {false, MissingPatternFileMessage()};

    TZaishu z = zaishu;
    // The table is filled in a copy so that a faulty file changes nothing.
    auto table = std::make_unique<std::array<TPtn, PatternCount>>(patterns.Pattern);
    // The counts are built up again by increments below, so they must start from zero.
    for (TPtn& p : *table) p.ZaishuNum = {0, 0, 0};
    int num = 0;
    try {
        NumberReader reader = NumberReader::FromFile(path);
        reader.SkipLines(12);
        for (int r = 0; r < 3; ++r) {
            const int k = reader.ReadInteger();
            // Has to come before z[k], which throws std::out_of_range for a bad kind, and none of
            // the handlers below catches that.
            require(TZaishu::ValidKind(k));
            TZaishuItem& item = z[k];
            item.ts = readBounded(reader);
            item.bs = readBounded(reader);
            item.t = readBounded(reader);
            item.b = readBounded(reader);
            item.t1 = readBounded(reader);
            item.b1 = readBounded(reader);
            reader.SkipLine();
        }
        z[-2].spc = 12.5;
        reader.SkipLines(14);
        int j = 0;
        // The SkipLine after a last member line brings the reader to the end of the text. Anything
        // left over, even a blank line, starts one more pattern, whose missing numbers read as 0.
        while (!reader.AtEnd()) {
            require(j <= 255);
            TPtn& p = (*table)[static_cast<std::size_t>(j)];
            p.Keikyu = reader.ReadInteger();
            p.ShinDir = readBounded(reader);
            p.Joken.YusenZaishu = reader.ReadInteger();
            p.Joken.Komi = reader.ReadInteger();
            p.Joken.Shinmochi = reader.ReadInteger();
            p.Joken.Mawashi = reader.ReadInteger();
            p.BuzaiNum = reader.ReadInteger();
            for (int i = 0; i < p.BuzaiNum; ++i) {
                // A member count above 20 stops here at i = 20, before Buzai is overrun. A count
                // of zero or less reads no members.
                require(i <= MaxBuzai - 1);
                TBuzai& m = p.Buzai[static_cast<std::size_t>(i)];
                m.Zaishu = reader.ReadInteger();
                m.Muki = reader.ReadInteger();
                m.X = readBounded(reader);
                m.Y = readBounded(reader);
                reader.SkipLine();
                // ZaishuNum has slots for kinds 0..2 only, so a composite kind must be refused
                // before it is used as an index.
                require(m.Zaishu >= 0 && m.Zaishu <= 2);
                ++p.ZaishuNum[static_cast<std::size_t>(m.Zaishu)];
            }
            // shinDirDegrees tests its text with the same operations in the same order; a change
            // here alone would break the exact round trip.
            p.ShinDir = p.ShinDir / 180 * Pi;
            ++j;
        }
        num = j;
    } catch (const Faulty&) {
        return {false, FaultyPatternFileMessage()};
    } catch (const InputError&) {
        return {false, FaultyPatternFileMessage()};
    } catch (const FileError&) {
        // There, but a folder or a file that cannot be read.
        return {false, FaultyPatternFileMessage()};
    }

    // Nothing can be refused from here on, so the caller's data changes now. The composites come
    // last because they build on the sizes and spacing just stored.
    zaishu = z;
    patterns.Pattern = *table;
    patterns.Num = num;
    patterns.YusenStr = {"正角", "平角24", "平角27"};
    patterns.ShinmochiStr = {"心去り", "正角心持ち", "平角心持ち"};
    patterns.NoYesStr = {"なし", "あり"};
    DeriveComposites(zaishu);
    return {true, {}};
}

std::string ExactNumber(double v)
{
    if (v == 0) return "0";  // also for −0: the reader cannot tell them apart
    char buffer[400];  // fixed notation: no exponent, which the reader does not take
    // Without a precision, to_chars writes the fewest digits that read back as the same double.
    // The buffer holds the 309 digits of the largest value as well as the more than 300 decimals
    // of the smallest.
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
    // An angle read as 22.5 fails with 0 decimals, where it rounds to 22, and is written as "22.5"
    // with 1.
    for (int decimals = 0; decimals <= 12; ++decimals) {
        const Real scale = std::pow(10.0, decimals);
        const std::string text = ExactNumber(std::nearbyint(degrees * scale) / scale);
        if (readsBack(text)) return text;
    }
    // Tries the plain conversion first and then up to 15 neighbouring doubles on either side;
    // 1e300 only gives nextafter its direction.
    Real up = degrees, down = degrees;
    for (int step = 0; step < 16; ++step) {
        if (readsBack(ExactNumber(up))) return ExactNumber(up);
        if (readsBack(ExactNumber(down))) return ExactNumber(down);
        up = std::nextafter(up, 1e300);
        down = std::nextafter(down, -1e300);
    }
    return ExactNumber(degrees);
}

std::string line(const std::vector<std::string>& lines, std::size_t i)
{
    // An index past the list gives an empty line, so the blocks keep the 12 and 14 lines that the
    // reader skips by count.
    return i < lines.size() ? ToCp932(lines[i]) : std::string();
}

}  // namespace

std::string PatternFileContent(const TZaishu& zaishu, const TPatterns& patterns, const PatternFileText& text)
{
    const std::string eol = "\r\n";
    std::string out;
    for (std::size_t i = 0; i < 12; ++i) out += line(text.Head, i) + eol;
    for (int k = 0; k <= 2; ++k) {
        const TZaishuItem& z = zaishu[k];
        out += std::to_string(k);
        for (Real v : {z.ts, z.bs, z.t, z.b, z.t1, z.b1}) out += " " + ExactNumber(v);
        out += eol;
    }
    for (std::size_t i = 0; i < 14; ++i) out += line(text.Middle, i) + eol;
    // The reader refuses a file with more patterns than the table holds.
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
            // The note goes behind the first member because the reader skips the rest of that
            // line; on the header line it would be read as numbers. A pattern without members
            // therefore has no place for one.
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
    // The content is complete before the file is opened, so an exception while building it leaves
    // the file untouched.
    const std::string content = PatternFileContent(zaishu, patterns, text);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing flushes the last bytes, so the state returned below covers them too.
    f.close();
    return static_cast<bool>(f);
}

}  // namespace lumbrevia
