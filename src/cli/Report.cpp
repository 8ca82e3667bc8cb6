/*
 * Turns the records, view and result of one log into the command line's output: a JSON line, a CSV
 * row or a short text. Builders such as ReportJson fill an ordered_json object, whose insertion
 * order is the order of the output; ReportLine, CsvRow and SummaryText then look the same keys up
 * by name, so a key renamed in a builder must be renamed in them too. The section outlines are not
 * held in that object but spliced into the line as text. CsvRow leaves a cell empty for an absent
 * section, while SummaryText needs the full ReportJson of a successful run.
 */
#include "cli/Report.h"

#include <charconv>
#include <cmath>

#include "core/Format.h"
#include "generation/SawingRule.h"
#include "selection/Marumi.h"
#include "selection/Zaiseki.h"

namespace lumbrevia::cli {

using nlohmann::ordered_json;

namespace {

// The same [x, y] shape that appendDanmen writes by hand for the outline points.
ordered_json point(const TAxis& p) { return ordered_json::array({p.x, p.y}); }

std::string csvField(const std::string& s)
{
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

// Null gives an empty cell and a string loses its JSON quotes. Anything else is dumped as JSON and
// then quoted if need be, so an array with commas still fills just one cell.
std::string csvValue(const ordered_json& v)
{
    if (v.is_null()) return "";
    if (v.is_string()) return csvField(v.get<std::string>());
    return csvField(v.dump());
}

// Drops the label when the text starts with it, then the spaces at both ends: " 緩和条件： A B " gives
// "A B". A text of spaces alone gives an empty string, and one without the label is only trimmed.
std::string relaxations(const std::string& kanwa)
{
    const std::string label = " 緩和条件：";
    std::string s = kanwa.rfind(label, 0) == 0 ? kanwa.substr(label.size()) : kanwa;
    const std::size_t b = s.find_first_not_of(' ');
    const std::size_t e = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

}  // namespace

// The outlines are missing on purpose: ReportLine writes them as "Danmen" after the last key set
// here.
ordered_json LogJson(const TLog& log)
{
    ordered_json j;
    j["LNum"] = log.LNum;
    j["Zaicho"] = log.Zaicho;
    j["MagariR"] = log.MagariR;
    j["MagariZ"] = log.MagariZ;
    j["SueCenter"] = point(log.SueCenter);
    j["SueKeiR"] = log.SueKeiR;
    j["MotoCenter"] = point(log.MotoCenter);
    j["MotoKeiR"] = log.MotoKeiR;
    j["Keikyu"] = log.Keikyu;
    j["NaisetsuEn"] = point(log.NaisetsuEn);
    j["KeiV"] = log.KeiV;
    j["KeiVAlw"] = log.KeiVAlw;
    j["GaisetsuEn"] = point(log.GaisetsuEn);
    j["GaisetsuKei"] = log.GaisetsuKei;
    j["HenpeiDir"] = log.HenpeiDir;
    j["Shinzure"] = {{"Sue", log.Shinzure.Sue},
                     {"DirSue", log.Shinzure.DirSue},
                     {"Moto", log.Shinzure.Moto},
                     {"DirMoto", log.Shinzure.DirMoto}};
    j["Rotation"] = log.Rotation;
    return j;
}

namespace {

// Shortest form that reads back as the same double, as the rest of the line is written.
void appendNumber(std::string& out, double v)
{
    // JSON has no way to write NaN or infinity, so such a coordinate becomes null and the line
    // stays readable.
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    (void)ec;
    out.append(buffer, end);
    // to_chars writes 12.0 as "12", so ".0" is added to keep it a floating-point number for the
    // reader. A text with an exponent, such as "1e+20", is left alone, since "1e+20.0" would not
    // be a number.
    bool integral = true;
    for (const char* c = buffer; c != end; ++c)
        if (*c == '.' || *c == 'e') integral = false;
    if (integral) out += ".0";
}

}  // namespace

namespace {

void appendDanmen(std::string& out, const TLog& log)
{
    // Only an estimate that saves regrowing the string; a longer text still fits.
    out.reserve(out.size() + static_cast<std::size_t>(log.LNum + 2) * 38 * 42);
    out += '[';
    // Both ends count: with LNum 10 the sections 0 to 11 are written, twelve arrays in all, so
    // Danmen must hold at least LNum + 2 entries.
    for (int i = 0; i <= log.LNum + 1; ++i) {
        if (i > 0) out += ',';
        out += '[';
        bool first = true;
        for (const TAxis& p : log.Danmen[static_cast<std::size_t>(i)]) {
            if (!first) out += ',';
            first = false;
            out += '[';
            appendNumber(out, p.x);
            out += ',';
            appendNumber(out, p.y);
            out += ']';
        }
        out += ']';
    }
    out += ']';
}

}  // namespace

// The text can be made once and handed to the string form of ReportLine, which then gives the same
// bytes as the form that takes the log.
std::string DanmenJson(const TLog& log)
{
    std::string out;
    appendDanmen(out, log);
    return out;
}

namespace {

// Writes the outermost object by hand, because three members cannot go through a plain dump: log
// gets the outlines added, and file and error keep their bytes. The callback runs only when a
// "log" key is met.
template <typename Sections>
std::string reportLine(const ordered_json& report, const Sections& appendSections)
{
    // With this handler a byte that is not UTF-8 in an ordinary string becomes a replacement
    // character; the default handler would throw and lose the whole line.
    constexpr auto replace = ordered_json::error_handler_t::replace;
    std::string line = "{";
    bool first = true;
    for (const auto& [key, value] : report.items()) {
        if (!first) line += ',';
        first = false;
        line += ordered_json(key).dump();
        line += ':';
        // {"LNum":5} becomes {"LNum":5,"Danmen":[...]}. The log object needs at least one member,
        // or the comma would directly follow the opening brace.
        if (key == "log") {
            line += value.dump(-1, ' ', false, replace);
            line.pop_back();  // the closing brace: the sections go last
            line += ",\"Danmen\":";
            appendSections(line);
            line += '}';
        } else if ((key == "file" || key == "error") && value.is_string()) {
            // The path as given, byte for byte, and the message that quotes it.
            line += JsonStringKeepingBytes(value.template get<std::string>());
        } else {
            line += value.dump(-1, ' ', false, replace);
        }
    }
    line += '}';
    return line;
}

}  // namespace

std::string JsonStringKeepingBytes(const std::string& bytes)
{
    static const char* const hex = "0123456789abcdef";
    std::string out = "\"";
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
            }
            ++i;
            continue;
        }
        // The length of a well-formed UTF-8 sequence starting here, 0 when there is none: no
        // overlong form, no surrogate, nothing beyond U+10FFFF.
        std::size_t len = 0;
        // Tests the k-th byte after the lead against a range. It is false past the end, so a
        // sequence cut short is neither read beyond the text nor accepted.
        auto cont = [&](std::size_t k, unsigned char lo, unsigned char hi) {
            if (i + k >= n) return false;
            const unsigned char b = static_cast<unsigned char>(bytes[i + k]);
            return b >= lo && b <= hi;
        };
        // The second byte's range depends on the lead: E0 and F0 start higher to shut out overlong
        // forms, ED stops at 9F before the surrogates, and F4 stops at 8F, the end of Unicode. C3
        // A9 passes with length 2, while C0 and C1 match no branch.
        if (c >= 0xC2 && c <= 0xDF && cont(1, 0x80, 0xBF)) len = 2;
        else if (c == 0xE0 && cont(1, 0xA0, 0xBF) && cont(2, 0x80, 0xBF)) len = 3;
        else if (((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) && cont(1, 0x80, 0xBF) && cont(2, 0x80, 0xBF)) len = 3;
        else if (c == 0xED && cont(1, 0x80, 0x9F) && cont(2, 0x80, 0xBF)) len = 3;
        else if (c == 0xF0 && cont(1, 0x90, 0xBF) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF)) len = 4;
        else if (c >= 0xF1 && c <= 0xF3 && cont(1, 0x80, 0xBF) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF)) len = 4;
        else if (c == 0xF4 && cont(1, 0x80, 0x8F) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF)) len = 4;
        if (len > 0) {
            out.append(bytes, i, len);
            i += len;
        } else {
            // A byte that is not UTF-8 as the escape of a lone low surrogate U+DC80..U+DCFF, the
            // way file names are carried through text on this system's tools (Python's
            // surrogateescape): os.fsencode(json.loads(line)["file"]) gives the bytes back.
            out += "\\udc";
            out += hex[c >> 4];
            out += hex[c & 15];
            ++i;
        }
    }
    out += '"';
    return out;
}

