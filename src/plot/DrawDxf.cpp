/*
 * Records the primitives of a drawing and writes them out as a DXF text file. DxfBegin starts a
 * recording, the DxfAdd functions append to it in drawing order, and DxfWriteFile turns the list
 * into a file and clears it; with no recording on, additions are dropped. The recording belongs to
 * the calling thread, so all these calls must come from one thread. Coordinates stay in JWC units
 * until Document scales them to paper millimetres, numbering every object with a handle as it
 * goes.
 */
#include "plot/DrawDxf.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <vector>

#include "core/Cp932.h"
#include "plot/DrawJwc.h"
#include "plot/XYImage.h"

namespace lumbrevia {

const char* const DxfHatchLayer = "ハッチング";
const char* const DxfAnnotationLayer = "注記";

namespace {

enum class Kind { Line, Circle, Point, Text, Fill };

// One primitive in JWC units, in drawing order across all kinds, so that a fill lies under the
// outline drawn after it as on the screen.
struct Entity {
    // The coordinate fields change meaning with the kind, so writeEntity has to read them by the
    // same convention the DxfAdd functions store them by.
    Kind kind = Kind::Line;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // line ends; circle centre and half-axes; text start and end
    int style = 1, colour = 2, layer = 0;
    float width = 0;
    float height = 0, angle = 0;  // texts
    std::string text;             // texts, as the JWC file keeps them, back in UTF-8
    bool annotation = false;      // a text of the annotation layer
    Brush brush;                  // fills
};

// The list is only added to while on is set; starting or discarding replaces the whole object, so
// flag and list change together.
struct Recording {
    bool on = false;
    std::vector<Entity> entities;
};

Recording& recording()
{
    // One recording per thread: a drawing begun on one thread is neither seen nor disturbed by
    // another.
    thread_local Recording r;
    return r;
}

// The JWC layer names without their padding.
const char* const LayerNames[16] = {"線 P-1", "線 P-2", "線 P-3", "線 4-6", "円 P-1", "円 P-2", "円 P-3", "円 4-6",
                                    "点 P-1", "点 P-2", "点 P-3", "点 4-6", "文 1-2", "文 3-5", "文 6-8", "文 9-10"};

// Line types by TLineStyle ordinal, with their dash patterns in paper mm (a dash, a gap written
// negative, a dot as 0). The long variants have dashes twice as long.
struct LineType {
    const char* name;
    const char* description;
    std::vector<double> pattern;
};

const std::vector<LineType>& lineTypes()
{
    // The order is the lookup: entry n serves style n + 2, so style 4 gives DASHEDX2. A type added
    // here also needs the range in lineTypeName widened.
    static const std::vector<LineType> types = {
        {"DOT", "Dot . . . .", {0.0, -1.0}},
        {"DASHED", "Dashed __ __ __", {3.0, -1.5}},
        {"DASHEDX2", "Long dashed ____ ____", {6.0, -1.5}},
        {"DASHDOT", "Dash dot __ . __ .", {3.0, -1.0, 0.0, -1.0}},
        {"DASHDOTX2", "Long dash dot ____ . ____ .", {6.0, -1.0, 0.0, -1.0}},
        {"DIVIDE", "Dash dot dot __ . . __ . .", {3.0, -1.0, 0.0, -1.0, 0.0, -1.0}},
        {"DIVIDEX2", "Long dash dot dot ____ . . ____ . .", {6.0, -1.0, 0.0, -1.0, 0.0, -1.0}},
    };
    return types;
}

std::string lineTypeName(int style)
{
    // NONLINE_ keeps the screen's pen as it is, which for a recorded primitive is a solid one.
    if (style >= 2 && style <= 8) return lineTypes()[static_cast<std::size_t>(style - 2)].name;
    // Style 1 and every value outside 2 to 8 end here, so the table is not indexed out of range.
    return "Continuous";
}

// The lineweight, in hundredths of a millimetre, that CAD programs offer nearest to the width.
int lineWeight(float width)
{
    static const int weights[] = {0, 5, 9, 13, 15, 18, 20, 25, 30, 35, 40, 50,
                                  53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};
    // Widths are in millimetres: 0.33 becomes 33, which is 3 from 30 and 2 from 35, so 35 is
    // chosen. Widths beyond the table get its last entry, 211.
    const double w = static_cast<double>(width) * 100;
    // Written as a negation so that NaN gives 0 as well, along with zero and negative widths.
    if (!(w > 0)) return 0;
    int best = 0;
    for (int v : weights) {
        // The strict comparison leaves a tie with the smaller weight, since the table ascends.
        if (std::fabs(v - w) < std::fabs(best - w)) best = v;
    }
    return best;
}

// The colour index of a screen colour, and the true colour as well where no index shows it
// exactly. Black is index 7, the drawing colour, which CAD programs show black on a white sheet
// and white on a dark screen.
struct ColourCode {
    int index;
    long trueColour;  // -1: none
};

ColourCode colourCode(Rgb c)
{
    // The eight colours tested first are given by index alone; whatever is left also carries its
    // 24-bit value.
    if (c == Rgb{0, 0, 0}) return {7, -1};
    if (c == Rgb{255, 0, 0}) return {1, -1};
    if (c == Rgb{255, 255, 0}) return {2, -1};
    if (c == Rgb{0, 255, 0}) return {3, -1};
    if (c == Rgb{0, 255, 255}) return {4, -1};
    if (c == Rgb{0, 0, 255}) return {5, -1};
    if (c == Rgb{255, 0, 255}) return {6, -1};
    if (c == Rgb{255, 255, 255}) return {255, -1};
    // Red is the high byte and blue the low one, so (0, 128, 0) packs to 128 × 256 = 32768.
    const long tc = static_cast<long>(c.r) << 16 | static_cast<long>(c.g) << 8 | c.b;
    if (c == Rgb{0, 128, 0}) return {94, tc};
    // A reader that ignores true colours falls back on index 7, the drawing colour.
    return {7, tc};
}

// Collects the file as pairs of group code and value, each on a line of its own. Everything
// written goes through tag, so the pairing cannot get out of step as long as no value holds a line
// break.
class Out {
public:
    void tag(int code, const std::string& value)
    {
        std::string c = std::to_string(code);
        // Codes are right-aligned in three columns: 5 is written with two blanks before it, 100
        // with none.
        if (c.size() < 3) s_.append(3 - c.size(), ' ');
        s_ += c;
        s_ += "\r\n";
        s_ += value;
        s_ += "\r\n";
    }
    void num(int code, double v)
    {
        char buf[64];
        v += 0.0;  // no negative zero
        // to_chars ignores the locale, so the decimal sign is a point everywhere, and fixed
        // notation keeps exponents out. It writes 4 without a fraction, which the next step turns
        // into "4.0" to mark it as a real number.
        const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
        std::string t(buf, r.ptr);
        if (t.find('.') == std::string::npos) t += ".0";
        tag(code, t);
    }
    void integer(int code, long v) { tag(code, std::to_string(v)); }
    // Handles are hexadecimal with capital letters: 26 is written 1A.
    void handle(int code, int h)
    {
        char buf[16];
        const auto r = std::to_chars(buf, buf + sizeof buf, h, 16);
        std::string t(buf, r.ptr);
        for (char& ch : t) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        tag(code, t);
    }
    // The three coordinates of a point lie ten codes apart: code 11 gives x under 11, y under 21
    // and z, here 0, under 31.
    void point(int code, double x, double y)
    {
        num(code, x);
        num(code + 10, y);
        num(code + 20, 0.0);
    }
    std::string& str() { return s_; }

private:
    std::string s_;
};

struct Box {
    // Starts inside out, so that the first point sets all four sides; until then minX exceeds
    // maxX, which is what empty tests.
    double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
    void add(double x, double y)
    {
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
    bool empty() const { return minX > maxX; }
};

struct Segment {
    double x0, y0, x1, y1;
};

// The hatch lines of a brush inside the rectangle, counted from the sheet's corner.
std::vector<Segment> hatchLines(BrushStyle s, double l, double b, double r, double t)
{
    std::vector<Segment> out;
    // Lines lie on multiples of the pitch from the sheet's origin, not from the rectangle's own
    // corner, so the hatches of neighbouring rectangles run on into each other.
    const double p = DxfHatchPitch;
    const bool hor = s == BrushStyle::Horizontal || s == BrushStyle::Cross;
    const bool ver = s == BrushStyle::Vertical || s == BrushStyle::Cross;
    const bool falling = s == BrushStyle::FDiagonal || s == BrushStyle::DiagCross;
    const bool rising = s == BrushStyle::BDiagonal || s == BrushStyle::DiagCross;
    // A rectangle without width or height gets no lines, and NaN fails the test too. The corners
    // must therefore arrive sorted.
    if (!(l < r && b < t)) return out;
    if (hor) {
        // Counting in whole k and multiplying avoids the error that adding the pitch again and
        // again would build up. With a pitch of 2, b = 3 and t = 9, k starts at 2 and the lines
        // lie at 4, 6 and 8.
        for (double k = std::ceil(b / p); k * p <= t; k += 1) {
            const double y = k * p;
            // Lines that would fall exactly on an edge are left out.
            if (y > b && y < t) out.push_back({l, y, r, y});
        }
    }
    if (ver) {
        for (double k = std::ceil(l / p); k * p <= r; k += 1) {
            const double x = k * p;
            if (x > l && x < r) out.push_back({x, b, x, t});
        }
    }
    if (falling) {  // x + y = c, falling to the right
        // c runs from the lower left corner's sum to the upper right corner's. With a pitch of 2
        // in the rectangle 0 to 4 by 0 to 3, c = 4 gives xa = 1 and xb = 4, the line from (1, 3)
        // to (4, 0).
        for (double k = std::ceil((l + b) / p); k * p <= r + t; k += 1) {
            const double c = k * p;
            const double xa = std::max(l, c - t), xb = std::min(r, c - b);
            // Equal ends mean that the line only touches a corner, so it is dropped.
            if (xa < xb) out.push_back({xa, c - xa, xb, c - xb});
        }
    }
    if (rising) {  // y - x = c, rising to the right
        // c runs from the lower right corner's difference to the upper left corner's. In the same
        // rectangle c = −2 gives xa = 2 and xb = 4, the line from (2, 0) to (4, 2).
        for (double k = std::ceil((b - r) / p); k * p <= t - l; k += 1) {
            const double c = k * p;
            const double xa = std::max(l, b - c), xb = std::min(r, t - c);
            if (xa < xb) out.push_back({xa, xa + c, xb, xb + c});
        }
    }
    return out;
}

// Builds one file image. The handle counter lives in the object and is not reset, so each file
// takes a new Document, as DxfFileImage does.
class Document {
public:
    // The sheet's long side is 518 JWC units: on a side of 420 mm one unit is 420 / 518 ≈ 0.811
    // mm.
    explicit Document(int paper) : scale_(static_cast<double>(PaperLongSide(static_cast<TPaperSize>(paper))) / 518.0)
    {
        sheetW_ = PaperLongSide(static_cast<TPaperSize>(paper));
        // The short side follows from the 1 : √2 proportion of the sheet.
        sheetH_ = sheetW_ / std::sqrt(2.0);
    }

