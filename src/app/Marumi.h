#pragma once
// The wane window: for the member clicked in the main window, its sawn and finished rectangle
// along the log with the wane points, and how much of its length is free of wane.

#include <QDialog>
#include <functional>

#include "core/Records.h"

class QPushButton;
class QStatusBar;
class QLabel;

namespace lumbrevia {

class XYImageView;

inline constexpr const char* MarumiCaption = "丸身の表示（フォームのクリックで終了）";

class TMarumiFrm : public QDialog {
    Q_OBJECT
public:
    explicit TMarumiFrm(QWidget* parent);

    // Draws the view of the records' member MarumiNo and writes the status text; done before
    // every showing.
    void FormShow(const TLog& log, const TPatterns& patterns, const TZaishu& zaishu);

    // The close box ends the showing like 終   了.
    void reject() override;

    // While set, 対象断面変更 asks it to switch the section kind and draw the view again in this
    // window (true), instead of closing with MarumiChangeEdge to be shown again.
    std::function<bool()> ChangeEdge;

    XYImageView* XYImg;
    QStatusBar* MarumiSTB;
    QLabel* StatusPanel;
    QPushButton* HenkoBtn;
    QPushButton* CancelBtn;

private:
    void XYImgClick();
};

}  // namespace lumbrevia