// Meant for objects without a "log" key, such as failures and plan lines. With one, the empty
// callback would leave "Danmen" without a value.
std::string JsonLine(const ordered_json& object)
{
    return reportLine(object, [](std::string&) {});
}

std::string ReportLine(const ordered_json& report, const TLog& log)
{
    return reportLine(report, [&log](std::string& line) { appendDanmen(line, log); });
}

// The text goes in unchecked, so it must be a complete JSON value such as DanmenJson returns.
std::string ReportLine(const ordered_json& report, const std::string& danmenJson)
{
    return reportLine(report, [&danmenJson](std::string& line) { line += danmenJson; });
}

namespace {

// Needs a result that carries a selection, since the optional is dereferenced without a test.
ordered_json selectionJson(const TKidoriRecords& r, const MainResult& result)
{
    ordered_json sel;
    const SelectionResult& s = *result.Selection;
    sel["K"] = s.K;
    sel["candidates"] = s.Candidates;
    sel["Selected"] = r.Patterns.Selected;
    // Selected may lie outside the pattern table, for instance when it is negative. The yield is
    // then left out and its CSV cell stays empty.
    if (r.Patterns.Selected >= 0 && r.Patterns.Selected < PatternCount)
        sel["Budomari"] = r.Patterns.Pattern[static_cast<std::size_t>(r.Patterns.Selected)].Budomari;
    // The counts sit behind two optionals; if either is empty the four keys are absent, which
    // differs from a count of 0.
    if (result.Result && result.Result->Counts) {
        const SawCounts& c = *result.Result->Counts;
        sel["SawCuts"] = c.SawCuts;
        sel["ExtraCuts"] = c.ExtraCuts;
        sel["Turns"] = c.Turns;
        sel["ExtraTurns"] = c.ExtraTurns;
    }
    return sel;
}

}  // namespace

