#pragma once
// Image files of one drawing for a program without windows: a PNG bitmap and an SVG document of
// the same size, with the window library started (offscreen when there is no display) for as
// long as they live. The command line loads this library only when it writes an image, so a
// batch of logs never starts the window library.

#include <memory>
#include <string>
#include <vector>

#include "plot/Canvas.h"

namespace lumbrevia {

class ImageFiles {
public:
    virtual ~ImageFiles() = default;
    // The canvases asked for, the PNG's first.
    virtual std::vector<Canvas*> Canvases() = 0;
    // Writes every image; throws std::runtime_error with the text the user sees when one cannot
    // be written.
    virtual void Save() = 0;
};

// An empty path asks for no file of that kind.
std::unique_ptr<ImageFiles> MakeImageFiles(const std::string& png, const std::string& svg, int width, int height);

// The same for a program that loads this library at run time (dlopen): the name of the library
// and of the entry point, which returns an object to be deleted by the caller.
inline constexpr const char* ImageFilesLibrary = "liblumbrevia_render.so";
inline constexpr const char* ImageFilesEntry = "lumbrevia_make_image_files";
using ImageFilesFactory = ImageFiles* (*)(const char* png, const char* svg, int width, int height);

}  // namespace lumbrevia

extern "C" lumbrevia::ImageFiles* lumbrevia_make_image_files(const char* png, const char* svg, int width, int height);
