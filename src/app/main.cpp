// lumbrevia: the desktop program. One optional argument, a measured log data file to load at
// start-up. --screenshot FILE [LOG] starts as usual, saves a picture of the main window once the
// start-up drawing is shown, and ends; --screenshots FOLDER [LOG] saves the main window and each
// window it opens into the folder.

#include <QDir>
#include <QImage>
#include <QTimer>
#include <cstdio>

#include "app/Kidori.h"
#include "app/Screenshots.h"
#include "app/Seams.h"

using namespace lumbrevia;

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    QApplication::setStyle("Fusion");
    QApplication::setApplicationName("Lumbrevia");
    QApplication::setApplicationDisplayName("Lumbrevia");

    QStringList args = QApplication::arguments().mid(1);
    QString screenshot, screenshots;
    if (!args.isEmpty() && (args.first() == "--screenshot" || args.first() == "--screenshots")) {
        if (args.size() < 2) {
            std::fprintf(stderr, "usage: lumbrevia --screenshot FILE [LOG] | --screenshots FOLDER [LOG]\n");
            return 2;
        }
        (args.first() == "--screenshot" ? screenshot : screenshots) = args.at(1);
        args = args.mid(2);
    }

    TKidoriFrm window;
    // Only a missing or faulty settings or pattern file ends the program here; any other error
    // of start-up is reported and the window still opens.
    bool started = true;
    seams::Guarded([&] { started = window.FormCreate(args, QApplication::applicationDirPath()); });
    if (!started) return 1;
    window.show();

    if (!screenshot.isEmpty()) {
        QTimer::singleShot(0, &window, [&] {
            const bool saved = window.grab().save(screenshot);
            if (!saved) std::fprintf(stderr, "cannot write %s\n", qPrintable(QDir::toNativeSeparators(screenshot)));
            QCoreApplication::exit(saved ? 0 : 1);
        });
    }
    if (!screenshots.isEmpty()) {
        QTimer::singleShot(0, &window, [&] {
            const bool saved = SaveWindowPictures(window, screenshots);
            if (!saved) std::fprintf(stderr, "cannot write into %s\n", qPrintable(QDir::toNativeSeparators(screenshots)));
            QCoreApplication::exit(saved ? 0 : 1);
        });
    }
    return QApplication::exec();
}