std::vector<std::string> ConditionLines(const TKidoriControls& controls, const TKidoriRecords& start,
                                        const std::string& options)
{
    static const char* const Yusen[3] = {"正角", "平角24cm", "平角27cm"};
    static const char* const Shinmochi[4] = {"不可", "正角", "平角", "両方"};
    const TSettingPanel& p = controls.Panel;
    auto yesNo = [](bool v) { return std::string(v ? "あり" : "なし"); };
    // An index outside its label table falls back to the first label rather than reading past the
    // array.
    std::string panel = "条件: 優先材種 " + std::string(Yusen[p.YusenZRG >= 0 && p.YusenZRG < 3 ? p.YusenZRG : 0]) +
                        "，正角込み " + yesNo(p.KomiCB) + "，心持ち許容 " +
                        Shinmochi[p.ShinmochiRG >= 0 && p.ShinmochiRG < 4 ? p.ShinmochiRG : 0] + "，回し挽き " +
                        yesNo(p.MawashiCB) + "，丸身許容 " + std::to_string(p.MarumiUD) + "%，原木軸 " +
                        (p.AxisCB ? "樹心" : "断面中心") + "，表示順 " + (p.BudomariCB ? "歩留り" : "番号") +
                        "，原木回転 " + yesNo(controls.KaitenCB);
    // The relaxations applied in their rank order, those switched off left out.
    std::string order = "緩和の順序: ";
    bool any = false;
    // Goes through the ranks 0 to 4 and picks the enabled items of each, so ranks 2, 0, 1 list the
    // second item, then the third, then the first. Items of equal rank keep their table order.
    for (int rank = 0; rank < 5; ++rank) {
        for (std::size_t k = 0; k < start.Patterns.Kanwa.size(); ++k) {
            const TKanwaItem& item = start.Patterns.Kanwa[k];
            if (item.Rank != rank || item.Enabled != 1) continue;
            order += std::string(any ? " → " : "") + KanwaNames[k];
            any = true;
        }
    }
    if (!any) order += "なし";
    return {panel, order, "指定: " + (options.empty() ? std::string("なし") : options)};
}

