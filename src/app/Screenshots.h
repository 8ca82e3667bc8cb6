#pragma once
// Pictures of the main window and of every window it opens, as the program itself draws them,
// for the documentation.

#include <QString>

namespace lumbrevia {

class TKidoriFrm;

// main-window.png, wane-window.png, relaxation-dialog.png, pattern-browser.png,
// targets-dialog.png, price-list-dialog.png, generator-window.png, rotation-dialog.png and
// optimiser-window.png into folder; false when one cannot be written.
bool SaveWindowPictures(TKidoriFrm& window, const QString& folder);

// The main window's picture into file, in the format its extension names (PNG without one);
// false when it cannot be written, and then no file of that name is left half written.
bool SaveWindowPicture(TKidoriFrm& window, const QString& file);

}  // namespace lumbrevia
