/*
 * Offers one computed cutting pattern for the main window's log and reports whether to adopt it.
 * One dialog serves two modes: FormShow generates for the orientation chosen, FormShowOptimised
 * runs a search that can be stopped, and each first rearranges the shared controls for its mode.
 * Both compute on the main window's records, held by reference, and draw into the image of XYImg.
 * Closing only returns a result code, so the caller has to carry out the choice. Changing the
 * tolerance, objective or rotation repeats the computation in the open window.
 */
#include "app/MakePtn.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>

#include "app/Busy.h"
#include "app/Controls.h"
#include "app/Kidori.h"
#include "app/Rotation.h"
#include "app/Seams.h"
#include "app/XYImageView.h"
#include "pipeline/Generate.h"
#include "files/UserSettings.h"
#include "pipeline/Optimise.h"

#include <atomic>
#include <optional>
#include <thread>

namespace lumbrevia {

namespace {

constexpr int ClientWidth = 494;
constexpr int ClientHeight = 417;

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Builds the controls of both modes once, with those of the search hidden. The tolerance boxes
// take the rotation button's place, from x 69 to 201, so only one of the two groups may be visible
// at a time.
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
    DebugLbl->hide();
    YieldLbl = MakeLabel("", this, 224, 380, 234, 18);  // inside the drawing's frame, as the window shows it
    YieldLbl->setObjectName("YieldLbl");
    YieldLbl->hide();
    ValueLbl = MakeLabel("", this, 206, 398, 254, 18);  // under the yields, in their order
    ValueLbl->setObjectName("ValueLbl");
    ValueLbl->hide();
    ToleranceLbl = MakeLabel("ずれ許容 mm / 度", this, 69, 352, 96, 18);
    ToleranceLbl->setObjectName("ToleranceLbl");
    ToleranceMmEdt = new QDoubleSpinBox(this);
    ToleranceMmEdt->setObjectName("ToleranceMmEdt");
    ToleranceMmEdt->setGeometry(69, 374, 64, 26);
    ToleranceMmEdt->setRange(0.0, MaxToleranceMm);
    ToleranceMmEdt->setDecimals(1);
    ToleranceMmEdt->setSingleStep(0.5);
    ToleranceDegEdt = new QDoubleSpinBox(this);
    ToleranceDegEdt->setObjectName("ToleranceDegEdt");
    ToleranceDegEdt->setGeometry(137, 374, 64, 26);
    ToleranceDegEdt->setRange(0.0, MaxToleranceDeg);
    ToleranceDegEdt->setDecimals(1);
    ToleranceDegEdt->setSingleStep(0.5);
    for (QWidget* w : std::initializer_list<QWidget*>{ToleranceLbl, ToleranceMmEdt, ToleranceDegEdt}) w->hide();
    ObjectiveCB = MakeCheckBox("ObjectiveCB", "目的： 価値", false, this, 206, 356, 120);
    ObjectiveCB->setToolTip(q("価格表で価値が最大の木取りを探す (外すと面積が最大)"));
    ObjectiveCB->setAutoFillBackground(true);  // readable over the drawing's frame
    ObjectiveCB->hide();
    // clicked comes from the user alone; setChecked in FormShowOptimised does not emit it, so
    // loading the stored objective starts no extra search.
    connect(ObjectiveCB, &QCheckBox::clicked, this, &TMakePtnFrm::objectiveChanged);
    // editingFinished comes on Enter or when the focus leaves, not on every keystroke, so a
    // half-typed number starts no search.
    connect(ToleranceMmEdt, &QDoubleSpinBox::editingFinished, this, &TMakePtnFrm::toleranceChanged);
    connect(ToleranceDegEdt, &QDoubleSpinBox::editingFinished, this, &TMakePtnFrm::toleranceChanged);
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(MakePtnAdopt); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(MakePtnDiscard); });
    connect(RotateBtn, &QPushButton::clicked, this, &TMakePtnFrm::RotateBtnClick);
}