ordered_json MillJson(const MillFigures& f)
{
    ordered_json j;
    j["LogVolume"] = f.LogVolume;
    j["SawnVolume"] = f.SawnVolume;
    j["FinishedVolume"] = f.FinishedVolume;
    j["SeizaiBudomari"] = f.SeizaiBudomari;
    return j;
}

MillFigures ShownFigures(const TKidoriRecords& r) { return ShownFiguresOf(r.Log, r.Zaishu, r.Patterns); }

// A cost or margin that is not known is left out instead of written as 0, and CsvRow turns the
// missing key into an empty cell.
ordered_json ValueJson(const TValue& v)
{
    ordered_json j;
    j["Value"] = v.Value;
    if (v.LogCost) j["LogCost"] = *v.LogCost;
    if (v.Margin) j["Margin"] = *v.Margin;
    return j;
}

// Call it after the report is built: the text is added only to a "texts" object that already
// exists, and SummaryText prints the value line only when both parts are there.
void AddValue(ordered_json& report, const TKidoriRecords& r, const TPriceList& prices)
{
    const TValue v = ShownValueOf(r.Log, r.Zaishu, r.Patterns, prices);
    report["value"] = ValueJson(v);
    if (report.contains("texts")) report["texts"]["ValueEdt"] = ValueText(v, ShowsPattern(r.Patterns));
}

// For a run that succeeded, as "ok" is fixed to true; a failed log goes through FailureJson
// instead. The result must hold a selection.
ordered_json ReportJson(const std::string& file, const TKidoriRecords& r, const TKidoriView& view,
                        const MainResult& result)
{
    ordered_json j;
    j["file"] = file;
    j["ok"] = true;
    j["log"] = LogJson(r.Log);
    j["selection"] = selectionJson(r, result);

    ordered_json t;
    t["status"] = view.Status;
    t["KaitenCB"] = view.KaitenCB;
    t["PtnSelPnl"] = view.PtnSelPnl;
    t["KanwaEdt"] = view.KanwaEdt;
    t["BudomariEdt"] = view.BudomariEdt;
    t["KyodanEdt"] = view.KyodanEdt;
    t["KimawashiEdt"] = view.KimawashiEdt;
    t["HenpeiEdt"] = view.HenpeiEdt;
    t["hint"] = view.StatusHint;
    t["ZaichoEdt"] = view.ZaichoEdt;
    t["MagariREdt"] = view.MagariREdt;
    t["MagariZEdt"] = view.MagariZEdt;
    t["HantenBtn"] = view.HantenBtn;
    t["KakuteiBtn"] = view.KakuteiEnabled;
    j["texts"] = std::move(t);
    j["mill"] = MillJson(ShownFigures(r));
    return j;
}

