/*
 * Draws a generated or an optimised cutting pattern for the main window's log and closes with a
 * code that tells the opener whether to take it. FormShow and FormShowOptimised prepare the same
 * controls for one of the two uses, so one of them has to run before the dialog is shown. Both
 * work on the main window's records, held by reference; turning the log reruns the main pipeline
 * before generating again.
 */
#include "app/MakePtn.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "app/Controls.h"
#include "app/Kidori.h"
#include "app/Rotation.h"
#include "app/Seams.h"
#include "app/XYImageView.h"
#include "pipeline/Generate.h"
#include "pipeline/Optimise.h"

#include <thread>

namespace lumbrevia {

namespace {

constexpr int ClientWidth = 494;
constexpr int ClientHeight = 417;

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TMakePtnFrm::TMakePtnFrm(TKidoriFrm& kidori, TRotationFrm& rotation)
    : QDialog(&kidori, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint),
      kidori_(kidori),
      rotation_(rotation)
{
    setObjectName("MakePtnFrm");
    setWindowTitle(MakePtnCaption);
    setFixedSize(ClientWidth, ClientHeight);
    move(706, 186);

    XYImg = new XYImageView(ClientWidth, ClientHeight, this);
    XYImg->setObjectName("XYImg");
    XYImg->setGeometry(0, 0, ClientWidth, ClientHeight);
    connect(XYImg, &XYImageView::mouseDown, this, &TMakePtnFrm::XYImgClick);

    OKBtn = MakeButton("OKBtn", "採   用", this, 8, 321, 48, 41);
    CancelBtn = MakeButton("CancelBtn", "破   棄", this, 8, 367, 48, 37);
    RotateBtn = MakeButton("RotateBtn", "原木回転: 曲がりを上に", this, 69, 374, 148, 28);
    DebugLbl = MakeLabel("Debug用の表示エリア", this, 354, 392, 133, 18);
    DebugLbl->setObjectName("DebugLbl");
    // Hidden explicitly, so showing the dialog does not bring the label up, though generate()
    // still writes its text.
    DebugLbl->hide();
    YieldLbl = MakeLabel("", this, 224, 380, 262, 18);
    YieldLbl->setObjectName("YieldLbl");
    YieldLbl->hide();
    // The dialog ends with its own codes, 2 and 7, not with QDialog's 1 and 0, so an opener has to
    // compare with the named constants.
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(MakePtnAdopt); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(MakePtnDiscard); });
    connect(RotateBtn, &QPushButton::clicked, this, &TMakePtnFrm::RotateBtnClick);
}

void TMakePtnFrm::UpdateRotateCaption()
{
    const TRotateCaption c = lumbrevia::UpdateRotateCaption(kidori_.Log(), kidori_.Patterns());
    // Choices are matched by position: item i here is the orientation that RotateBtnClick stores
    // as the number i.
    for (int i = 0; i < 5; ++i) rotation_.RotationRG->SetItemText(i, q(c.Items[static_cast<std::size_t>(i)]));
    RotateBtn->setText(q(c.RotateBtn));
}

void TMakePtnFrm::generate()
{
    // Fitted first, because the generation paints straight into the image; update() then brings
    // the finished image to the screen.
    XYImg->FitSurfaceToControl();
    last_ = GenerateWorkPattern(kidori_.Records(), kidori_.PipelineControls(), XYImg->Image());
    if (!last_.DebugLbl.empty()) DebugLbl->setText(q(last_.DebugLbl));
    if (last_.Caption) RotateBtn->setText(q(last_.Caption->RotateBtn));
    XYImg->update();
}

void TMakePtnFrm::FormShow()
{
    // The window is reused, so what FormShowOptimised hid or showed is undone here.
    YieldLbl->hide();
    RotateBtn->show();
    UpdateRotateCaption();
    generate();
}

void TMakePtnFrm::FormShowOptimised()
{
    // The orientation is searched: no rotation button.
    RotateBtn->hide();
    XYImg->FitSurfaceToControl();
    // A local view: the texts the optimiser puts into it end with this call and are not spread
    // over the main window.
    TKidoriView view;
    LogOptimiserOptions options;
    // hardware_concurrency() may return 0 when the count is unknown; the maximum then gives 1
    // thread, while 8 stays 8.
    options.Threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const WindowOptimisation w =
        OptimiseForWindow(kidori_.Records(), view, kidori_.PipelineControls(), XYImg->Image(), options);
    YieldLbl->setText(q(YieldComparisonText(w.Yields)));
    YieldLbl->show();
    XYImg->update();
}

void TMakePtnFrm::RotateBtnClick()
{
    TPatterns& p = kidori_.Patterns();
    // The dialog is filled from the records at each opening, so choices left over from a cancelled
    // visit do not come back.
    rotation_.RotationRG->SetItemIndex(p.SetRotation);
    rotation_.MagariCB->setChecked(p.DrawMagari);
    rotation_.TanjikuCB->setChecked(p.DrawTanjiku);
    if (seams::ShowModal(rotation_) != RotationConfirm) return;
    p.SetRotation = rotation_.RotationRG->ItemIndex();
    UpdateRotateCaption();
    // Generating turns the log, so the pipeline runs on the same log file again before the next
    // generation.
    kidori_.Main(kidori_.Log().FilePath, true, false);
    generate();
    p.DrawMagari = rotation_.MagariCB->isChecked();
    p.DrawTanjiku = rotation_.TanjikuCB->isChecked();
}

// Closing the window adopts, like 採   用.
void TMakePtnFrm::reject() { done(MakePtnAdopt); }

void TMakePtnFrm::XYImgClick() { done(MakePtnAdopt); }

}  // namespace lumbrevia
