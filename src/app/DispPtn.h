#pragma once
// The default-pattern browser window: one pattern of the table at a time, closed by the button
// that says where to go next, or, while the main window goes along, moving to the next pattern
// in place, the window staying open.

#include <QDialog>
#include <functional>

#include "core/Records.h"

class QLabel;
class QPushButton;
class QStatusBar;

namespace lumbrevia {

class XYImageView;

inline constexpr const char* DispPtnCaption = "既定の木取りパターン表示 （フォームのクリックで終了）";

class TDispPtnFrm : public QDialog {
    Q_OBJECT
public:
    explicit TDispPtnFrm(QWidget* parent);

    // Pattern ptnNo on the drawing and its conditions in the status bar.
    void ShowPattern(int ptnNo, const TLog& log, const TZaishu& zaishu, const TPatterns& patterns);

    // The close box ends the browser like 終了.
    void reject() override;

    // While set, a button asks it for the move (BrowseNext, BrowsePrevious, BrowsePlus30): true
    // when it has shown the next pattern in this window, false when the browser ends (the
    // window then closes with BrowseEnd).
    std::function<bool(int move)> Navigate;

    XYImageView* XYImg;
    QStatusBar* DispPtnSTB;
    QLabel* StatusPanel;
    QPushButton* NextBtn;
    QPushButton* PrevBtn;
    QPushButton* Next30Btn;
    QPushButton* QuitBtn;

private:
    void XYImgClick();
    void move(int how);
};

}  // namespace lumbrevia