ordered_json CsvReportJson(const std::string& file, const TKidoriRecords& r, const TKidoriView& view,
                           const MainResult& result)
{
    ordered_json j;
    j["file"] = file;
    j["ok"] = true;
    ordered_json log;
    log["Keikyu"] = r.Log.Keikyu;
    log["KeiV"] = r.Log.KeiV;
    log["KeiVAlw"] = r.Log.KeiVAlw;
    j["log"] = std::move(log);
    j["selection"] = selectionJson(r, result);
    j["texts"] = {{"KanwaEdt", view.KanwaEdt}};
    j["mill"] = MillJson(ShownFigures(r));
    return j;
}

// Reads the layout from the work pattern's slot, so it must run while that slot still holds the
// layout in question. Whether the work succeeded is the caller's word, passed as ok.
ordered_json GeneratedJson(const TKidoriRecords& r, bool ok)
{
    const TPtn& w = r.Patterns.Pattern[WorkPattern];
    ordered_json j;
    j["ok"] = ok;
    j["Rotation"] = r.Log.Rotation;
    j["NaisetsuEn"] = point(r.Log.NaisetsuEn);
    j["Keikyu"] = w.Keikyu;
    j["BuzaiNum"] = w.BuzaiNum;
    j["ZaishuNum"] = w.ZaishuNum;
    ordered_json members = ordered_json::array();
    // The second bound keeps the loop inside the member array even if the count is larger;
    // BuzaiNum above still reports the count as stored.
    for (int i = 0; i < w.BuzaiNum && i < MaxBuzai; ++i) {
        const TBuzai& b = w.Buzai[static_cast<std::size_t>(i)];
        members.push_back({{"Zaishu", b.Zaishu}, {"Muki", b.Muki}, {"X", b.X}, {"Y", b.Y}});
    }
    j["Buzai"] = std::move(members);
    // Whether the layout can be sawn on this log, and its least distance to the allowance
    // outline; both absent without a layout, the distance also where it cannot be measured.
    if (w.BuzaiNum > 0) {
        const LayoutSoundness s = CheckPattern(r.Log, r.Zaishu, r.SetJoken.Shinmochi, w);
        j["sound"] = s.Sound;
        // A distance that is not finite is left out, since it would otherwise be written as null.
        if (std::isfinite(s.Clearance)) j["clearance"] = s.Clearance;
    }
    j["mill"] = MillJson(FiguresOf(r.Log, r.Zaishu, w));
    return j;
}

// The three optional texts become empty strings, so a reader finds all the keys whether or not
// there was a result to describe.
ordered_json AdoptedTexts(const ResultTexts& texts, const std::string& kanwaEdt)
{
    ordered_json t;
    t["status3"] = texts.Status3;
    t["KanwaEdt"] = kanwaEdt;
    t["BudomariEdt"] = texts.BudomariEdt.value_or("");
    t["KyodanEdt"] = texts.KyodanEdt.value_or("");
    t["KimawashiEdt"] = texts.KimawashiEdt.value_or("");
    return t;
}

// Having no log, selection, texts or mill section, this object gives a CSV row that is empty after
// file and ok, but for the fallback column. The message itself does not appear in that row.
ordered_json FailureJson(const std::string& file, const std::string& error)
{
    ordered_json j;
    j["file"] = file;
    j["ok"] = false;
    j["error"] = error;
    return j;
}

// The columns must come in the order in which CsvRow appends its cells, and both need the same
// flags. A new column therefore has to be added at the same place in the two functions.
std::string CsvHeader(bool generate, bool optimise, bool fallback, CsvValueColumns value)
{
    std::string h = "file,ok,Keikyu,K,KeiV,KeiVAlw,Selected,Budomari,SawCuts,ExtraCuts,Turns,ExtraTurns,candidates,"
                     "relaxations";
    if (generate) h += ",gen_ok,gen_members,gen_yield,gen_sound";
    if (optimise) h += ",opt_ok,opt_members,opt_yield,opt_clearance";
    if (fallback) h += ",fallback";
    h += ",log_volume,sawn_volume,finished_volume,seizai_budomari";
    if (generate) h += ",gen_sawn_volume,gen_finished_volume,gen_seizai_budomari";
    if (optimise) h += ",opt_sawn_volume,opt_finished_volume,opt_seizai_budomari";
    if (value.Value) {
        // The log's cost appears once, beside the shown pattern's value; the gen_ and opt_ groups
        // repeat only the value and the margin.
        h += value.Margin ? ",value,log_cost,margin" : ",value";
        if (generate) h += value.Margin ? ",gen_value,gen_margin" : ",gen_value";
        if (optimise) h += value.Margin ? ",opt_value,opt_margin" : ",opt_value";
    }
    return h;
}

