/*
 * Builds the PNG and SVG canvases that were asked for, after starting a QGuiApplication if the
 * process has none. The caller draws the same picture on each canvas from Canvases and then calls
 * Save to write the files. MakeImageFiles and the C entry point both end in the one class here.
 */
#include "render/ImageFiles.h"

#include <QGuiApplication>
#include <cstdlib>
#include <stdexcept>

#include "render/QtCanvas.h"
#include "render/SvgCanvas.h"

namespace lumbrevia {

namespace {

class Images : public ImageFiles {
public:
    Images(const std::string& png, const std::string& svg, int width, int height) : pngPath_(png), svgPath_(svg)
    {
        // Pictures need the window library's fonts; a terminal without a display draws offscreen.
        if (!QCoreApplication::instance()) {
            if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
                setenv("QT_QPA_PLATFORM", "offscreen", 1);
            // QGuiApplication refers to argc and argv for as long as it lives, so they are static
            // rather than locals of the constructor.
            static int argc = 1;
            static char name[] = "lumbrevia-cli";
            static char* argv[] = {name, nullptr};
            gui_ = std::make_unique<QGuiApplication>(argc, argv);
        }
        if (!png.empty()) png_ = std::make_unique<QtCanvas>(width, height);
        if (!svg.empty()) svg_ = std::make_unique<SvgCanvas>(width, height);
    }

    std::vector<Canvas*> Canvases() override
    {
        std::vector<Canvas*> c;
        if (png_) c.push_back(png_.get());
        if (svg_) c.push_back(svg_.get());
        return c;
    }

    void Save() override
    {
        // The PNG goes first: if it fails, the SVG is not tried, and if the SVG fails, the PNG is
        // already written.
        if (png_ && !png_->SavePng(QString::fromStdString(pngPath_)))
            throw std::runtime_error("画像ファイル '" + pngPath_ + "' を書き込めません.");
        if (svg_ && !svg_->Save(QString::fromStdString(svgPath_)))
            throw std::runtime_error("画像ファイル '" + svgPath_ + "' を書き込めません.");
    }

private:
    std::string pngPath_, svgPath_;
    std::unique_ptr<QGuiApplication> gui_;  // outlives the canvases
    std::unique_ptr<QtCanvas> png_;
    std::unique_ptr<SvgCanvas> svg_;
};

}  // namespace

std::unique_ptr<ImageFiles> MakeImageFiles(const std::string& png, const std::string& svg, int width, int height)
{
    return std::make_unique<Images>(png, svg, width, height);
}

}  // namespace lumbrevia

// Both paths become std::string, so neither may be null; "" asks for no file.
extern "C" lumbrevia::ImageFiles* lumbrevia_make_image_files(const char* png, const char* svg, int width, int height)
{
    return lumbrevia::MakeImageFiles(png, svg, width, height).release();
}
