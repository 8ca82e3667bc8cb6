/*
 * Shows the wane view of one member in a fixed-size dialog. FormShow has DrawMarumi paint into the
 * image of XYImg and puts the status text it returns below the drawing; the records are only read.
 * The window then ends with MarumiEnd, or with MarumiChangeEdge when the section kind is to change
 * and ChangeEdge has not handled that in place.
 */
#include "app/Marumi.h"

#include <QLabel>
#include <QPushButton>
#include <QStatusBar>

#include "app/Controls.h"
#include "app/XYImageView.h"
#include "selection/Marumi.h"

namespace lumbrevia {

namespace {

constexpr int ClientWidth = 768;
constexpr int ClientHeight = 521;

}  // namespace

TMarumiFrm::TMarumiFrm(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                              Qt::WindowCloseButtonHint)
{
    setObjectName("MarumiFrm");
    setWindowTitle(MarumiCaption);
    setFixedSize(ClientWidth, ClientHeight);

    // The drawing is larger than the window, which clips it.
    XYImg = new XYImageView(900, 600, this);
    XYImg->setObjectName("XYImg");
    XYImg->setGeometry(3, 4, 900, 600);
    connect(XYImg, &XYImageView::mouseDown, this, &TMarumiFrm::XYImgClick);

    MarumiSTB = new QStatusBar(this);
    MarumiSTB->setObjectName("MarumiSTB");
    MarumiSTB->setSizeGripEnabled(false);
    StatusPanel = new QLabel(" 対象断面: 製材........  丸身のない材長は， 0.0mです。", MarumiSTB);
    MarumiSTB->addWidget(StatusPanel, 1);
    MarumiSTB->setGeometry(0, ClientHeight - 22, ClientWidth, 22);

    HenkoBtn = MakeButton("HenkoBtn", "対象断面変更", this, 12, 456, 90, 38);
    CancelBtn = MakeButton("CancelBtn", "終   了", this, 12, 412, 61, 38);
    // ChangeEdge is tested before the call because calling an empty std::function throws; a false
    // answer closes the window just as an unset one does.
    connect(HenkoBtn, &QPushButton::clicked, this, [this] {
        // In place the window is not closed and opened again, which a window manager shows as
        // a flicker.
        if (!ChangeEdge || !ChangeEdge()) done(MarumiChangeEdge);
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(MarumiEnd); });
    // The drawing reaches down to 4 + 600 = 604, past the status bar's top at 521 - 22 = 499, so
    // the bar and the buttons have to be stacked above it.
    MarumiSTB->raise();
    HenkoBtn->raise();
    CancelBtn->raise();
}

void TMarumiFrm::FormShow(const TLog& log, const TPatterns& patterns, const TZaishu& zaishu)
{
    XYImg->FitSurfaceToControl();
    StatusPanel->setText(QString::fromStdString(DrawMarumi(XYImg->Image(), log, patterns, zaishu).Status));
    XYImg->update();
}

// Replaces the default, which would close with QDialog's own Rejected code.
void TMarumiFrm::reject() { done(MarumiEnd); }

void TMarumiFrm::XYImgClick() { done(MarumiEnd); }

}  // namespace lumbrevia
