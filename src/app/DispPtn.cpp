/*
 * Builds the default-pattern browser by hand at fixed pixel positions and turns its buttons into
 * moves through the pattern table. The window does not know which pattern comes next: a button
 * passes a Browse code to move(), which either asks Navigate to show another pattern here or
 * closes the dialog with that code as its result. ShowPattern redraws the image and the status
 * text together from one call of DrawDefaultPattern.
 */
#include "app/DispPtn.h"

#include <QLabel>
#include <QPushButton>
#include <QStatusBar>

#include "app/Controls.h"
#include "app/XYImageView.h"
#include "selection/DispPtn.h"

namespace lumbrevia {

namespace {

constexpr int ClientWidth = 794;
constexpr int ClientHeight = 572;
constexpr int StatusHeight = 22;

}  // namespace

TDispPtnFrm::TDispPtnFrm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName("DispPtnFrm");
    setWindowTitle(DispPtnCaption);
    setFixedSize(ClientWidth, ClientHeight);

    XYImg = new XYImageView(ClientWidth, ClientHeight - StatusHeight, this);
    XYImg->setObjectName("XYImg");
    XYImg->setGeometry(0, 0, ClientWidth, ClientHeight - StatusHeight);
    connect(XYImg, &XYImageView::mouseDown, this, &TDispPtnFrm::XYImgClick);

    // A QDialog, unlike a QMainWindow, reserves no place for a status bar, so it is positioned by
    // hand: it starts at y = 572 - 22 = 550, exactly where the drawing ends.
    DispPtnSTB = new QStatusBar(this);
    DispPtnSTB->setObjectName("DispPtnSTB");
    DispPtnSTB->setSizeGripEnabled(false);
    StatusPanel = new QLabel(DispPtnSTB);
    StatusPanel->setAlignment(Qt::AlignCenter);
    DispPtnSTB->addWidget(StatusPanel, 1);
    DispPtnSTB->setGeometry(0, ClientHeight - StatusHeight, ClientWidth, StatusHeight);

    // The buttons stand in a column at the top left, clear of the pattern at the centre.
    NextBtn = MakeButton("NextBtn", "次のパターン表示", this, 8, 8, 140, 26);
    PrevBtn = MakeButton("PrevBtn", "前のパターン表示", this, 8, 38, 140, 26);
    Next30Btn = MakeButton("Next30Btn", "+30番のパターン表示", this, 8, 68, 140, 26);
    QuitBtn = MakeButton("QuitBtn", "終了", this, 8, 98, 140, 26);
    connect(NextBtn, &QPushButton::clicked, this, [this] { move(BrowseNext); });
    connect(PrevBtn, &QPushButton::clicked, this, [this] { move(BrowsePrevious); });
    connect(Next30Btn, &QPushButton::clicked, this, [this] { move(BrowsePlus30); });
    connect(QuitBtn, &QPushButton::clicked, this, [this] { done(BrowseEnd); });
}

void TDispPtnFrm::ShowPattern(int ptnNo, const TLog& log, const TZaishu& zaishu, const TPatterns& patterns)
{
    // The surface is fitted first because Image() is drawn on next; update() then schedules the
    // repaint.
    XYImg->FitSurfaceToControl();
    StatusPanel->setText(QString::fromStdString(DrawDefaultPattern(XYImg->Image(), ptnNo, log, zaishu, patterns)));
    XYImg->update();
}

// This name hides QWidget::move inside the class, so repositioning the window from here needs the
// qualified name.
void TDispPtnFrm::move(int how)
{
    // In place the window is not closed and opened again for every pattern, which a window
    // manager shows as a flicker.
    if (!Navigate) done(how);
    else if (!Navigate(how)) done(BrowseEnd);
}

// Escape arrives here too, and without the override the result would be QDialog::Rejected instead
// of BrowseEnd.
void TDispPtnFrm::reject() { done(BrowseEnd); }

void TDispPtnFrm::XYImgClick() { done(BrowseEnd); }

}  // namespace lumbrevia
