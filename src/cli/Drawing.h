#pragma once
// What the command line draws with the window library: the PNG and SVG pictures of one log's
// drawing and the batch report. They live in a module of their own (src/cli/drawing), loaded
// the first time a call draws, so that a batch that draws nothing never loads the window
// library, whose loading would otherwise cost every call more than a hundred logs do.

#include <memory>
#include <string>

#include "cli/BatchReport.h"
#include "plot/Canvas.h"

namespace lumbrevia::cli {

// A picture of the drawing: the canvas to draw on, written to its file at the end.
class PictureFile {
public:
    virtual ~PictureFile() = default;
    virtual Canvas& Surface() = 0;
    // False when the file could not be written; why then says why.
    virtual bool Save(const std::string& path, std::string& why) = 0;
};

enum class SheetKind { Png, Svg, Pdf };

class DrawingModule {
public:
    virtual ~DrawingModule() = default;
    // One log's sheet as the window exports it (the annotated drawing and the title block of
    // the texts the run left) to path; a PNG of width × height pixels. False with why saying
    // why when the file cannot be written; a file already there then stays as it was.
    virtual bool WriteSheet(SheetKind kind, const std::string& path, const std::string& file,
                            const TKidoriRecords& records, const TKidoriView& view, ShownPattern shown, int width,
                            int height, std::string& why) = 0;
    virtual std::unique_ptr<PictureFile> Png(int width, int height) = 0;
    virtual std::unique_ptr<PictureFile> Svg(int width, int height) = 0;
    // A report of the kind the path's suffix names; null with error saying why when the suffix
    // names no kind or the file cannot be opened.
    virtual std::unique_ptr<BatchReport> OpenReport(const std::string& path, std::string& error) = 0;
};

// The module loaded and its window library started (offscreen when there is no display), for
// as long as the object lives: it must outlive every picture and report it made. Throws
// std::runtime_error when the module cannot be loaded.
std::unique_ptr<DrawingModule> LoadDrawing();

// The module's file name and entry point; the entry returns a new module object.
inline constexpr const char* DrawingModuleFile = "liblumbrevia_cli_drawing.so";
inline constexpr const char* DrawingModuleEntry = "lumbrevia_cli_drawing";

}  // namespace lumbrevia::cli