std::string CsvRow(const ordered_json& j, bool generate, bool optimise, bool fallback, CsvValueColumns value)
{
    // A field of a section of the report, empty where the section or the field is absent.
    auto field = [&j](const char* section, const char* key) {
        // Both keys are tested first because [] on a const JSON object must not be used with a key
        // that is absent.
        if (!j.contains(section) || !j[section].contains(key)) return std::string();
        return csvValue(j[section][key]);
    };
    std::string row = csvField(j["file"].get<std::string>()) + "," + (j["ok"].get<bool>() ? "true" : "false");
    row += "," + field("log", "Keikyu");
    row += "," + field("selection", "K");
    for (const char* key : {"KeiV", "KeiVAlw"}) row += "," + field("log", key);
    for (const char* key : {"Selected", "Budomari", "SawCuts", "ExtraCuts", "Turns", "ExtraTurns"})
        row += "," + field("selection", key);
    // The cell holds how many candidates there are, not the list. A failed log gets an empty cell,
    // so it can be told from a log with 0 candidates.
    row += "," + (j.contains("selection") ? std::to_string(j["selection"]["candidates"].size()) : std::string());
    row += "," + (j.contains("texts") ? csvField(relaxations(j["texts"]["KanwaEdt"].get<std::string>())) : std::string());
    // GeneratedJson does not write "Budomari", so the yield cell is empty unless the caller has
    // added that key to the section.
    if (generate)
        for (const char* key : {"ok", "BuzaiNum", "Budomari", "sound"}) row += "," + field("generated", key);
    if (optimise)
        for (const char* key : {"ok", "BuzaiNum", "Budomari", "clearance"}) row += "," + field("optimised", key);
    // The mere presence of the key counts, whatever its value. Unlike its neighbours this cell is
    // never empty: it reads false when there is no optimised section.
    if (fallback) row += std::string(",") + (j.contains("optimised") && j["optimised"].contains("fallback") ? "true" : "false");
    for (const char* key : {"LogVolume", "SawnVolume", "FinishedVolume", "SeizaiBudomari"}) row += "," + field("mill", key);
    // The figures of the generated and the optimised work pattern, empty where there is none.
    auto work = [&](const char* section) {
        for (const char* key : {"SawnVolume", "FinishedVolume", "SeizaiBudomari"}) {
            const bool has = j.contains(section) && j[section].contains("mill") && j[section]["mill"].contains(key);
            row += "," + (has ? csvValue(j[section]["mill"][key]) : std::string());
        }
    };
    if (generate) work("generated");
    if (optimise) work("optimised");
    if (value.Value) {
        // The value of a section's object, empty where there is none.
        auto money = [&](const ordered_json* of, const char* key) {
            // A null pointer stands for a section that is absent, so one test covers a missing
            // section, a missing value and a missing key.
            const bool has = of && of->contains("value") && (*of)["value"].contains(key);
            row += "," + (has ? csvValue((*of)["value"][key]) : std::string());
        };
        const ordered_json* shown = j.contains("value") ? &j : nullptr;
        money(shown, "Value");
        if (value.Margin) {
            money(shown, "LogCost");
            money(shown, "Margin");
        }
        // Generated and optimised sections each carry a value object of their own, read in the
        // same way as the report's.
        auto workMoney = [&](const char* section) {
            const ordered_json* of = j.contains(section) ? &j[section] : nullptr;
            money(of, "Value");
            if (value.Margin) money(of, "Margin");
        };
        if (generate) workMoney("generated");
        if (optimise) workMoney("optimised");
    }
    return row;
}

}  // namespace lumbrevia::cli