    std::string image(const std::vector<Entity>& entities)
    {
        // These handles are taken before anything is written because other objects name them: the
        // entities and blocks name the block records as owner, and the root dictionary points to
        // the group dictionary.
        const int msRecord = next(), psRecord = next(), rootDict = next(), groupDict = next();
        // The body is built before the header, although it follows it in the file: the extents and
        // the next free handle are known only once every entity is written.
        Out body;
        writeClasses(body);
        writeTables(body, msRecord, psRecord);
        writeBlocks(body, msRecord, psRecord);
        Box box;
        body.tag(0, "SECTION");
        body.tag(2, "ENTITIES");
        // Writing in recorded order keeps fills under the outlines drawn after them; the box
        // gathers the extents on the way.
        for (const Entity& e : entities) writeEntity(body, e, msRecord, box);
        body.tag(0, "ENDSEC");
        body.tag(0, "SECTION");
        body.tag(2, "OBJECTS");
        body.tag(0, "DICTIONARY");
        body.handle(5, rootDict);
        body.handle(330, 0);
        body.tag(100, "AcDbDictionary");
        body.integer(281, 1);
        body.tag(3, "ACAD_GROUP");
        body.handle(350, groupDict);
        body.tag(0, "DICTIONARY");
        body.handle(5, groupDict);
        body.handle(330, rootDict);
        body.tag(100, "AcDbDictionary");
        body.integer(281, 1);
        body.tag(0, "ENDSEC");
        body.tag(0, "EOF");

        // Without any extents the whole sheet stands in, as the box would otherwise put infinities
        // into the header.
        if (box.empty()) {
            box.add(0, 0);
            box.add(sheetW_, sheetH_);
        }
        Out head;
        head.tag(0, "SECTION");
        head.tag(2, "HEADER");
        head.tag(9, "$ACADVER");
        head.tag(1, "AC1021");
        // The code page of the drawing's home system; the strings themselves are UTF-8.
        head.tag(9, "$DWGCODEPAGE");
        head.tag(3, "ANSI_932");
        head.tag(9, "$INSBASE");
        head.point(10, 0, 0);
        head.tag(9, "$EXTMIN");
        head.point(10, box.minX, box.minY);
        head.tag(9, "$EXTMAX");
        head.point(10, box.maxX, box.maxY);
        head.tag(9, "$LIMMIN");
        head.num(10, 0);
        head.num(20, 0);
        head.tag(9, "$LIMMAX");
        head.num(10, sheetW_);
        head.num(20, sheetH_);
        head.tag(9, "$LTSCALE");
        head.num(40, 1);
        head.tag(9, "$TEXTSTYLE");
        head.tag(7, "Standard");
        head.tag(9, "$CLAYER");
        head.tag(8, "0");
        head.tag(9, "$PDMODE");
        head.integer(70, 33);  // a point shows as a ring, like the screen's marker
        head.tag(9, "$PDSIZE");
        head.num(40, 1.92);
        head.tag(9, "$MEASUREMENT");
        head.integer(70, 1);
        head.tag(9, "$INSUNITS");
        head.integer(70, 4);  // millimetres
        head.tag(9, "$HANDSEED");
        // By now the counter is past every handle used in the body, so a program adding objects
        // from here on meets no duplicate.
        head.handle(5, handle_);
        head.tag(0, "ENDSEC");
        return head.str() + body.str();
    }

private:
    int next() { return handle_++; }

