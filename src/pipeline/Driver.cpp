/*
 * Runs one measured log from file name to finished status texts, writing into records and a view
 * that the caller owns. Main checks and, if needed, renames the file, then reads it, derives its
 * shape, reads the conditions, selects a pattern and turns the log. These steps share the log
 * record, so their order matters: selection reads conditions set just before it, and the turn
 * needs the selected pattern. RedrawResult is the last step of Main and can also be called alone
 * for another pattern on the same records.
 */
#include "pipeline/Driver.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "analysis/Rotation.h"
#include "analysis/SectionGeometry.h"
#include "core/Format.h"
#include "core/Platform.h"
#include "files/MeasuredLog.h"
#include "pipeline/MeasuredFile.h"

namespace lumbrevia {

namespace fs = std::filesystem;

std::string MissingLogMessage(const std::string& filePath)
{
    return "計測データ '" + filePath + "' が見つかりません.";
}

std::string UnreadableLogMessage(const std::string& filePath, const std::string& why)
{
    return "計測データ '" + filePath + "' を読み込めません (" + why + ").";
}

// The order of the texts is fixed: positions first, then scales, then the two additions, with bow
// position (6) before bow size (7).
ShapeCorrection ReadShapeCorrection(const TKidoriControls& controls)
{
    const auto& t = controls.Correction;
    ShapeCorrection c;
    c.SueX = TextToReal(t[0]);
    c.SueY = TextToReal(t[1]);
    c.MotoX = TextToReal(t[2]);
    c.MotoY = TextToReal(t[3]);
    c.SueScale = TextToReal(t[4]);
    c.MotoScale = TextToReal(t[5]);
    c.MagariZAdd = TextToReal(t[6]);
    c.MagariRAdd = TextToReal(t[7]);
    return c;
}

namespace {

// Looks at the last path component only, so a point in a folder name does not count: "a.b/log1"
// gives "log1".
std::string fileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

// Changes ASCII letters only; the bytes of a UTF-8 Japanese name pass through untouched.
std::string lower(std::string s)
{
    for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return s;
}

std::tm localNow()
{
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

}  // namespace

// Nothing is rolled back on an early return: records and view keep what was written up to that
// point, so a caller must look at Outcome before using them.
MainResult Main(TKidoriRecords& r, TKidoriView& view, const TKidoriControls& controls, std::string filePath,
                bool ptn, bool drawing, TXYImage* image)
{
    TLog& log = r.Log;
    MainResult result;

    view.HantenBtn = log.Hanten ? "ハンドルマン： 後方" : "ハンドルマン： 前方";

    // A name without a point in it, a leading one included, has no extension.
    if (fileNameOf(filePath).find('.') == std::string::npos) filePath += ".dat";

    // An empty answer means readable. The not-found text is tested first because it has an outcome
    // and message of its own.
    const std::string why = WhyNotReadable(filePath);
    if (why == NotFoundText) {
        result.Outcome = MainOutcome::MissingFile;
        result.Message = MissingLogMessage(filePath);
        return result;
    }
    if (!why.empty()) {
        // There, but a folder, a pipe, a link that leads nowhere or in a circle, or unreadable.
        result.Outcome = MainOutcome::FaultyFile;
        result.Message = UnreadableLogMessage(filePath, why);
        return result;
    }

    view.ShowExecPnl += "o";

    if (lower(fileNameOf(filePath)) == "measured.dat") {
        // A measuring device writes every log under the same name: keep each under its time.
        const std::tm tm = controls.LocalTime ? controls.LocalTime() : localNow();
        // Fourteen digits and the terminator fit easily: 5 March 2024, 07:08:09 gives
        // "20240305070809".
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &tm);
        // DataDir still names the previous log's folder here, so this must come before DataDir is
        // updated below.
        const StoredFile stored = StoreMeasuredFile(filePath, log.DataDir, stamp);
        if (!stored.ok) {
            result.Outcome = MainOutcome::RenameRefused;
            result.Message = stored.message;
            return result;
        }
        filePath = stored.path;
        result.Notice = stored.notice;
    }

    log.FilePath = filePath;
    const fs::path folder = fs::path(filePath).parent_path();
    // A bare file name has no parent folder; DataDir then stays as it was.
    if (!folder.empty()) {
        log.DataDir = folder.string();
        if (log.DataDir.back() != '/') log.DataDir += '/';
    }