void TMakePtnFrm::UpdateRotateCaption()
{
    // The namespace is needed: unqualified, the name would find this member function, which takes
    // no arguments.
    const TRotateCaption c = lumbrevia::UpdateRotateCaption(kidori_.Log(), kidori_.Patterns());
    for (int i = 0; i < 5; ++i) rotation_.RotationRG->SetItemText(i, q(c.Items[static_cast<std::size_t>(i)]));
    RotateBtn->setText(q(c.RotateBtn));
}

void TMakePtnFrm::generate()
{
    XYImg->FitSurfaceToControl();
    last_ = GenerateWorkPattern(kidori_.Records(), kidori_.PipelineControls(), XYImg->Image());
    if (!last_.DebugLbl.empty()) DebugLbl->setText(q(last_.DebugLbl));
    if (last_.Caption) RotateBtn->setText(q(last_.Caption->RotateBtn));
    // The yield the pattern would give once adopted, shown before the choice.
    YieldLbl->setText(q(GeneratedYieldText(last_.Ok ? WorkPatternYield(kidori_.Records()) : std::nullopt)));
    YieldLbl->show();
    XYImg->update();
}

// Undoes what an earlier FormShowOptimised left in the shared window, then words the button before
// generating, since the generation may bring a caption of its own that replaces it.
void TMakePtnFrm::FormShow()
{
    YieldLbl->hide();
    ValueLbl->hide();
    YieldLbl->setGeometry(224, 380, 234, 18);  // beside the rotation button
    for (QWidget* w : std::initializer_list<QWidget*>{ToleranceLbl, ToleranceMmEdt, ToleranceDegEdt}) w->hide();
    ObjectiveCB->hide();
    RotateBtn->show();
    UpdateRotateCaption();
    generate();
}

bool TMakePtnFrm::FormShowOptimised()
{
    // The orientation is searched: no rotation button; the tolerance in its place, the three
    // yields beside it.
    RotateBtn->hide();
    // The second tolerance box ends at 137 + 64 = 201, so the label can start further left than
    // beside the rotation button.
    YieldLbl->setGeometry(206, 380, 254, 18);
    TUserSettings user;
    try {
        user = ReadUserSettings(UserSettingsPath(kidori_.SettingsPath()));
    } catch (const std::exception& e) {
        seams::ShowMessage(q(e.what()));  // the search runs without the file's values
    }
    for (QDoubleSpinBox* e : {ToleranceMmEdt, ToleranceDegEdt}) e->blockSignals(true);
    // setValue clamps to the box's range and rounds to its one decimal: a stored 1.26 is shown,
    // and searched with, as 1.3.
    ToleranceMmEdt->setValue(user.ToleranceMm);
    ToleranceDegEdt->setValue(user.ToleranceDeg);
    for (QDoubleSpinBox* e : {ToleranceMmEdt, ToleranceDegEdt}) e->blockSignals(false);
    for (QWidget* w : std::initializer_list<QWidget*>{ToleranceLbl, ToleranceMmEdt, ToleranceDegEdt}) w->show();
    ObjectiveCB->setChecked(user.OptimiseValue);
    // Without a price list the box is hidden but may still be checked, so optimise tests for the
    // list as well.
    ObjectiveCB->setVisible(kidori_.Prices().has_value());
    return optimise();
}