    double mm(float v) const { return static_cast<double>(v) * scale_; }

    void writeClasses(Out& o)
    {
        o.tag(0, "SECTION");
        o.tag(2, "CLASSES");
        o.tag(0, "ENDSEC");
    }

    // Opens a table and returns its handle, which its records name as owner. The caller writes as
    // many records as count says and closes the table with ENDTAB.
    int beginTable(Out& o, const char* name, int count)
    {
        const int h = next();
        o.tag(0, "TABLE");
        o.tag(2, name);
        o.handle(5, h);
        o.handle(330, 0);
        o.tag(100, "AcDbSymbolTable");
        o.integer(70, count);
        return h;
    }

    void beginRecord(Out& o, const char* type, int table, const char* subclass, const std::string& name)
    {
        o.tag(0, type);
        // DXF keeps a dimension style's handle under code 105, unlike the other records, which use
        // 5.
        o.handle(std::string(type) == "DIMSTYLE" ? 105 : 5, next());
        o.handle(330, table);
        o.tag(100, "AcDbSymbolTableRecord");
        o.tag(100, subclass);
        o.tag(2, name);
        o.integer(70, 0);
    }

    void writeLineType(Out& o, int table, const std::string& name, const std::string& description,
                       const std::vector<double>& pattern)
    {
        beginRecord(o, "LTYPE", table, "AcDbLinetypeTableRecord", name);
        o.tag(3, description);
        o.integer(72, 65);
        o.integer(73, static_cast<long>(pattern.size()));
        double total = 0;
        // The pattern length counts gaps and dashes alike, so signs are dropped: DASHDOT has 3 + 1
        // + 0 + 1 = 5. An empty pattern gives 0, a continuous line.
        for (double v : pattern) total += std::fabs(v);
        o.num(40, total);
        for (double v : pattern) {
            o.num(49, v);
            o.integer(74, 0);
        }
    }