    const ShapeCorrection c = ReadShapeCorrection(controls);
    const ReadResult read = ReadMeasuredLog(filePath, c, log);
    if (!read.ok) {
        result.Outcome = MainOutcome::FaultyFile;
        result.Message = read.message;
        return result;
    }
    // The fields show the bow as read from the file; the additions go into the record only
    // afterwards, so that the analysis works on the corrected bow.
    view.ZaichoEdt = Format("%0.0f", log.Zaicho);
    view.MagariREdt = Format("%0.0f", log.MagariR);
    view.MagariZEdt = Format("%0.0f", log.MagariZ);
    log.MagariR = log.MagariR + c.MagariRAdd;
    log.MagariZ = log.MagariZ + c.MagariZAdd;

    view.Status[0] = " 原木: " + fileNameOf(filePath);
    view.StatusHint = " " + filePath + " ";

    if (!AnalyseLog(log, controls.Panel.AxisCB)) {
        // Radii, a bow or a correction so far beyond any log that its shape cannot be derived.
        result.Outcome = MainOutcome::FaultyFile;
        result.Message = FaultyLogMessage(filePath);
        return result;
    }
    // Radius in mm to diameter in cm: 105 becomes 21.0.
    view.Status[1] = Format(" 末口径: %4.1f (径級: %2d)cm", log.SueKeiR * 2 / 10, log.Keikyu);

    ReadConditions(controls.Panel, &log, r.SetJoken);

    // The price list is passed as a pointer into controls, null when no value order is set.
    SelectionResult sel = SelectPattern(log, r.Patterns, r.Zaishu, r.SetJoken, controls.Panel.BudomariCB,
                                        controls.ValueOrder ? &*controls.ValueOrder : nullptr);
    r.Patterns.Selected = sel.Selected;
    view.KanwaEdt = sel.KanwaEdt;
    view.PtnSelPnl = sel.PtnSelPnl;
    view.BudomariEdt = sel.BudomariEdt;
    view.PtnSelMax = sel.PtnSelMax;
    view.PtnSelEnabled = sel.PtnSelEnabled;

    // Stands when no turn follows or the turn gives no caption.
    view.KaitenCB = "原木回転(0度)";
    log.Rotation = 0.0;
    if (ptn) {
        view.KaitenCB = RotateLog(log, RotationForSetting(log, r.Patterns.SetRotation));
    } else if (controls.KaitenCB && r.Patterns.Selected >= 0) {
        // Selected is negative when no pattern was found, and must not index the patterns then.
        const std::string caption =
            TurnToPattern(log, r.Patterns.Pattern[static_cast<std::size_t>(r.Patterns.Selected)].ShinDir);
        if (!caption.empty()) view.KaitenCB = caption;
    }

    view.Status[2] = Format(" 有効径: %4.1f(%4.1f)cm", log.KeiV / 10, log.KeiVAlw / 10);
    // Section 0 is the top end and section LNum the butt end, so Danmen holds at least LNum + 1
    // sections. Both are read after the turn.
    const TAxis& sue = log.Danmen[0][0];
    const TAxis& moto = log.Danmen[static_cast<std::size_t>(log.LNum)][0];
    view.Status[4] = Format(" 心ずれ: %2.1f  心位置: 末口 (%2.1f,%2.1f), 元口 (%2.1f,%2.1f)", log.Shinzure.Sue, sue.x,
                            sue.y, moto.x, moto.y);
    // Moved only here, after the last use of sel.
    result.Selection = std::move(sel);

    if (drawing) {
        result.Result = RedrawResult(r, view, r.Patterns.Selected, image);
    }
    return result;
}

namespace {

// An optional text that is not set leaves the field's previous text in place.
void spreadResultTexts(TKidoriView& view, const ResultTexts& texts)
{
    view.Status[3] = texts.Status3;
    view.HenpeiEdt = texts.HenpeiEdt;
    if (texts.BudomariEdt) view.BudomariEdt = *texts.BudomariEdt;
    if (texts.KyodanEdt) view.KyodanEdt = *texts.KyodanEdt;
    if (texts.KimawashiEdt) view.KimawashiEdt = *texts.KimawashiEdt;
    view.KakuteiEnabled = texts.KakuteiEnabled;
}

}  // namespace

ResultTexts RedrawResult(TKidoriRecords& r, TKidoriView& view, int ptnNo, TXYImage* image)
{
    ResultTexts texts;
    try {
        texts = image ? DrawResult(*image, ptnNo, r.Log, r.Zaishu, r.Patterns)
                      : ResultTextsFor(ptnNo, r.Log, r.Zaishu, r.Patterns);
    } catch (...) {
        // The drawing stands when its file cannot be written: the fields show its results all
        // the same, and the error goes on to be reported.
        spreadResultTexts(view, ResultTextsFor(ptnNo, r.Log, r.Zaishu, r.Patterns));
        throw;
    }
    spreadResultTexts(view, texts);
    return texts;
}

}  // namespace lumbrevia
