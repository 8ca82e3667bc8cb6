#include "app/Screenshots.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QPixmap>
#include <QSaveFile>

#include "app/DispPtn.h"
#include "app/Kakaku.h"
#include "app/Kanwa.h"
#include "app/Kidori.h"
#include "app/MakePtn.h"
#include "app/Marumi.h"
#include "app/Rotation.h"
#include "app/Seisan.h"
#include "selection/Marumi.h"

namespace lumbrevia {

bool SaveWindowPicture(TKidoriFrm& w, const QString& file)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return false;
    const QByteArray suffix = QFileInfo(file).suffix().toLower().toLatin1();
    QImageWriter writer(&out, QImageWriter::supportedImageFormats().contains(suffix) ? suffix : QByteArray("png"));
    if (!writer.write(w.grab().toImage())) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

bool SaveWindowPictures(TKidoriFrm& w, const QString& folder)
{
    const QDir dir(folder);
    bool ok = SaveWindowPicture(w, dir.filePath("main-window.png"));

    // The wane of the first member of the pattern shown (the view stays empty without one).
    if (PrepareWane(0, w.Patterns(), w.Zaishu(), w.Log())) w.Log().MarumiNo = 0;
    w.MarumiFrm->FormShow(w.Log(), w.Patterns(), w.Zaishu());
    ok = w.MarumiFrm->grab().save(dir.filePath("wane-window.png")) && ok;

    w.KanwaFrm->FormShow();
    ok = w.KanwaFrm->grab().save(dir.filePath("relaxation-dialog.png")) && ok;

    const int shown = w.Patterns().Selected;
    w.DispPtnFrm->ShowPattern(shown >= 0 && shown < w.Patterns().Num ? shown : 0, w.Log(), w.Zaishu(), w.Patterns());
    ok = w.DispPtnFrm->grab().save(dir.filePath("pattern-browser.png")) && ok;

    w.SeisanFrm->SetTargets(w.Patterns().Seisan);
    ok = w.SeisanFrm->grab().save(dir.filePath("targets-dialog.png")) && ok;
    w.KakakuFrm->SetPrices(w.Prices());
    ok = w.KakakuFrm->grab().save(dir.filePath("price-list-dialog.png")) && ok;

    // Last, as generating turns the log and fills the work pattern.
    w.Main(w.Log().FilePath, true, false);
    w.MakePtnFrm->FormShow();
    ok = w.MakePtnFrm->grab().save(dir.filePath("generator-window.png")) && ok;
    ok = w.RotationFrm->grab().save(dir.filePath("rotation-dialog.png")) && ok;
    // 最適化, as its button starts it: this log's layouts searched, the best in the work pattern.
    w.Main(w.Log().FilePath, false, true);
    if (w.MakePtnFrm->FormShowOptimised())
        ok = w.MakePtnFrm->grab().save(dir.filePath("optimiser-window.png")) && ok;
    return ok;
}

}  // namespace lumbrevia
