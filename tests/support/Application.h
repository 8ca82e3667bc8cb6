#pragma once
// The one application object of a widget test program, made by the first test that needs it.

#include <QApplication>

#include "app/Seams.h"

namespace lumbrevia::test {

inline TApplication& application()
{
    static int argc = 1;
    static char name[] = "lumbrevia-test";
    static char* argv[] = {name, nullptr};
    static TApplication* app = new TApplication(argc, argv);
    return *app;
}

}  // namespace lumbrevia::test