    void writeLayer(Out& o, int table, const std::string& name)
    {
        beginRecord(o, "LAYER", table, "AcDbLayerTableRecord", name);
        // These are only defaults for the layer: the entities written here each carry their own
        // colour, line type and weight.
        o.integer(62, 7);
        o.tag(6, "Continuous");
        o.integer(370, -3);
    }

    void writeTables(Out& o, int msRecord, int psRecord)
    {
        o.tag(0, "SECTION");
        o.tag(2, "TABLES");

        int t = beginTable(o, "VPORT", 1);
        beginRecord(o, "VPORT", t, "AcDbViewportTableRecord", "*Active");
        o.num(10, 0);
        o.num(20, 0);
        o.num(11, 1);
        o.num(21, 1);
        o.num(12, sheetW_ / 2);  // the view shows the whole sheet
        o.num(22, sheetH_ / 2);
        o.num(13, 0);
        o.num(23, 0);
        o.num(14, 10);
        o.num(24, 10);
        o.num(15, 10);
        o.num(25, 10);
        o.point(16, 0, 0);
        o.num(36, 1);
        o.point(17, 0, 0);
        // The view is 5% taller than the sheet, which leaves a small margin around it.
        o.num(40, sheetH_ * 1.05);
        o.num(41, std::sqrt(2.0));
        o.num(42, 50);
        o.tag(0, "ENDTAB");

        // The count is the three records written by name plus one for each entry of lineTypes.
        t = beginTable(o, "LTYPE", static_cast<int>(3 + lineTypes().size()));
        writeLineType(o, t, "ByBlock", "", {});
        writeLineType(o, t, "ByLayer", "", {});
        writeLineType(o, t, "Continuous", "Solid line", {});
        for (const LineType& lt : lineTypes()) writeLineType(o, t, lt.name, lt.description, lt.pattern);
        o.tag(0, "ENDTAB");

        // Layer 0, the sixteen JWC layers and the two for hatching and annotation make 19; a layer
        // added below has to be counted here.
        t = beginTable(o, "LAYER", 19);
        writeLayer(o, t, "0");
        for (const char* name : LayerNames) writeLayer(o, t, name);
        writeLayer(o, t, DxfHatchLayer);
        writeLayer(o, t, DxfAnnotationLayer);
        o.tag(0, "ENDTAB");

        t = beginTable(o, "STYLE", 1);
        beginRecord(o, "STYLE", t, "AcDbTextStyleTableRecord", "Standard");
        o.num(40, 0);
        o.num(41, 1);
        o.num(50, 0);
        o.integer(71, 0);
        o.num(42, 3.5);
        // The Gothic face the screen draws with; a CAD program without it takes its own.
        o.tag(3, "ipag.ttf");
        o.tag(4, "");
        o.tag(0, "ENDTAB");

        // The table holds no records, so its handle is not needed.
        beginTable(o, "VIEW", 0);
        o.tag(0, "ENDTAB");
        beginTable(o, "UCS", 0);
        o.tag(0, "ENDTAB");

        t = beginTable(o, "APPID", 1);
        beginRecord(o, "APPID", t, "AcDbRegAppTableRecord", "ACAD");
        o.tag(0, "ENDTAB");

        t = beginTable(o, "DIMSTYLE", 1);
        // This table has a second subclass marker of its own, which goes before its first record.
        o.tag(100, "AcDbDimStyleTable");
        beginRecord(o, "DIMSTYLE", t, "AcDbDimStyleTableRecord", "Standard");
        o.tag(0, "ENDTAB");

        t = beginTable(o, "BLOCK_RECORD", 2);
        // Written out by hand and not through beginRecord, which would draw a new handle: these
        // records must have the ones set aside at the start. The names must match those in
        // writeBlocks.
        for (const auto& [h, name] : {std::pair{msRecord, "*Model_Space"}, std::pair{psRecord, "*Paper_Space"}}) {
            o.tag(0, "BLOCK_RECORD");
            o.handle(5, h);
            o.handle(330, t);
            o.tag(100, "AcDbSymbolTableRecord");
            o.tag(100, "AcDbBlockTableRecord");
            o.tag(2, name);
            o.integer(70, 0);
            o.integer(280, 1);
            o.integer(281, 0);
        }
        o.tag(0, "ENDTAB");
        o.tag(0, "ENDSEC");
    }