// The search off the event loop (RunBusy), the window's controls kept from the user meanwhile;
// what the search reports is shown once it is done, on this thread.
bool TMakePtnFrm::optimise()
{
    XYImg->FitSurfaceToControl();
    LogOptimiserOptions options;
    // hardware_concurrency may return 0 when the count is unknown; the search then gets one
    // thread.
    options.Threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    options.Tolerance = {ToleranceMmEdt->value(), ToleranceDegEdt->value()};
    if (kidori_.Prices() && ObjectiveCB->isChecked()) options.Value = kidori_.Prices();
    // Empty until the search has finished; both catch paths leave the function, so the reads below
    // find it filled.
    std::optional<WindowOptimisation> w;
    // The drawing is painted on by the search: not shown until it is done.
    XYImg->setUpdatesEnabled(false);
    try {
        RunBusy(this, q("最適化"), q("最適化しています…"), [&](const std::atomic<bool>& cancel) {
            options.Cancel = &cancel;
            TKidoriView view;
            w = OptimiseForWindow(kidori_.Records(), view, kidori_.PipelineControls(), XYImg->Image(), options,
                                  kidori_.Prices());
        });
    } catch (const OptimisationCancelled&) {
        // Each way out turns the updates on again, or the drawing would stay frozen. A stopped
        // search leaves the yield and value texts as they were.
        XYImg->setUpdatesEnabled(true);
        return false;
    } catch (...) {
        XYImg->setUpdatesEnabled(true);
        throw;
    }
    XYImg->setUpdatesEnabled(true);
    YieldLbl->setText(q(YieldComparisonText(w->Yields)));
    YieldLbl->show();
    ValueLbl->setText(q(ValueComparisonText(w->Yields)));
    ValueLbl->setToolTip(q(ValueComparisonHint(w->Yields)));
    ValueLbl->setVisible(!ValueLbl->text().isEmpty());
    XYImg->update();
    return true;
}

// A new tolerance is kept beside the settings file and searched with at once.
void TMakePtnFrm::toleranceChanged()
{
    const Real mm = ToleranceMmEdt->value(), deg = ToleranceDegEdt->value();
    // editingFinished also comes when the focus merely leaves a box, so equal values are answered
    // with false and not searched again: with 2.0 and 1.0 stored and shown, tabbing through the
    // boxes does nothing.
    const bool changed = kidori_.KeepInUserSettings([mm, deg](TUserSettings& user) {
        if (user.ToleranceMm == mm && user.ToleranceDeg == deg) return false;
        user.ToleranceMm = mm;
        user.ToleranceDeg = deg;
        return true;
    });
    // A stopped search has no pattern for the new tolerance, so the window closes as discarded.
    if (changed && !optimise()) done(MakePtnDiscard);
}

// A new objective is kept beside the settings file and searched with at once.
void TMakePtnFrm::objectiveChanged()
{
    const bool byValue = ObjectiveCB->isChecked();
    kidori_.KeepInUserSettings([byValue](TUserSettings& user) {
        user.OptimiseValue = byValue;
        return true;
    });
    if (!optimise()) done(MakePtnDiscard);
}

void TMakePtnFrm::RotateBtnClick()
{
    TPatterns& p = kidori_.Patterns();
    rotation_.RotationRG->SetItemIndex(p.SetRotation);
    rotation_.MagariCB->setChecked(p.DrawMagari);
    rotation_.TanjikuCB->setChecked(p.DrawTanjiku);
    // Only a confirmed dialog reaches the records; any other result leaves the orientation as it
    // was.
    if (seams::ShowModal(rotation_) != RotationConfirm) return;
    p.SetRotation = rotation_.RotationRG->ItemIndex();
    UpdateRotateCaption();
    // The pipeline runs again with the new rotation already stored, and only then is a pattern
    // generated from the records that run leaves.
    kidori_.Main(kidori_.Log().FilePath, true, false);
    generate();
    // Stored last, so the run and the generation above still start from the former drawing
    // choices.
    p.DrawMagari = rotation_.MagariCB->isChecked();
    p.DrawTanjiku = rotation_.TanjikuCB->isChecked();
}

// Closing the window adopts, like 採   用.
void TMakePtnFrm::reject() { done(MakePtnAdopt); }

void TMakePtnFrm::XYImgClick() { done(MakePtnAdopt); }

}  // namespace lumbrevia
