#pragma once
// The window library's own texts (the buttons of message boxes, the file and print dialogs) in
// the user's language, from the translations the system holds for it.

#include <QLocale>

class QTranslator;

namespace lumbrevia {

// Installs the window library's translation for the locale on the running application; null
// (and nothing installed) when the system holds none for it, as for English. The translator
// belongs to the application.
QTranslator* LoadTranslations(const QLocale& locale = QLocale::system());

}  // namespace lumbrevia