    void writeBlocks(Out& o, int msRecord, int psRecord)
    {
        o.tag(0, "SECTION");
        o.tag(2, "BLOCKS");
        // Each block record needs its BLOCK and ENDBLK pair, both naming the record as owner. The
        // blocks are empty because the drawing itself goes into the ENTITIES section.
        for (const auto& [h, name] : {std::pair{msRecord, "*Model_Space"}, std::pair{psRecord, "*Paper_Space"}}) {
            const bool paper = h == psRecord;
            o.tag(0, "BLOCK");
            o.handle(5, next());
            o.handle(330, h);
            o.tag(100, "AcDbEntity");
            // Code 67 marks what lies in paper space; without it an object belongs to model space.
            if (paper) o.integer(67, 1);
            o.tag(8, "0");
            o.tag(100, "AcDbBlockBegin");
            o.tag(2, name);
            o.integer(70, 0);
            o.point(10, 0, 0);
            o.tag(3, name);
            o.tag(1, "");
            o.tag(0, "ENDBLK");
            o.handle(5, next());
            o.handle(330, h);
            o.tag(100, "AcDbEntity");
            if (paper) o.integer(67, 1);
            o.tag(8, "0");
            o.tag(100, "AcDbBlockEnd");
        }
        o.tag(0, "ENDSEC");
    }

