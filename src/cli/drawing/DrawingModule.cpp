// The command line's drawing module: the window library's canvases and the batch report, loaded
// at run time (cli/Drawing.h). Loading it starts the window library, offscreen when there is no
// display, with its report of a missing runtime folder kept off standard error.

#include <QGuiApplication>
#include <cstdlib>

#include "cli/Drawing.h"
#include "cli/drawing/LogSheet.h"
#include "render/QtCanvas.h"
#include "render/SvgCanvas.h"

namespace lumbrevia::cli {

namespace {

// Qt reports a missing or odd runtime folder (XDG_RUNTIME_DIR) while it starts offscreen. A
// drawing written to a file needs no runtime folder, so that report stays off standard error
// and every other message is passed on.
QtMessageHandler passOnMessage = nullptr;

void quietRuntimeFolder(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: ")) &&
        (message.contains(QLatin1String("XDG_RUNTIME_DIR")) || message.contains(QLatin1String("runtime directory"))))
        return;
    if (passOnMessage) passOnMessage(type, context, message);
}

class PngFile : public PictureFile {
public:
    PngFile(int width, int height) : canvas_(width, height) {}
    Canvas& Surface() override { return canvas_; }
    bool Save(const std::string& path, std::string& why) override
    {
        return canvas_.SavePng(QString::fromStdString(path), &why);
    }

private:
    QtCanvas canvas_;
};

class SvgFile : public PictureFile {
public:
    SvgFile(int width, int height) : canvas_(width, height) {}
    Canvas& Surface() override { return canvas_; }
    bool Save(const std::string& path, std::string& why) override
    {
        return canvas_.Save(QString::fromStdString(path), &why);
    }

private:
    SvgCanvas canvas_;
};

class Module : public DrawingModule {
public:
    Module()
    {
        // Pictures need the window library's fonts; a terminal without a display draws offscreen.
        if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "lumbrevia-cli";
        static char* argv[] = {name, nullptr};
        passOnMessage = qInstallMessageHandler(quietRuntimeFolder);
        gui_ = std::make_unique<QGuiApplication>(argc, argv);
    }
    std::unique_ptr<PictureFile> Png(int width, int height) override { return std::make_unique<PngFile>(width, height); }
    std::unique_ptr<PictureFile> Svg(int width, int height) override { return std::make_unique<SvgFile>(width, height); }
    bool WriteSheet(SheetKind kind, const std::string& path, const std::string& file, const TKidoriRecords& records,
                    const TKidoriView& view, ShownPattern shown, int width, int height, std::string& why) override
    {
        const TitleBlock title = LogTitleBlock(file, records, view, SheetDate(), shown);
        const DrawingRoutine draw = LogDrawing(records);
        const QString to = QString::fromStdString(path);
        switch (kind) {
        case SheetKind::Png: return WriteSheetPngSized(to, title, draw, width, height, &why);
        case SheetKind::Svg: return WriteSheetSvg(to, title, draw, &why);
        case SheetKind::Pdf: return WriteSheetPdf(to, title, draw, &why);
        }
        return false;
    }
    std::unique_ptr<BatchReport> OpenReport(const std::string& path, std::string& error) override
    {
        return OpenBatchReport(path, error);
    }

private:
    std::unique_ptr<QGuiApplication> gui_;
};

}  // namespace

}  // namespace lumbrevia::cli

// A module object, to be deleted by the caller once it has done with what the object made.
extern "C" __attribute__((visibility("default"))) lumbrevia::cli::DrawingModule* lumbrevia_cli_drawing()
{
    return new lumbrevia::cli::Module();
}
