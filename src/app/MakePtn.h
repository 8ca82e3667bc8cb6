#pragma once
// The generator window: one automatically generated pattern for the current log, to adopt,
// to discard, or to generate again after turning the log. Every showing generates.

#include <QDialog>

#include "generation/MakePtn.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

namespace lumbrevia {

class TKidoriFrm;
class TRotationFrm;
class XYImageView;

inline constexpr const char* MakePtnCaption = "木取りパターンの自動生成（フォームのクリックで採用）";
inline constexpr int MakePtnAdopt = 2;    // 採   用, a click on the drawing, the close box
inline constexpr int MakePtnDiscard = 7;  // 破   棄

class TMakePtnFrm : public QDialog {
    Q_OBJECT
public:
    TMakePtnFrm(TKidoriFrm& kidori, TRotationFrm& rotation);

    // The rotation button's caption, then a generation on the window's drawing from the main
    // window's records; done before every showing.
    void FormShow();
    // The same window for 最適化: the optimised pattern of the main window's log, drawn like a
    // generated one, with the yields of the default, the generated and the optimised pattern,
    // and the positioning tolerance (from the user settings). The search runs off the event
    // loop, with a busy cursor and a box whose 中止 stops it: false when it was stopped (the
    // window is then not to be shown).
    bool FormShowOptimised();
    // The rotation dialog's choices worded for the side the log is seen from, and the rotation
    // button's caption for the orientation chosen.
    void UpdateRotateCaption();
    // What the last generation reported.
    const GenerationResult& LastGeneration() const { return last_; }

    void reject() override;

    XYImageView* XYImg;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* RotateBtn;
    QLabel* DebugLbl;
    QLabel* YieldLbl;  // the generated yield (自動生成), or the three yields side by side (最適化)
    QLabel* ValueLbl;  // with a price list, under the three yields, their patterns' values (最適化)
    // 最適化 only: the positioning tolerance, mm and degrees; a change is kept in the user
    // settings and searched again.
    QLabel* ToleranceLbl;
    QDoubleSpinBox* ToleranceMmEdt;
    QDoubleSpinBox* ToleranceDegEdt;
    // 最適化 with a price list only: 目的： 価値 seeks the layout of most value in place of the
    // most area; kept in the user settings and searched again when changed.
    QCheckBox* ObjectiveCB;

public slots:
    void RotateBtnClick();

private:
    void generate();
    bool optimise();
    void toleranceChanged();
    void objectiveChanged();
    void XYImgClick();

    TKidoriFrm& kidori_;
    TRotationFrm& rotation_;
    GenerationResult last_;
};

}  // namespace lumbrevia