    // Writes the part all entities share. The caller goes on with the subclass marker of its type
    // and then the geometry, since a reader assigns groups to the marker before them.
    void common(Out& o, const char* type, int owner, const std::string& layer, Rgb colour, const std::string& lineType,
                int weight)
    {
        o.tag(0, type);
        o.handle(5, next());
        o.handle(330, owner);
        o.tag(100, "AcDbEntity");
        o.tag(8, layer);
        o.tag(6, lineType);
        const ColourCode c = colourCode(colour);
        o.integer(62, c.index);
        o.integer(370, weight);
        // Left out when the index shows the colour exactly.
        if (c.trueColour >= 0) o.integer(420, c.trueColour);
    }

    void writeEntity(Out& o, const Entity& e, int owner, Box& box)
    {
        // Annotations go to their own layer whatever their layer field says. The mask keeps the
        // index within the sixteen names: 17 would read entry 1.
        const std::string layer = e.annotation ? DxfAnnotationLayer : LayerNames[e.layer & 15];
        switch (e.kind) {
        case Kind::Line: {
            common(o, "LINE", owner, layer, ScreenColour(e.colour), lineTypeName(e.style), lineWeight(e.width));
            const double x0 = mm(e.x0), y0 = mm(e.y0), x1 = mm(e.x1), y1 = mm(e.y1);
            o.tag(100, "AcDbLine");
            o.point(10, x0, y0);
            o.point(11, x1, y1);
            box.add(x0, y0);
            box.add(x1, y1);
            break;
        }
        case Kind::Circle: {
            const double cx = mm(e.x0), cy = mm(e.y0);
            // The half-axes keep their signs on a mirrored view; the outline is the same.
            const double rx = std::fabs(mm(e.x1)), ry = std::fabs(mm(e.y1));
            const Rgb colour = ScreenColour(e.colour);
            // A circle is written as such only when both half-axes agree exactly after scaling;
            // otherwise it becomes an ellipse.
            if (rx == ry) {
                common(o, "CIRCLE", owner, layer, colour, lineTypeName(e.style), lineWeight(e.width));
                o.tag(100, "AcDbCircle");
                o.point(10, cx, cy);
                o.num(40, rx);
            } else {
                common(o, "ELLIPSE", owner, layer, colour, lineTypeName(e.style), lineWeight(e.width));
                o.tag(100, "AcDbEllipse");
                o.point(10, cx, cy);
                // DXF wants the longer half-axis as a vector and the other as a ratio of at most
                // 1. Half-axes 4 and 10 give the vector (0, 10) and 0.4; 10 and 4 give (10, 0) and
                // the same 0.4.
                if (rx > ry) o.point(11, rx, 0);
                else o.point(11, 0, ry);
                o.num(40, rx > ry ? ry / rx : rx / ry);
                // Parameters from 0 to 2π make the ellipse a closed one.
                o.num(41, 0);
                o.num(42, 2 * 3.14159265358979323846);
            }
            box.add(cx - rx, cy - ry);
            box.add(cx + rx, cy + ry);
            break;
        }
        case Kind::Point: {
            common(o, "POINT", owner, layer, ScreenColour(e.colour), "Continuous", lineWeight(e.width));
            const double x = mm(e.x0), y = mm(e.y0);
            o.tag(100, "AcDbPoint");
            o.point(10, x, y);
            box.add(x, y);
            break;
        }
        case Kind::Text: {
            common(o, "TEXT", owner, layer, ScreenColour(e.colour), "Continuous", 0);
            const double x0 = mm(e.x0), y0 = mm(e.y0), x1 = mm(e.x1), y1 = mm(e.y1);
            o.tag(100, "AcDbText");
            o.point(10, x0, y0);
            // Height goes out unscaled, unlike the coordinates, so it must be recorded in paper
            // millimetres already.
            o.num(40, e.height);
            o.tag(1, DxfTextValue(e.text));
            o.num(50, e.angle);
            o.tag(7, "Standard");
            o.tag(100, "AcDbText");
            // The end point is used for the extents alone; the entity itself is placed by its
            // start and angle.
            box.add(x0, y0);
            box.add(x1, y1);
            break;
        }
        case Kind::Fill: {
            // The corners may come in any order, for instance from a mirrored view; hatchLines
            // needs them sorted.
            const double l = std::min(mm(e.x0), mm(e.x1)), r = std::max(mm(e.x0), mm(e.x1));
            const double b = std::min(mm(e.y0), mm(e.y1)), t = std::max(mm(e.y0), mm(e.y1));
            if (e.brush.style == BrushStyle::Solid) {
                common(o, "SOLID", owner, DxfHatchLayer, e.brush.colour, "Continuous", 0);
                o.tag(100, "AcDbTrace");
                o.point(10, l, b);
                o.point(11, r, b);
                // A SOLID takes its corners in a zigzag: the third lies above the first, not above
                // the second. Going round the rectangle instead would draw a bow tie.
                o.point(12, l, t);
                o.point(13, r, t);
                break;
            }
            // Hatching is written as single lines, each an entity with its own handle, so a large
            // area adds many objects to the file.
            for (const Segment& s : hatchLines(e.brush.style, l, b, r, t)) {
                common(o, "LINE", owner, DxfHatchLayer, e.brush.colour, "Continuous", 0);
                o.tag(100, "AcDbLine");
                o.point(10, s.x0, s.y0);
                o.point(11, s.x1, s.y1);
            }
            break;
        }
        }
    }

