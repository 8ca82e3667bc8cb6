#include "cli/Drawing.h"

#include <dlfcn.h>
#include <link.h>

#include <climits>
#include <stdexcept>

namespace lumbrevia::cli {

namespace {

// The module lies beside the program's own libraries, in the build tree as installed. Their
// folder is asked of one of them that is loaded already, rather than left to the search by
// run path, which would be the run path of whatever made the call (a sanitizer's runtime
// stands in for the program there).
std::string moduleFile()
{
    std::string file = DrawingModuleFile;
    if (void* own = ::dlopen("liblumbrevia_planning.so", RTLD_LAZY | RTLD_NOLOAD)) {
        char folder[PATH_MAX + 1] = {};
        if (::dlinfo(own, RTLD_DI_ORIGIN, folder) == 0 && folder[0] != '\0') file = std::string(folder) + "/" + file;
        ::dlclose(own);
    }
    return file;
}

}  // namespace

std::unique_ptr<DrawingModule> LoadDrawing()
{
    // Never unloaded, since the window library it starts keeps running parts of itself until
    // the process ends.
    void* handle = ::dlopen(moduleFile().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw std::runtime_error(std::string("図面を描く部品 ") + DrawingModuleFile + " を読み込めません (" + ::dlerror() + ").");
    using Entry = DrawingModule* (*)();
    auto entry = reinterpret_cast<Entry>(::dlsym(handle, DrawingModuleEntry));
    if (!entry) throw std::runtime_error(std::string("図面を描く部品 ") + DrawingModuleFile + " に " + DrawingModuleEntry + " がありません.");
    return std::unique_ptr<DrawingModule>(entry());
}

}  // namespace lumbrevia::cli
