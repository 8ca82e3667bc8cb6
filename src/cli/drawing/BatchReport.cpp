/*
 * Gathers a batch of logs into one HTML or PDF report: a drawing page per log that was read, then
 * a summary table with totals and, if one was set, a plan table. OpenBatchReport picks the writer
 * by the path's suffix. AddLog draws its page at once and keeps a ReportRow, AddFailure keeps a
 * row alone, and Finish sums the rows with Summarize and lets the writer print them. Conditions
 * have to be set before the first page is drawn to appear on it, and the plan before Finish. One
 * log with a price list gives the whole table its value column.
 */
#include "cli/BatchReport.h"
#include "cli/drawing/LogSheet.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "core/Format.h"
#include "core/Platform.h"
#include "plot/XYImage.h"
#include "render/QtCanvas.h"
#include "render/Sheet.h"
#include "selection/Annotation.h"
#include "selection/DrawResult.h"
#include "selection/Zaiseki.h"

namespace lumbrevia::cli {

namespace {

namespace fs = std::filesystem;

// Indexed like ZaishuNum: totalLines pairs name k with count k, so the two orders must stay the
// same.
const char* const KindNames[3] = {"正角", "平角24cm", "平角27cm"};

std::string baseName(const std::string& path) { return fs::path(path).filename().string(); }

std::string lower(std::string s)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // the bytes of a non-ASCII suffix can have.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The relaxations as the window's field shows them, without the field's label.
std::string withoutLabel(const std::string& text)
{
    // The full-width colon is looked for first, in the whole text, and the ASCII one only if there
    // is none. The full-width one takes several bytes, hence the step by colon.size().
    for (const std::string colon : {"：", ":"}) {
        const std::size_t at = text.find(colon);
        if (at != std::string::npos) {
            std::string v = text.substr(at + colon.size());
            const std::size_t first = v.find_first_not_of(' ');
            // A label with nothing but blanks after it gives an empty string, while a text without
            // a colon comes back whole.
            return first == std::string::npos ? std::string() : v.substr(first);
        }
    }
    return text;
}

std::string yieldText(double budomari) { return Format("%.1f", budomari); }

// Where the pattern shown comes from, when it is not the table's.
std::string originNote(ResultOrigin origin, bool withoutDefault)
{
    switch (origin) {
    case ResultOrigin::Table: return std::string();
    case ResultOrigin::Generated: return "自動生成の木取り";
    case ResultOrigin::Optimised: return withoutDefault ? "最適化の木取り（既定パターンなし）" : "最適化の木取り";
    }
    return std::string();
}

}  // namespace

// Display texts are copied from the view, while the volumes and the value are worked out again
// from the records. The records decide whether there is a pattern, through Selected.
TitleBlock LogTitleBlock(const std::string& file, const TKidoriRecords& r, const TKidoriView& view,
                         const std::string& date, ShownPattern shown)
{
    TitleBlock t;
    t.Note = originNote(shown.Origin, shown.WithoutDefault);
    // The origin of a pattern takes precedence; Beyond gets the note only when originNote had
    // nothing to say.
    if (t.Note.empty() && !shown.Beyond.empty()) t.Note = shown.Beyond;
    t.LogFile = baseName(file);
    t.Pattern = view.Status[3];
    t.Kanwa = view.KanwaEdt;
    t.Henpei = view.HenpeiEdt;
    t.Date = date;
    if (r.Patterns.Selected >= 0) {
        t.Budomari = view.BudomariEdt;
        t.Kyodan = view.KyodanEdt;
        t.Kimawashi = view.KimawashiEdt;
    } else {
        // Without a pattern the fields keep their design texts, which mean nothing on paper.
        t.Budomari = "歩留り: —";
        t.Kyodan = "鋸断数: —";
        t.Kimawashi = "木回し: —";
    }
    const MillTexts m = MillTextsOf(ShownFiguresOf(r.Log, r.Zaishu, r.Patterns), ShowsPattern(r.Patterns));
    t.LogVolume = m.LogVolume;
    t.LumberVolume = m.LumberVolume;
    t.SeizaiBudomari = m.SeizaiBudomari;
    // Without a price list the value field keeps the default of TitleBlock.
    if (shown.Prices)
        t.Value = ValueText(ShownValueOf(r.Log, r.Zaishu, r.Patterns, *shown.Prices), ShowsPattern(r.Patterns));
    return t;
}

// The routine returned holds a reference to r, so it must be run while those records still exist.
// Both writers pass it straight on to the sheet drawing.
DrawingRoutine LogDrawing(const TKidoriRecords& r)
{
    return [&r](TXYImage& image) {
        // Drawing works on a copy, so whatever it does to the patterns stays out of the records;
        // the annotation gets the same copy after the result has been drawn from it.
        TPatterns patterns = r.Patterns;
        DrawResult(image, -1, r.Log, r.Zaishu, patterns);
        DrawAnnotation(image, r.Log, r.Zaishu, patterns);
    };
}

// Local time to the minute. Each writer takes it once when it is constructed and prints that one
// text throughout, so a long batch does not show changing times.
std::string SheetDate() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm")).toStdString(); }

namespace {


// The lines under the summary table.
std::vector<std::string> totalLines(const ReportSummary& s, const std::vector<ReportRow>& rows)
{
    std::vector<std::string> lines;
    lines.push_back("原木 " + std::to_string(s.Logs) + " 本（読めなかった原木 " + std::to_string(s.Failed) + " 本）");
    std::string kinds = "材種別本数: ";
    for (int k = 0; k < 3; ++k)
        kinds += std::string(k ? "，" : "") + KindNames[k] + " " + std::to_string(s.ZaishuNum[static_cast<std::size_t>(k)]) + " 本";
    lines.push_back(kinds);
    // Logs includes the failed ones: 10 logs with 1 failed and 2 without a pattern leave 7. With
    // none left, the yield lines show a dash instead of a meaningless 0.0.
    const int withPattern = s.Logs - s.Failed - s.WithoutPattern;
    lines.push_back(withPattern > 0 ? "平均歩留り（材積加重）: " + yieldText(s.MeanBudomari) + "%（パターンのある原木 " +
                                          std::to_string(withPattern) + " 本）"
                                    : std::string("平均歩留り: —（パターンのある原木なし）"));
    lines.push_back(Format("原木材積(末口二乗法): %.4f m³（パターンのある原木 %.4f m³）", s.LogVolume, s.PatternLogVolume));
    lines.push_back(withPattern > 0
                        ? Format("製材材積: 挽き %.4f m³，仕上げ %.4f m³　製材歩留り: %.1f%%", s.SawnVolume,
                                 s.FinishedVolume, s.SeizaiBudomari)
                        : std::string("製材材積: —　製材歩留り: —"));
    if (s.Priced) {
        std::string value = "価値合計: " + YenText(s.Value);
        // LogCost can be read here because Summarize sets it in the same step as Margin.
        if (s.Margin) value += "（原木 " + YenText(*s.LogCost) + "，差益 " + YenText(*s.Margin) + "，パターンのある原木）";
        lines.push_back(value);
    }
    // This line is printed even for a count of 0; the names follow it, the first after a wide
    // space and the others after a comma.
    std::string none = "パターンなし: " + std::to_string(s.WithoutPattern) + " 本";
    bool first = true;
    for (const ReportRow& r : rows) {
        if (r.Ok && r.Selected < 0) {
            none += (first ? "　" : "，") + baseName(r.File);
            first = false;
        }
    }
    lines.push_back(none);
    // The names are gathered apart from the line because the count, known only after the loop,
    // stands before them.
    std::string served;
    int servedCount = 0;
    for (const ReportRow& r : rows) {
        if (r.Ok && r.Selected >= 0 && r.WithoutDefault) {
            served += (servedCount ? "，" : "　") + baseName(r.File);
            ++servedCount;
        }
    }
    if (servedCount > 0)
        lines.push_back("既定パターンなし・最適化の木取り: " + std::to_string(servedCount) + " 本" + served);
    // Covers logs that still have no pattern but carry a Beyond text, which is printed after each
    // name.
    std::string beyond;
    for (const ReportRow& r : rows)
        if (r.Ok && r.Selected < 0 && !r.Beyond.empty()) beyond += (beyond.empty() ? "　" : "，") + baseName(r.File) + " " + r.Beyond;
    if (!beyond.empty()) lines.push_back("パターンなしの原木を最適化すると:" + beyond);
    return lines;
}

// The cells of one row of the summary table; priced: with the value column before the last.
std::vector<std::string> rowCells(std::size_t index, const ReportRow& r, bool priced)
{
    // Every path through this function must give the same number of cells, in the order of the
    // table heads: 11, or 12 with the value. For a failed log that is 2 here, 8 blanks, the
    // optional value and the error.
    std::vector<std::string> c = {std::to_string(index + 1), baseName(r.File)};
    if (!r.Ok) {
        c.insert(c.end(), {"", "", "", "", "", "", "", ""});
        if (priced) c.push_back("");
        c.push_back(r.Error);
        return c;
    }
    c.push_back(std::to_string(r.Keikyu));
    if (r.Selected < 0) {
        // The log's own volume is known without a pattern, so it is shown while the yields and the
        // counts stay blank.
        c.insert(c.end(), {"なし", "", Format("%.4f", r.Mill.LogVolume), "", "", "", ""});
        if (priced) c.push_back("");
        c.push_back(r.Kanwa);
        return c;
    }
    // Only a pattern of the table has a number worth printing; a generated or optimised one is
    // named by its origin.
    c.push_back(r.Origin == ResultOrigin::Generated   ? std::string("自動生成")
                : r.Origin == ResultOrigin::Optimised ? std::string("最適化")
                                                      : std::to_string(r.Selected));
    c.push_back(yieldText(r.Budomari));
    c.push_back(Format("%.4f", r.Mill.LogVolume));
    c.push_back(yieldText(r.Mill.SeizaiBudomari));
    for (int n : r.ZaishuNum) c.push_back(std::to_string(n));
    // priced holds for the whole report, so a log that came without a price list still needs an
    // empty cell to keep its last column in place.
    if (priced) c.push_back(r.Value ? YenText(r.Value->Value) : std::string());
    c.push_back(r.Kanwa);
    return c;
}

// The order is that of rowCells. A column added here also needs a cell on each path there, a width
// in PdfReport::summary, and a check of the text column numbers in both writers.
const std::vector<std::string> TableHeads = {"No.",        "原木", "径級 cm", "パターン", "歩留り %", "材積 m³",
                                             "製材歩留り%", "正角", "平角24",  "平角27",   "緩和条件・備考"};
const std::vector<std::string> PricedTableHeads = {"No.",  "原木",   "径級 cm", "パターン", "歩留り %", "材積 m³", "製材歩留り%",
                                                   "正角", "平角24", "平角27",  "価値",     "緩和条件・備考"};

const std::string PlanTitle = "木取り計画（1本ずつの木取りとの比較）";

// The plan's table: the log and the two patterns are text, the rest figures.
bool planTextColumn(std::size_t c) { return c == 1 || c == 2 || c == 7 || c == 9; }

std::string flatten(std::string s)
{
    // CRLF goes first so that it becomes one space and leaves no stray carriage return:
    // "a\r\nb\nc" gives "a b c". The loop ends because the replacement holds no new pair.
    for (std::size_t at; (at = s.find("\r\n")) != std::string::npos;) s.replace(at, 2, " ");
    std::replace(s.begin(), s.end(), '\n', ' ');
    return s;
}

std::string html(const std::string& s)
{
    std::string out;
    // The page is UTF-8: a byte of a file name that is no UTF-8 shows as the replacement
    // character, as it does in the drawing's title block.
    for (char c : QString::fromStdString(flatten(s)).toStdString()) {
        // Going byte by byte is sound in UTF-8: the bytes of a multi-byte character are all 80 or
        // above and cannot match these four.
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string now() { return SheetDate(); }

// A report of pages: one per log as it comes, the summary's rows kept, the summary written
// by Finish.
class ReportOfPages : public BatchReport {
public:
    // The row is filled first but stored only after page has returned, so a log whose page throws
    // leaves no row behind.
    void AddLog(const std::string& file, const TKidoriRecords& records, const TKidoriView& view,
                ShownPattern shown) override
    {
        ReportRow row;
        row.Origin = shown.Origin;
        row.WithoutDefault = shown.WithoutDefault;
        row.Beyond = shown.Beyond;
        row.File = file;
        row.Ok = true;
        row.Keikyu = records.Log.Keikyu;
        row.Selected = records.Patterns.Selected;
        // An index outside the pattern table is brought to -1 in the else branch, so the code that
        // reads rows only has to test for Selected below 0.
        if (row.Selected >= 0 && row.Selected < PatternCount) {
            const TPtn& ptn = records.Patterns.Pattern[static_cast<std::size_t>(row.Selected)];
            row.Budomari = ptn.Budomari;
            row.ZaishuNum = ptn.ZaishuNum;
            row.Mill = FiguresOf(records.Log, records.Zaishu, ptn);
            if (shown.Prices) row.Value = ValueOf(records.Log, records.Zaishu, ptn, *shown.Prices);
        } else {
            row.Selected = -1;
            row.Mill = FiguresOf(records.Log);
            if (shown.Prices) row.Value = LogValueOf(records.Log, *shown.Prices);
        }
        // Stays set once any log is priced. The table is printed at the end, so rows stored
        // earlier get the column too.
        if (shown.Prices) priced_ = true;
        row.Kanwa = withoutLabel(view.KanwaEdt);
        page(file, records, view, shown);
        rows_.push_back(row);
    }

    // No page is drawn for such a file; it takes its place among the rows in the order of the
    // calls, so the table's numbering counts it.
    void AddFailure(const std::string& file, const std::string& error) override
    {
        ReportRow row;
        row.File = file;
        row.Error = error;
        rows_.push_back(row);
    }

    // Kept until summary prints it after the main table; a later call replaces the earlier plan.
    void SetPlan(TPlanSummary plan) override { plan_ = std::move(plan); }
    // The writers read these while drawing the first page, so lines set after that page are not
    // shown.
    void SetConditions(std::vector<std::string> lines) override { conditions_ = std::move(lines); }

    // A second call writes nothing and returns the first result. The flag is set before summary
    // runs, so if that throws, a further call returns false instead of writing the end twice.
    bool Finish() override
    {
        if (finished_) return written_;
        finished_ = true;
        written_ = summary(rows_, Summarize(rows_));
        return written_;
    }

protected:
    // Called once for each log that was read, in the order of AddLog, before its row is stored.
    virtual void page(const std::string& file, const TKidoriRecords& records, const TKidoriView& view,
                      ShownPattern shown) = 0;
    // Called at most once, after the last page; it has to complete the output and returns whether
    // that worked.
    virtual bool summary(const std::vector<ReportRow>& rows, const ReportSummary& totals) = 0;
    const std::optional<TPlanSummary>& plan() const { return plan_; }
    const std::vector<std::string>& conditions() const { return conditions_; }

private:
    std::optional<TPlanSummary> plan_;
    std::vector<std::string> conditions_;
    std::vector<ReportRow> rows_;
    bool finished_ = false;
    bool written_ = false;

protected:
    bool priced_ = false;  // a log came with a price list: the table has the value column
};

// A text file written as every output is (ReplacingFile): through a link into the file it
// points to, beside that file as it is written, put in its place only once it is complete, so
// that a run that fails half-way leaves the file that stood there as it was.
class WholeFile {
public:
    // A file that cannot be opened does not throw here: file_ stays null and good() is false,
    // which IsOpen passes on to OpenBatchReport.
    explicit WholeFile(const std::string& path)
    {
        try {
            file_ = std::make_unique<ReplacingFile>(path);
        } catch (const FileError&) {
        }
    }
    // Once false it stays false, since neither a missing file nor a failed write is tried again.
    bool good() const { return file_ && !failed_; }
    WholeFile& operator<<(const std::string& s)
    {
        buffer_ += s;
        // Small pieces gather until there are 65536 bytes, then go out in one write.
        if (buffer_.size() >= 1 << 16) drain();
        return *this;
    }
    WholeFile& operator<<(const char* s) { return *this << std::string(s); }
    WholeFile& operator<<(int n) { return *this << std::to_string(n); }
    // The rest of the buffer has to be written before the file is put in place. A write that
    // failed earlier also ends here as false, so callers of operator<< need not check each piece.
    bool commit()
    {
        drain();
        if (!good()) return false;
        try {
            file_->Commit();
        } catch (const FileError&) {
            return false;
        }
        return true;
    }

private:
    // The buffer is emptied even when nothing can be written, so that after a failure a long batch
    // does not pile up its pages in memory.
    void drain()
    {
        if (good()) {
            try {
                file_->Write(buffer_);
            } catch (const FileError&) {
                failed_ = true;
            }
        }
        buffer_.clear();
    }

    std::unique_ptr<ReplacingFile> file_;
    std::string buffer_;
    bool failed_ = false;
};

// The head is written by the constructor, a section by each page, and the closing tags by summary,
// which then commits. Without Finish nothing is put in place at the path.
class HtmlReport : public ReportOfPages {
public:
    explicit HtmlReport(const std::string& path) : out_(path), date_(now())
    {
        // One sheet to a printed page: the drawing is sized to what an A4 landscape page holds
        // inside its margins, with the heading (and, on the first page, the conditions) above it.
        out_ << "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n"
             << "<title>木取り日報 " << html(date_) << "</title>\n<style>\n"
             << "@page { size: A4 landscape; margin: 8mm 8mm 10mm 8mm;\n"
             << "  @bottom-right { content: counter(page) \" / \" counter(pages); font-size: 8pt; } }\n"
             << "body { font-family: \"IPAGothic\", \"Noto Sans CJK JP\", sans-serif; margin: 0 auto; max-width: 297mm; }\n"
             << "section.log { break-after: page; page-break-after: always; break-inside: avoid; }\n"
             << "section.log svg { display: block; height: 172mm; width: auto; max-width: 100%; margin: 0 auto; }\n"
             << "h2 { font-size: 11pt; margin: 0 0 1.5mm 0; }\n"
             << "p.conditions { font-size: 7.5pt; margin: 0 0 1mm 0; }\n"
             << "table { border-collapse: collapse; margin: 4mm 0; }\n"
             << "th, td { border: 1px solid #555; padding: 1mm 2mm; }\n"
             << "td.n { text-align: right; }\n"
             << "</style>\n</head>\n<body>\n";
    }
    // The head is far shorter than the write buffer, so at this point the answer tells only
    // whether the file could be opened.
    bool IsOpen() const { return out_.good(); }

protected:
    void page(const std::string& file, const TKidoriRecords& records, const TKidoriView& view,
              ShownPattern shown) override
    {
        // Numbers pages from 1 and leaves failed files out, so it can differ from the table's
        // number: with a failure between two logs, the second log is page 2 but row 3.
        ++pages_;
        QByteArray svg = SheetSvg(LogTitleBlock(file, records, view, date_, shown), LogDrawing(records));
        // The document's own prolog has no place inside HTML.
        const qsizetype at = svg.indexOf("<svg");
        // A position of 0 needs no cut and -1 means the tag was not found; both leave the text as
        // it is.
        if (at > 0) svg.remove(0, at);
        out_ << "<section class=\"log\" id=\"log-" << pages_ << "\">\n<h2>" << pages_ << ". " << html(baseName(file))
             << "</h2>\n";
        if (pages_ == 1)
            for (const std::string& line : conditions()) out_ << "<p class=\"conditions\">" << html(line) << "</p>\n";
        out_ << svg.toStdString() << "\n</section>\n";
    }

    bool summary(const std::vector<ReportRow>& rows, const ReportSummary& totals) override
    {
        out_ << "<section class=\"summary\">\n<h1>木取り日報 集計</h1>\n<p>" << html(date_) << "</p>\n";
        // With no log page to carry them, the conditions go here, so a batch of nothing but
        // failures still lists them.
        if (pages_ == 0)
            for (const std::string& line : conditions()) out_ << "<p class=\"conditions\">" << html(line) << "</p>\n";
        out_ << "<table>\n<tr>";
        for (const std::string& h : priced_ ? PricedTableHeads : TableHeads) out_ << "<th>" << html(h) << "</th>";
        out_ << "</tr>\n";
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const std::vector<std::string> cells = rowCells(i, rows[i], priced_);
            out_ << "<tr>";
            // The log's name and the closing remark are text; the columns between and the row
            // number are set to the right as figures.
            for (std::size_t c = 0; c < cells.size(); ++c)
                out_ << (c == 1 || c + 1 == cells.size() ? "<td>" : "<td class=\"n\">") << html(cells[c]) << "</td>";
            out_ << "</tr>\n";
        }
        out_ << "</table>\n";
        for (const std::string& line : totalLines(totals, rows)) out_ << "<p>" << html(line) << "</p>\n";
        out_ << "</section>\n";
        if (plan()) planSection(*plan());
        out_ << "</body>\n</html>\n";
        // The commit comes after the last tag; its result is what Finish returns.
        return out_.commit();
    }

private:
    // Heads and cells are printed as they come, with no check that their counts agree; a plan
    // without rows still gets its heads and lines.
    void planSection(const TPlanSummary& plan)
    {
        out_ << "<section class=\"plan\">\n<h1>" << html(PlanTitle) << "</h1>\n<p>" << html(date_) << "</p>\n<table>\n<tr>";
        for (const std::string& h : plan.Heads) out_ << "<th>" << html(h) << "</th>";
        out_ << "</tr>\n";
        for (const std::vector<std::string>& cells : plan.Rows) {
            out_ << "<tr>";
            for (std::size_t c = 0; c < cells.size(); ++c)
                out_ << (planTextColumn(c) ? "<td>" : "<td class=\"n\">") << html(cells[c]) << "</td>";
            out_ << "</tr>\n";
        }
        out_ << "</table>\n";
        for (const std::string& line : plan.Lines) out_ << "<p>" << html(line) << "</p>\n";
        out_ << "</section>\n";
    }

    WholeFile out_;
    std::string date_;
    int pages_ = 0;
};

// Draws with one painter on pages of fixed millimetre positions, multiplied by DotsPerMm. Each
// page, of a log or of a table, is begun through nextPage, which keeps pageNo_ true for the number
// printed and for the test for the first page.
class PdfReport : public ReportOfPages {
public:
    explicit PdfReport(const std::string& path)
        : pdf_(QString::fromStdString(path), QStringLiteral("Lumbrevia 木取り日報")), date_(now())
    {
    }
    bool IsOpen() const { return pdf_.IsOpen(); }

protected:
    void page(const std::string& file, const TKidoriRecords& records, const TKidoriView& view,
              ShownPattern shown) override
    {
        nextPage();
        DrawSheet(pdf_.Painter(), pdf_.DotsPerMm(), LogTitleBlock(file, records, view, date_, shown), LogDrawing(records));
        // The sheet is drawn over the whole page: the margins' texts come after it.
        if (pageNo_ == 1) conditionsInMargin();
        pageNumber();
    }

    bool summary(const std::vector<ReportRow>& rows, const ReportSummary& totals) override
    {
        // The tables span 277 mm, a landscape A4 page of 297 mm less 10 mm on each side. Each
        // width list below has to add up to that, as 12+44+18+22+20+22+27+15+15+15+67 does, and
        // needs one entry per head.
        std::vector<std::vector<std::string>> cells;
        for (std::size_t i = 0; i < rows.size(); ++i) cells.push_back(rowCells(i, rows[i], priced_));
        // Column widths in millimetres; the last takes what is left of the 277 mm.
        if (priced_)
            table("木取り日報 集計", PricedTableHeads, cells, {12, 40, 16, 20, 18, 20, 25, 13, 13, 13, 32, 55},
                  [](std::size_t c) { return c == 1 || c == 11; }, totalLines(totals, rows));
        else
            table("木取り日報 集計", TableHeads, cells, {12, 44, 18, 22, 20, 22, 27, 15, 15, 15, 67},
                  [](std::size_t c) { return c == 1 || c == 10; }, totalLines(totals, rows));
        // The plan has ten columns by these widths; table draws as many columns as there are
        // widths, so further heads or cells would not show.
        if (plan())
            table(PlanTitle, plan()->Heads, plan()->Rows, {12, 40, 46, 14, 14, 14, 20, 46, 20, 51}, planTextColumn,
                  plan()->Lines);
        return pdf_.Finish();
    }

private:
    // A table on as many pages as it needs, each headed by the title, and the lines under it.
    void table(const std::string& title, const std::vector<std::string>& heads,
               const std::vector<std::vector<std::string>>& rows, const std::vector<double>& widths,
               bool (*textColumn)(std::size_t), const std::vector<std::string>& lines)
    {
        QPainter& p = pdf_.Painter();
        const double mm = pdf_.DotsPerMm();
        // Rows stop at 200 mm because the page number begins at 202 mm. With the heads at 26 mm
        // and rows of 6.5 mm from 32.5 mm on, 25 rows fit a page.
        const double left = 10 * mm, rowHeight = 6.5 * mm, bottom = 200 * mm;
        double y = 0;
        // size is in millimetres and is cut down to whole dots, as setPixelSize takes an integer.
        auto font = [&](double size, bool bold = false) {
            QFont f = DrawingFont(0);
            f.setPixelSize(static_cast<int>(size * mm));
            f.setBold(bold);
            p.setFont(f);
        };
        // Begins a page and puts y back to 26 mm. nextPage must come first because the page number
        // and the first-page test read the count it raises; the title's font is set after those
        // two, since they set their own.
        auto heading = [&](bool continued) {
            nextPage();
            pageNumber();
            if (pageNo_ == 1) conditionsInMargin();
            font(6, true);
            p.setPen(Qt::black);
            p.drawText(QPointF(left, 18 * mm), QString::fromStdString(continued ? title + "（続き）" : title));
            font(3.5);
            p.drawText(QPointF(200 * mm, 18 * mm), QStringLiteral("Lumbrevia  ") + QString::fromStdString(date_));
            y = 26 * mm;
        };
        // Draws one row at y and moves y below it. It does not check for room; the loop over the
        // rows does that beforehand.
        auto tableRow = [&](const std::vector<std::string>& cells, bool head) {
            font(3.6, head);
            double x = left;
            p.setPen(QPen(Qt::black, 0.25 * mm));
            for (std::size_t c = 0; c < widths.size(); ++c) {
                const QRectF cell(x, y, widths[c] * mm, rowHeight);
                // The shading goes under the frame; filled afterwards it would cover the inner
                // half of the lines.
                if (head) p.fillRect(cell, QColor(230, 230, 230));
                p.drawRect(cell);
                const QRectF inner = cell.adjusted(1.5 * mm, 0, -1.5 * mm, 0);
                // Heads stand on the left even above columns of figures.
                const bool number = !head && !textColumn(c);
                // A row has one fixed height, so a text is flattened to one line and cut with an
                // ellipsis at the cell's inner width. The metrics are taken for the painter's own
                // device, as the PDF's resolution differs from the screen's. A missing cell is
                // drawn empty.
                const QString text = QFontMetricsF(p.font(), p.device())
                                         .elidedText(QString::fromStdString(c < cells.size() ? flatten(cells[c]) : ""),
                                                     Qt::ElideRight, inner.width());
                p.drawText(inner, Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft), text);
                x += widths[c] * mm;
            }
            y += rowHeight;
        };
        heading(false);
        tableRow(heads, true);
        for (const std::vector<std::string>& cells : rows) {
            // Tested before the row is drawn, so that no row crosses the limit; the new page
            // repeats the heads.
            if (y + rowHeight > bottom) {
                heading(true);
                tableRow(heads, true);
            }
            tableRow(cells, false);
        }
        y += 8 * mm;
        font(4.2);
        // Every line whole, wrapped over as many lines (and pages) as it takes.
        for (const std::string& line : lines) {
            const QString text = QString::fromStdString(line);
            // Measures the wrapped text at the table's width, with a height large enough not to
            // limit it, so that the need for a new page is known before drawing.
            const QRectF need = p.boundingRect(QRectF(left, 0, 277 * mm, 1e6), Qt::AlignLeft | Qt::TextWordWrap, text);
            if (y + need.height() > bottom) {
                heading(true);
                // The lines go on at 26 + 8 = 34 mm, and the font is set again because heading
                // leaves its smaller one.
                y += 8 * mm;
                font(4.2);
            }
            // One dot more than measured leaves room for rounding.
            p.drawText(QRectF(left, y, 277 * mm, need.height() + 1), Qt::AlignLeft | Qt::TextWordWrap, text);
            y += need.height() + 2 * mm;
        }
    }

    // The run's conditions in the first page's top margin.
    void conditionsInMargin()
    {
        QPainter& p = pdf_.Painter();
        const double mm = pdf_.DotsPerMm();
        QFont f = DrawingFont(0);
        f.setPixelSize(static_cast<int>(2.3 * mm));
        p.setFont(f);
        p.setPen(Qt::black);
        // Each line takes 2.8 mm from 1.5 mm down and is not wrapped: five lines end at 15.5 mm,
        // above the baseline of a table's title at 18 mm.
        double y = 1.5 * mm;
        for (const std::string& line : conditions()) {
            p.drawText(QRectF(10 * mm, y, 277 * mm, 2.8 * mm), Qt::AlignLeft | Qt::AlignVCenter,
                       QString::fromStdString(line));
            y += 2.8 * mm;
        }
    }

    // The page's number in the bottom margin, on the right.
    void pageNumber()
    {
        // Reads pageNo_, so it belongs after nextPage. The box ends at 287 mm, the right edge of
        // the tables.
        QPainter& p = pdf_.Painter();
        const double mm = pdf_.DotsPerMm();
        QFont f = DrawingFont(0);
        f.setPixelSize(static_cast<int>(3 * mm));
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QRectF(200 * mm, 202 * mm, 87 * mm, 5 * mm), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("%1 ページ").arg(pageNo_));
    }