    // Counting starts at 1 because 0 is written where an object has no owner.
    int handle_ = 1;
    double scale_;
    double sheetW_, sheetH_;
};

// The one way into the recording. It drops the entity when none is on, so callers need not ask
// first.
void add(Entity e)
{
    Recording& r = recording();
    if (r.on) r.entities.push_back(std::move(e));
}

}  // namespace

std::string DxfTextValue(const std::string& utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // The comparison below is made unsigned because the bytes of a multi-byte character can be
        // negative as char, and would then pass for control characters and become blanks.
        const char c = utf8[i];
        // A value stands on one line and holds no control character: a reader takes a line
        // break for the end of the value, and others for the end of the file or worse.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            out.push_back(' ');
        } else if (c == '%' && ((i + 1 < utf8.size() && utf8[i + 1] == '%') || (i > 0 && utf8[i - 1] == '%'))) {
            // Two percent signs open a control code in DXF text, and %%% stands for one plain
            // sign. Each sign next to another is therefore written that way: "%%d" becomes
            // "%%%%%%d", while the one in "50%" stays as it is.
            out += "%%%";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Starts with an empty list, so whatever an earlier recording left behind is dropped.
void DxfBegin() { recording() = Recording{true, {}}; }

void DxfDiscard() { recording() = Recording{}; }

bool DxfRecording() { return recording().on; }

void DxfAddLine(const DxfPen& pen, float x0, float y0, float x1, float y1)
{
    Entity e;
    e.kind = Kind::Line;
    e.x0 = x0, e.y0 = y0, e.x1 = x1, e.y1 = y1;
    e.style = pen.style, e.colour = pen.colour, e.width = pen.width;
    // The layer is settled when recording, by the rule the JWC file uses, so that both files sort
    // their primitives alike.
    e.layer = JwcLayerFor(JwcKind::Line, pen.layer, pen.colour);
    add(std::move(e));
}

void DxfAddCircle(const DxfPen& pen, float cx, float cy, float rx, float ry)
{
    Entity e;
    e.kind = Kind::Circle;
    // The second pair holds the half-axes, not a point; their signs are dealt with when the entity
    // is written.
    e.x0 = cx, e.y0 = cy, e.x1 = rx, e.y1 = ry;
    e.style = pen.style, e.colour = pen.colour, e.width = pen.width;
    e.layer = JwcLayerFor(JwcKind::Circle, pen.layer, pen.colour);
    add(std::move(e));
}

void DxfAddPoint(const DxfPen& pen, float x, float y)
{
    Entity e;
    e.kind = Kind::Point;
    e.x0 = x, e.y0 = y;
    // No style is stored, as a point is always written with a continuous line type.
    e.colour = pen.colour, e.width = pen.width;
    e.layer = JwcLayerFor(JwcKind::Point, pen.layer, pen.colour);
    add(std::move(e));
}

void DxfAddText(const std::string& text, int colour, int layer, float height, float angle, float x0, float y0,
                float x1, float y1)
{
    // Leaves early to spare the code page conversion for a text that add would drop anyway.
    if (!DxfRecording()) return;
    Entity e;
    e.kind = Kind::Text;
    e.x0 = x0, e.y0 = y0, e.x1 = x1, e.y1 = y1;
    e.colour = colour, e.height = height, e.angle = angle;
    e.layer = JwcLayerFor(JwcKind::Text, layer, JwcTextSizeClass(height));
    // The text as the JWC file keeps it, so that both files say the same.
    std::string bytes = ToCp932(text);
    // The limit counts CP932 bytes, not characters, so a kanji uses two of the 255.
    if (bytes.size() > 255) bytes.resize(255);
    e.text = FromCp932(bytes);
    add(std::move(e));
}

void DxfAddAnnotation(const std::string& text, int colour, float height, float x0, float y0, float x1, float y1)
{
    if (!DxfRecording()) return;
    Entity e;
    e.kind = Kind::Text;
    e.x0 = x0, e.y0 = y0, e.x1 = x1, e.y1 = y1;
    e.colour = colour, e.height = height, e.angle = 0;
    e.annotation = true;
    // Kept as given, without the CP932 conversion and the cut at 255 bytes that DxfAddText
    // applies.
    e.text = text;
    add(std::move(e));
}

void DxfAddFill(const Brush& brush, float x0, float y0, float x1, float y1)
{
    // A clear brush fills nothing, so no entity is made for it.
    if (brush.style == BrushStyle::Clear) return;
    Entity e;
    e.kind = Kind::Fill;
    e.x0 = x0, e.y0 = y0, e.x1 = x1, e.y1 = y1;
    e.brush = brush;
    add(std::move(e));
}

// Only reads the recording, so it can be called repeatedly and more can be added afterwards.
std::string DxfFileImage(int paper) { return Document(paper).image(recording().entities); }

void DxfWriteFile(const std::string& path, int paper)
{
    WriteDrawingFile(path, DxfFileImage(paper));
    // Comes after the writing, so if that throws, the recording is still there.
    DxfDiscard();
}

}  // namespace lumbrevia
