#include "files/MeasuredLog.h"

#include <array>
#include <cmath>
#include <thread>

#include "core/Arith.h"
#include "core/Format.h"
#include "core/Platform.h"
#include "files/NumberReader.h"

namespace lumbrevia {

std::string FaultyLogMessage(const std::string& filePath)
{
    return "計測データ\r\n  '" + filePath + "'\r\nに異常があります.";
}

std::string FaultyLogMessage(const std::string& filePath, const std::string& reason)
{
    return reason.empty() ? FaultyLogMessage(filePath) : FaultyLogMessage(filePath) + "\r\n(" + reason + ")";
}

namespace {

std::string tooLongMessage(const std::string& filePath, Real zaicho)
{
    return "計測データ\r\n  '" + filePath + "'\r\nの材長 " + Format("%0.0f", zaicho) +
           " mm は長すぎます. 扱える材長は " + std::to_string(MaxLNum * 100) + " mm 未満です.";
}

std::array<Real, 36> readRadii(NumberReader& reader)
{
    std::array<Real, 36> r{};
    for (Real& v : r) v = reader.ReadReal();
    reader.SkipLine();
    return r;
}

bool plausibleLength(Real v) { return std::fabs(v) <= MaxMeasuredLength; }  // false for NaN too

// Cosine and sine of the 36 measuring directions, 10° apart from +x.
struct Directions {
    std::array<Real, 36> cs{}, sn{};
    Directions()
    {
        for (int i = 0; i < 36; ++i) {
            const Real theta = 10.0 * i * (Pi / 180.0);
            cs[static_cast<std::size_t>(i)] = std::cos(theta);
            sn[static_cast<std::size_t>(i)] = std::sin(theta);
        }
    }
};

const Directions& directions()
{
    static const Directions d;
    return d;
}

}  // namespace

namespace {

enum class Parsed { Ok, Faulty, CutShort };

struct Parse {
    Parsed outcome = Parsed::Ok;
    ReadResult result;
};

const char* const CutInsideLastNumber = "最後の数値の後に空白も改行もありません. ファイルが途中で切れている可能性があります";

Parse parse(const std::string& text, const std::string& filePath, const ShapeCorrection& c, TLog& log)
{
    // A log file cut short is a broken copy, never a log with zero radii.
    NumberReader reader(text, MissingAtEnd::IsFaulty);
    auto faulty = [&](const std::string& reason) { return Parse{Parsed::Faulty, {false, FaultyLogMessage(filePath, reason)}}; };
    try {
        reader.SkipLines(2);
        log.MagariR = reader.ReadReal();
        log.MagariZ = reader.ReadReal();
        log.Zaicho = reader.ReadReal();
        reader.SkipLine();
        reader.SkipLine();
        std::array<Real, 36> top = readRadii(reader);
        reader.SkipLine();
        std::array<Real, 36> butt = readRadii(reader);
        // A number the end of the file cuts off may have lost digits: 216.0 cut after its 2
        // would read as a radius of 2 mm.
        if (reader.LastNumberAtEnd())
            return Parse{Parsed::CutShort, {false, FaultyLogMessage(filePath, CutInsideLastNumber)}};

        // Lengths beyond any log would overflow the geometry built from them.
        bool plausible = plausibleLength(log.MagariR) && plausibleLength(log.MagariZ);
        for (const Real r : top) plausible = plausible && plausibleLength(r);
        for (const Real r : butt) plausible = plausible && plausibleLength(r);
        if (!plausible) return faulty("半径か曲がりの値が ±10000 mm を超えています");

        for (Real& r : top) r *= c.SueScale;
        for (Real& r : butt) r *= c.MotoScale;

        const Real sections = std::trunc((log.Zaicho + 100.0) / 100.0);
        // Beyond 52 sections, and for a log of negative length (whose top and butt end would be
        // one section), the file is faulty.
        if (!(sections >= 1.0 && sections <= 52.0)) return faulty("材長が範囲外です");
        // Beyond this the envelope, the generator's allowance outline or the wane table would
        // have no section left in the records.
        if (sections > MaxLNum) return Parse{Parsed::Faulty, {false, tooLongMessage(filePath, log.Zaicho)}};
        log.LNum = static_cast<int>(sections);

        TDanmen& sue = log.Danmen[0];
        TDanmen& moto = log.Danmen[static_cast<std::size_t>(log.LNum)];
        sue[0] = {0.0, 0.0};
        moto[0] = {0.0, 0.0};
        const Directions& dir = directions();
        for (int i = 0; i < 36; ++i) {
            const Real cs = dir.cs[static_cast<std::size_t>(i)], sn = dir.sn[static_cast<std::size_t>(i)];
            sue[static_cast<std::size_t>(i + 1)] = {top[static_cast<std::size_t>(i)] * cs - c.SueX,
                                                    top[static_cast<std::size_t>(i)] * sn - c.SueY};
            moto[static_cast<std::size_t>(i + 1)] = {butt[static_cast<std::size_t>(i)] * cs - c.MotoX,
                                                     butt[static_cast<std::size_t>(i)] * sn - c.MotoY};
        }
    } catch (const InputError& e) {
        // The end of the file before the last number is what a file still being written looks like.
        return Parse{reader.AtEnd() ? Parsed::CutShort : Parsed::Faulty, {false, FaultyLogMessage(filePath, e.what())}};
    }
    return {};
}

}  // namespace

ReadResult ReadMeasuredLogText(const std::string& text, const std::string& filePath, const ShapeCorrection& c,
                               TLog& log)
{
    return parse(text, filePath, c, log).result;
}

ReadResult ReadMeasuredLog(const std::string& filePath, const ShapeCorrection& c, TLog& log, const LogSettling& settling)
{
    // Refused by its size before a byte is read.
    if (StampOf(filePath).Size > MaxMeasuredLogBytes)
        return {false, FaultyLogMessage(filePath, "ファイルが大きすぎます (上限 1 MiB)")};
    for (int read = 0;; ++read) {
        const FileStamp opened = StampOf(filePath);
        FileStamp closed;
        const std::string text = ReadWholeFile(filePath, MaxMeasuredLogBytes, &closed);
        const Parse p = parse(text, filePath, c, log);
        // A file that ends early and was changed a moment ago may be growing still; one that
        // changed while it was read certainly is.
        const auto now =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
        const bool recent = now.count() - closed.ChangedNs < std::chrono::nanoseconds(settling.Recent).count();
        const bool changing = !(opened == closed) || (p.outcome == Parsed::CutShort && recent);
        if (!changing) return p.result;
        if (read >= settling.Rereads)
            return {false, FaultyLogMessage(filePath, "書き込み中のファイルです. 計測が終わってから読み込んでください"), {}};
        std::this_thread::sleep_for(settling.Wait);
    }
}

}  // namespace lumbrevia