    void nextPage()
    {
        // The first call only counts, since drawing starts on the page the document opens with; a
        // NewPage there would leave that page blank.
        if (started_) pdf_.NewPage();
        started_ = true;
        ++pageNo_;
    }

    PdfDocument pdf_;
    std::string date_;
    bool started_ = false;
    // Counts log pages and table pages together, from 1 once the first has begun.
    int pageNo_ = 0;
};

}  // namespace

// A failed log counts in Logs and Failed and nowhere else; one without a pattern adds its volume
// to LogVolume but has no part in the yields, the kinds or the value.
ReportSummary Summarize(const std::vector<ReportRow>& rows)
{
    ReportSummary s;
    double weighted = 0;
    for (const ReportRow& r : rows) {
        ++s.Logs;
        if (!r.Ok) {
            ++s.Failed;
            continue;
        }
        s.LogVolume += r.Mill.LogVolume;
        // Set before the test for a pattern, so the value line appears even if no priced log had
        // one; the sum is then that of no logs.
        if (r.Value) s.Priced = true;
        if (r.Selected < 0) {
            ++s.WithoutPattern;
            continue;
        }
        for (std::size_t k = 0; k < 3; ++k) s.ZaishuNum[k] += r.ZaishuNum[k];
        // A log counts in the means by its volume, as the mill's own reckoning does.
        weighted += r.Budomari * r.Mill.LogVolume;
        s.PatternLogVolume += r.Mill.LogVolume;
        s.SawnVolume += r.Mill.SawnVolume;
        s.FinishedVolume += r.Mill.FinishedVolume;
        if (r.Value) {
            s.Value += r.Value->Value;
            // Costs are added only along with a margin, so the two sums cover the same logs.
            // value_or(0) starts them at the first such log, and without one both stay empty.
            if (r.Value->Margin) {
                s.LogCost = s.LogCost.value_or(0) + *r.Value->LogCost;
                s.Margin = s.Margin.value_or(0) + *r.Value->Margin;
            }
        }
    }
    // Guards the division: with no volume under a pattern both yields keep their defaults.
    if (s.PatternLogVolume > 0) {
        // For example, 0.2 m³ at 60% and 0.3 m³ at 50% give (12 + 15) / 0.5 = 54%, where a plain
        // mean would give 55%.
        s.MeanBudomari = weighted / s.PatternLogVolume;
        s.SeizaiBudomari = s.FinishedVolume / s.PatternLogVolume * 100;
    }
    return s;
}

// Returns null with error set for an unknown suffix or a file that cannot be opened; on success
// error is left untouched.
std::unique_ptr<BatchReport> OpenBatchReport(const std::string& path, std::string& error)
{
    // The extension keeps its dot and is compared in lower case, so "Day.PDF" is taken as a PDF.
    const std::string suffix = lower(fs::path(path).extension().string());
    if (suffix == ".html" || suffix == ".htm") {
        auto report = std::make_unique<HtmlReport>(path);
        if (report->IsOpen()) return report;
    } else if (suffix == ".pdf") {
        auto report = std::make_unique<PdfReport>(path);
        if (report->IsOpen()) return report;
    } else {
        error = "オプション --report: '" + path + "' は .html (.htm) か .pdf のファイルではありません.";
        return nullptr;
    }
    // Reached by both kinds of report when IsOpen was false; the writer just made has been
    // destroyed by then.
    error = "報告書ファイル '" + path + "' を書き込めません.";
    return nullptr;
}

}  // namespace lumbrevia::cli
