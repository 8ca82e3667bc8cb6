#include "cli/Drawing.h"

#include <dlfcn.h>

#include <stdexcept>

namespace lumbrevia::cli {

std::unique_ptr<DrawingModule> LoadDrawing()
{
    // Found as the program's own libraries are, through its run path; never unloaded, since
    // the window library it starts keeps running parts of itself until the process ends.
    void* handle = ::dlopen(DrawingModuleFile, RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw std::runtime_error(std::string("cannot load ") + DrawingModuleFile + ": " + ::dlerror());
    using Entry = DrawingModule* (*)();
    auto entry = reinterpret_cast<Entry>(::dlsym(handle, DrawingModuleEntry));
    if (!entry) throw std::runtime_error(std::string("no ") + DrawingModuleEntry + " in " + DrawingModuleFile);
    return std::unique_ptr<DrawingModule>(entry());
}

}  // namespace lumbrevia::cli