namespace lumbrevia::cli {

std::string SummaryText(const nlohmann::ordered_json& j)
{
    std::string s = j["file"].get<std::string>() + "\n";
    if (!j["ok"].get<bool>()) {
        std::string error = j["error"].get<std::string>();
        // Each CR LF pair becomes one space, so a message of several lines fits on the single
        // indented line below the file name: "a\r\nb" gives "a b".
        for (std::size_t at; (at = error.find("\r\n")) != std::string::npos;) error.replace(at, 2, " ");
        return s + "  " + error + "\n";
    }
    // From here on the keys are read without a test, so the report must come from ReportJson.
    const auto& log = j["log"];
    const auto& t = j["texts"];
    const auto& status = t["status"];
    s += "  材長 " + t["ZaichoEdt"].get<std::string>() + " mm, 曲がり矢高 " + t["MagariREdt"].get<std::string>() +
         " mm (位置 " + t["MagariZEdt"].get<std::string>() + " mm), 断面数 " + std::to_string(log["LNum"].get<int>()) + "\n";
    s += " " + status[1].get<std::string>() + " " + status[2].get<std::string>() + " " + t["HenpeiEdt"].get<std::string>() + "\n";
    s += " " + status[4].get<std::string>() + "\n";
    s += " " + status[3].get<std::string>() + "  " + t["PtnSelPnl"].get<std::string>() + " " + t["KanwaEdt"].get<std::string>() + "\n";
    // The yield and cutting texts describe a chosen pattern, so the line is dropped when Selected
    // is negative.
    if (j["selection"]["Selected"].get<int>() >= 0)
        s += " " + t["BudomariEdt"].get<std::string>() + " " + t["KyodanEdt"].get<std::string>() + " " +
             t["KimawashiEdt"].get<std::string>() + " " + t["KaitenCB"].get<std::string>() + "\n";
    if (j.contains("mill")) {
        const auto& m = j["mill"];
        // The log's volume is printed with or without a pattern; the sawn figures follow on the
        // same line only when one is selected.
        s += Format("  原木材積(末口二乗法) %.4f m³", m["LogVolume"].get<double>());
        if (j["selection"]["Selected"].get<int>() >= 0)
            s += Format("，製材材積 挽き %.4f / 仕上げ %.4f m³，製材歩留り %.1f%%", m["SawnVolume"].get<double>(),
                        m["FinishedVolume"].get<double>(), m["SeizaiBudomari"].get<double>());
        s += "\n";
    }
    if (j.contains("value") && j["texts"].contains("ValueEdt")) s += " " + j["texts"]["ValueEdt"].get<std::string>() + "\n";
    return s;
}

// Changes the records it is given: the member's wane is prepared in them first and then summed up.
// Pass a copy if the earlier state is still needed.
ordered_json WaneJson(TKidoriRecords& r, int memberNo)
{
    // A member that cannot be prepared gives a JSON null, not an empty object, so the caller can
    // test for it with is_null().
    if (!PrepareWane(memberNo, r.Patterns, r.Zaishu, r.Log)) return nullptr;
    // Set before the summary, which is made from r.Log, so that the log names the same member as
    // the JSON.
    r.Log.MarumiNo = memberNo;
    const WaneSummary w = SummariseWane(r.Log);
    ordered_json j;
    j["MarumiNo"] = memberNo;
    j["MarumiEdge"] = r.Log.MarumiEdge;
    j["Sections"] = w.Sections;
    j["status"] = w.Status;
    return j;
}

}  // namespace lumbrevia::cli
