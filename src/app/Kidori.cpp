/*
 * Builds the main window in code and carries each user action to the cutting pipeline and back.
 * The constructor creates the panels and dialogs before it connects any handler; FormCreate then
 * loads the settings and patterns and makes the first drawing. A run starts with a snapshot of the
 * controls (PipelineControls), works on the shared records through a TKidoriView that withView
 * fills and spreads back, and ends with any message box. Handlers mostly change the records or the
 * widgets and then call Main again. Because setting a widget from code also fires its change
 * signal, several handlers re-enter each other, and started_ keeps the rank selector and resizes
 * from drawing during start-up.
 */
#include "app/Kidori.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTextDocument>
#include <QTextOption>
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "app/Busy.h"
#include "app/Controls.h"
#include "app/DispPtn.h"
#include "app/Export.h"
#include "app/Kakaku.h"
#include "app/Kanwa.h"
#include "app/MakePtn.h"
#include "app/Marumi.h"
#include "app/Rotation.h"
#include "app/Seisan.h"
#include "app/Seams.h"
#include "app/XYImageView.h"
#include "core/Convert.h"
#include "core/Format.h"
#include "files/PatternFile.h"
#include "files/Settings.h"
#include "files/SettingsLocation.h"
#include "pipeline/Generate.h"
#include "pipeline/LogRun.h"
#include "plot/DrawJwc.h"
#include "pipeline/StartUp.h"
#include "selection/DispPtn.h"
#include "selection/Marumi.h"
#include "render/QtCanvas.h"

namespace lumbrevia {

namespace {

// Text crosses between the widgets and the core as UTF-8 in both directions, so Japanese captions
// and file paths survive the round trip.
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& q) { return q.toStdString(); }

constexpr int ClientWidth = 1184;
// The height includes the status bar: the client gets 690 - 22 = 668 pixels, just enough for the
// setting and modify panels stacked at 404 + 262 = 666.
constexpr int ClientHeight = 690;
constexpr int ControlWidth = 132;
constexpr int SettingHeight = 404;
constexpr int RuikeiTop = 84;  // the memo of the counts
constexpr int ModifyHeight = 262;
constexpr int KeijoWidth = 300;
constexpr int KeijoHeight = 52;
constexpr int StatusHeight = 22;
// The drawing area's top rows end with 最適化 and the run trace, 812 pixels from its left.
constexpr int MinimumClientWidth = ControlWidth + 812;

// An edit with its up-down on its right.
TUpDown* upDown(const char* name, QLineEdit* edit, int min, int max, int position, int increment, bool wrap)
{
    // The up-down shares the edit's parent, so the edit's geometry can be used as it stands.
    // QRect::right() is the last pixel inside, hence the + 1: an edit at x 72 with width 36 has
    // right() 107, and the up-down starts at 108. The edit must already have its final geometry
    // here.
    auto* ud = new TUpDown(edit, min, max, position, increment, wrap, edit->parentWidget());
    ud->setObjectName(name);
    const QRect g = edit->geometry();
    ud->setGeometry(g.right() + 1, g.top(), 15, g.height());
    return ud;
}

}  // namespace

// The settings panel's controls as the settings rules see them: every set goes to the widget,
// whose change notification runs the settings handler for it.
class TKidoriFrm::PanelControls : public TSettingControls {
public:
    // Only the reference is kept. The form creates this object in its initialiser list, before any
    // widget exists, so none of the methods may be called until createSettingPanel has run.
    explicit PanelControls(TKidoriFrm& f) : f_(f) {}
    int YusenZRG() const override { return f_.YusenZRG->ItemIndex(); }
    bool KomiCB() const override { return f_.KomiCB->isChecked(); }
    int ShinmochiRG() const override { return f_.ShinmochiRG->ItemIndex(); }
    std::string MarumiEdt() const override { return s(f_.MarumiEdt->text()); }
    void SetYusenZRG(int index) override { f_.YusenZRG->SetItemIndex(index); }
    void SetKomiCB(bool ticked) override { f_.KomiCB->setChecked(ticked); }
    void SetShinmochiRG(int index) override { f_.ShinmochiRG->SetItemIndex(index); }
    // connectHandlers attaches no handler to MawashiCB or AxisCB. Their ticks reach the conditions
    // when SettingPanel is next read, by SettingClick or by a run.
    void SetMawashiCB(bool ticked) override { f_.MawashiCB->setChecked(ticked); }
    // The position is set rather than the text; the up-down writes the edit, and the edit's
    // textChanged is what leads to SettingClick.
    void SetMarumiUD(int position) override { f_.MarumiUD->SetPosition(position); }
    void SetAxisCB(bool ticked) override { f_.AxisCB->setChecked(ticked); }
    void SetBudomariCB(bool ticked) override { f_.BudomariCB->setChecked(ticked); }

private:
    TKidoriFrm& f_;
};

// The order matters throughout. records_ must exist before KanwaFrm takes a reference to the
// pattern table, RotationFrm before MakePtnFrm is given it, and every widget before
// connectHandlers.
TKidoriFrm::TKidoriFrm(QWidget* parent)
    : QMainWindow(parent), records_(std::make_unique<TKidoriRecords>()),
      panelControls_(std::make_unique<PanelControls>(*this))
{
    setObjectName("KidoriFrm");
    setWindowTitle(QString::fromUtf8(KidoriCaption));
    // Tahoma 11 px, the face the layout was made for, is not installed: the Japanese gothic
    // face at the same pixel size, so that every caption fits as designed whatever the system
    // font size.
    QFont font = DrawingFont(9);
    // The pixel size replaces the size passed to DrawingFont; child widgets made afterwards
    // inherit this font, and createSettingPanel measures line heights with it.
    font.setPixelSize(11);
    setFont(font);

    client_ = new QWidget(this);
    client_->setObjectName("KidoriClient");
    setCentralWidget(client_);
    createSettingPanel();
    createModifyPanel();
    createDrawingArea();
    createStatusBar();
    MarumiFrm = new TMarumiFrm(this);
    RotationFrm = new TRotationFrm(this);
    MakePtnFrm = new TMakePtnFrm(*this, *RotationFrm);
    KanwaFrm = new TKanwaFrm(this, Patterns());
    DispPtnFrm = new TDispPtnFrm(this);
    SeisanFrm = new TSeisanFrm(this);
    // Connected only now, so the design values given to the controls while they were created have
    // run no handler.
    connectHandlers();
    InstallExportMenu(*this);
    installShortcuts();

    // Small enough for a laptop's screen, large enough to show every control.
    client_->setMinimumSize(MinimumClientWidth, SettingHeight + ModifyHeight);
    resize(ClientWidth, ClientHeight);
    // There may be no screen at all, in which case the position is left to the window system.
    // Otherwise the centres are matched: an available area of 1920 x 1080 at the origin has its
    // centre at (959, 539), the window's own is (591, 344), so the window goes to (368, 195).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // The start-up drawing comes before the window is shown and lays its client out: the
    // client has its design size until then.
    client_->resize(ClientWidth, ClientHeight - StatusHeight);
    layoutClient();
}

// Defined here and not in the class, because the unique_ptr to PanelControls needs the complete
// type to delete it, and that type is complete only in this source.
TKidoriFrm::~TKidoriFrm() = default;

// Positions are fixed pixels inside a panel 132 wide, with full-width controls 124 wide and a
// margin of 4 on either side. The panel does not stretch with the window; layoutClient moves only
// its container.
void TKidoriFrm::createSettingPanel()
{
    ControlPnl = new QWidget(client_);
    ControlPnl->setObjectName("ControlPnl");
    SettingPnl = new QWidget(ControlPnl);
    SettingPnl->setObjectName("SettingPnl");
    SettingPnl->setGeometry(0, 0, ControlWidth, SettingHeight);
    QWidget* p = SettingPnl;

    ExecBtn = MakeButton("ExecBtn", "既定パターン選択", p, 4, 4, 124, 26);
    MakePtnBtn = MakeButton("MakePtnBtn", "自動生成", p, 4, 32, 76, 24);
    QuitBtn = MakeButton("QuitBtn", "終了", p, 82, 32, 46, 24);

    // 累計 with the share of squares and リセット on one row; under it the three counts, each
    // between its kind and its target.
    RuikeiLbl = MakeLabel("累計", p, 6, 63, 24);
    RuikeiLbl->setObjectName("RuikeiLbl");
    ShokakuLbl = MakeLabel("正角0%", p, 32, 63, 52);
    ShokakuLbl->setObjectName("ShokakuLbl");
    ResetBtn = MakeButton("ResetBtn", "リセット", p, 84, 60, 44, 22);
    // The three lines are placeholders until FormCreate shows the real counts through
    // showProduction.
    RuikeiMem = new QPlainTextEdit("999\n999\n999", p);
    RuikeiMem->setObjectName("RuikeiMem");
    RuikeiMem->setAccessibleName("累計");
    RuikeiMem->setReadOnly(true);
    RuikeiMem->setGeometry(42, RuikeiTop, 36, 46);
    RuikeiMem->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    RuikeiMem->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // This margin is the + 1 in firstLine below; change both together or the labels drift from the
    // memo's lines.
    RuikeiMem->document()->setDocumentMargin(1);
    // Counts stand right-aligned, against their targets.
    QTextOption right = RuikeiMem->document()->defaultTextOption();
    // The alignment belongs to the document and not to a block of text, so it stays when
    // showProduction replaces the whole text.
    right.setAlignment(Qt::AlignRight);
    RuikeiMem->document()->setDefaultTextOption(right);
    const int lineHeight = QFontMetrics(RuikeiMem->font()).height();
    // Places each kind and target label level with its line in the memo. With a frame of 1 and a
    // line height of 14, the first line is at 84 + 1 + 1 = 86 and the next two at 100 and 114.
    const int firstLine = RuikeiTop + RuikeiMem->frameWidth() + 1;
    const char* kinds[3] = {"正角", "平角24", "平角27"};
    for (int i = 0; i < 3; ++i) {
        const int y = firstLine + i * lineHeight;
        RuikeiKindLbl[i] = MakeLabel(kinds[i], p, 6, y, 34, lineHeight);
        RuikeiKindLbl[i]->setObjectName(QString("RuikeiKindLbl%1").arg(i));
        SeisanLbl[i] = MakeLabel("/ 999", p, 80, y, 48, lineHeight);
        SeisanLbl[i]->setObjectName(QString("SeisanLbl%1").arg(i));
        // The targets are set where the counts are: a click on either opens the dialog.
        SeisanLbl[i]->installEventFilter(this);
    }

    YusenZRG = new TRadioGroup("優先材種", {"正    角", "平角24cm", "平角27cm"}, 1, p);
    YusenZRG->setObjectName("YusenZRG");
    YusenZRG->setGeometry(4, 132, 124, 64);
    YusenZRG->SetItemIndex(1);
    KomiCB = MakeCheckBox("KomiCB", "正角込み", true, p, 8, 198, 118);
    ShinmochiRG = new TRadioGroup("心持ち許容", {"不  可", "正  角", "平  角", "両  方"}, 2, p);
    ShinmochiRG->setObjectName("ShinmochiRG");
    ShinmochiRG->setGeometry(4, 218, 124, 50);
    ShinmochiRG->SetItemIndex(0);
    MawashiCB = MakeCheckBox("MawashiCB", "回し挽き(≧43cm)", true, p, 8, 270, 118);

    MarumiPnl = MakeLabel("丸身許容%", p, 4, 290, 124, 24);
    MarumiPnl->setObjectName("MarumiPnl");
    MarumiPnl->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    MarumiPnl->setIndent(4);
    MarumiEdt = MakeEdit("MarumiEdt", "5", p, 72, 292, 36);
    // The start position repeats the edit's text; the range is the one given by MarumiMin and
    // MarumiMax, and the value stops at its ends instead of wrapping.
    MarumiUD = upDown("MarumiUD", MarumiEdt, MarumiMin, MarumiMax, 5, 1, false);

    AxisCB = MakeCheckBox("AxisCB", "原木軸： 樹心", false, p, 8, 318, 118);
    BudomariCB = MakeCheckBox("BudomariCB", "表示順： 歩留り", true, p, 8, 336, 118);
    KanwaSetBtn = MakeButton("KanwaSetBtn", "緩和条件の設定...", p, 4, 356, 124, 22);
    SaveBtn = MakeButton("SaveBtn", "設定条件保存", p, 4, 380, 124, 22);
}

void TKidoriFrm::createModifyPanel()
{
    ModifyPnl = new QGroupBox("形状補正 (検証用)", ControlPnl);
    ModifyPnl->setObjectName("ModifyPnl");
    QWidget* p = ModifyPnl;

    MakeLabel("曲がり(+矢高,+位置)", p, 6, 18, 120);
    MagariMREdt = MakeEdit("MagariMREdt", "0", p, 6, 36, 36);
    // The two bend corrections have no change handler in connectHandlers. PipelineControls reads
    // their text, so a new value takes effect with the next run.
    MagariMRUD = upDown("MagariMRUD", MagariMREdt, -25, 25, 0, 5, false);
    MagariMZEdt = MakeEdit("MagariMZEdt", "0", p, 64, 36, 42);
    MagariMZUD = upDown("MagariMZUD", MagariMZEdt, -1200, 1200, 0, 100, false);

    MakeLabel("心位置", p, 6, 62, 50);
    RendouShinCB = MakeCheckBox("RendouShinCB", "連動", true, p, 64, 61, 60);
    MakeLabel("末口(+x,+y)", p, 6, 80, 120);
    SueXEdt = MakeEdit("SueXEdt", "0", p, 6, 96, 36);
    SueXUD = upDown("SueXUD", SueXEdt, -50, 50, 0, 10, false);
    SueYEdt = MakeEdit("SueYEdt", "0", p, 64, 96, 36);
    SueYUD = upDown("SueYUD", SueYEdt, -50, 50, 0, 10, false);
    MakeLabel("元口(+x,+y)", p, 6, 118, 120);
    MotoXEdt = MakeEdit("MotoXEdt", "0", p, 6, 134, 36);
    MotoXUD = upDown("MotoXUD", MotoXEdt, -50, 50, 0, 10, false);
    MotoYEdt = MakeEdit("MotoYEdt", "0", p, 64, 134, 36);
    MotoYUD = upDown("MotoYUD", MotoYEdt, -50, 50, 0, 10, false);

    MakeLabel("径倍率(×)", p, 6, 160, 58);
    SueMotoCB = MakeCheckBox("SueMotoCB", "連動", true, p, 64, 159, 60);
    MakeLabel("末口", p, 6, 180, 30);
    SueREdt = MakeEdit("SueREdt", "1.0", p, 6, 196, 36, true);
    // The factor has two edits in one place. The hidden one holds the up-down's whole number, the
    // visible one shows that number divided by 20, written by ModifyClick: 10 gives 0.50, 20 gives
    // 1.00 and 30 gives 1.50. The up-down is tied to the hidden edit but lands beside the visible
    // one because both have the same geometry.
    SueREdt0 = MakeEdit("SueREdt0", "20", p, 6, 196, 36);
    SueREdt0->hide();
    SueRUD = upDown("SueRUD", SueREdt0, 10, 30, 20, 1, false);
    MakeLabel("元口", p, 64, 180, 30);
    MotoREdt = MakeEdit("MotoREdt", "1.0", p, 64, 196, 36, true);
    MotoREdt0 = MakeEdit("MotoREdt0", "20", p, 64, 196, 36);
    MotoREdt0->hide();
    MotoRUD = upDown("MotoRUD", MotoREdt0, 10, 30, 20, 1, false);

    DrawPtrnBtn = MakeButton("DrawPtrnBtn", "既定パターン表示", p, 6, 226, 120, 26);
}

void TKidoriFrm::createDrawingArea()
{
    XYPnl = new QWidget(client_);
    XYPnl->setObjectName("XYPnl");
    // Created first, so that the controls made after it are stacked above it. The image fills the
    // whole of XYPnl, and the buttons and labels lie on top of the drawing.
    XYImg = new XYImageView(ClientWidth - ControlWidth, ClientHeight - StatusHeight, XYPnl);
    XYImg->setObjectName("XYImg");
    QWidget* p = XYPnl;

    MeasuredBtn = MakeButton("MeasuredBtn", "計測データ", p, 6, 6, 72, 24);
    K01btn = MakeButton("K01btn", "K01", p, 82, 6, 36, 24);
    K02Btn = MakeButton("K02Btn", "K02", p, 120, 6, 36, 24);
    K03Btn = MakeButton("K03Btn", "K03", p, 158, 6, 36, 24);
    K04Btn = MakeButton("K04Btn", "K04", p, 196, 6, 36, 24);
    K05Btn = MakeButton("K05Btn", "K05", p, 234, 6, 36, 24);
    KakuteiBtn = MakeButton("KakuteiBtn", "確 定", p, 278, 6, 52, 24);
    KaitenCB = MakeCheckBox("KaitenCB", "原木回転(000度)", true, p, 340, 9, 120);
    // Lying over the drawing, the box paints its own background; otherwise the lines of the log
    // would show through the caption.
    KaitenCB->setAutoFillBackground(true);
    PtnSelPnl = MakeLabel("該当パターン数: 0", p, 466, 8, 112, 20);
    PtnSelPnl->setObjectName("PtnSelPnl");
    PtnSelPnl->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    PtnSelPnl->setAutoFillBackground(true);
    PtnSelPnl->setIndent(3);
    PtnSelEdt = MakeEdit("PtnSelEdt", "1", p, 582, 8, 30);
    // The rank wraps from the last candidate to the first and back. The upper bound of 10 is only
    // the design value; spreadView sets it to the number of candidates after each run.
    PtnSelUD = upDown("PtnSelUD", PtnSelEdt, 1, 10, 1, 1, true);
    ExportBtn = MakeButton("ExportBtn", "出力...", p, 640, 6, 56, 24);
    OptimiseBtn = MakeButton("OptimiseBtn", "最適化", p, 700, 6, 60, 24);

    BudomariEdt = MakeEdit("BudomariEdt", " 歩留り: 00 (00)%", p, 6, 34, 130, true);
    KanwaEdt = MakeEdit("KanwaEdt", " 緩和条件: ◯，△，◇，◎", p, 138, 34, 200, true);
    KyodanEdt = MakeEdit("KyodanEdt", " 鋸断数：  00回+00回", p, 340, 34, 130, true);
    KimawashiEdt = MakeEdit("KimawashiEdt", " 木回し： 00回+00回", p, 472, 34, 130, true);
    HenpeiEdt = MakeEdit("HenpeiEdt", " 扁平率： 00% (000度)", p, 604, 34, 140, true);
    ShowExecPnl = new TPanel("ooooo", p);
    ShowExecPnl->setObjectName("ShowExecPnl");
    ShowExecPnl->setGeometry(748, 34, 60, 20);
    ShowExecPnl->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A hidden list that keeps the trace of handled events: AddEvent appends to it and EventTrace
    // reads it back in order.
    ShowEventLB = new QListWidget(p);
    ShowEventLB->setObjectName("ShowEventLB");
    ShowEventLB->hide();
    createValueControls(p);

    KeijoPnl = new QWidget(p);
    KeijoPnl->setObjectName("KeijoPnl");
    KeijoPnl->setAutoFillBackground(true);
    DemoBtn = MakeButton("DemoBtn", "デモンストレーション", KeijoPnl, 4, 4, 124, 22);
    HantenBtn = MakeButton("HantenBtn", "ハンドルマン： 前方", KeijoPnl, 4, 28, 124, 22);
    MakeLabel("材        長", KeijoPnl, 134, 2, 64);
    MakeLabel("曲がり矢高", KeijoPnl, 134, 18, 64);
    MakeLabel("曲がり位置", KeijoPnl, 134, 34, 64);
    ZaichoEdt = MakeEdit("ZaichoEdt", "3650", KeijoPnl, 200, 0, 60);
    MagariREdt = MakeEdit("MagariREdt", "30", KeijoPnl, 200, 16, 60);
    MagariZEdt = MakeEdit("MagariZEdt", "1700", KeijoPnl, 200, 32, 60);
    // Three rows of 17 pixels fill the panel exactly: they start at 1, 18 and 35, and the last
    // ends at 52, which is KeijoHeight. The moves below replace the tops given to MakeEdit.
    for (QLineEdit* e : {ZaichoEdt, MagariREdt, MagariZEdt}) e->setFixedHeight(17);
    ZaichoEdt->move(200, 1);
    MagariREdt->move(200, 18);
    MagariZEdt->move(200, 35);
}

// The five panels stand in the order of TKidoriView::Status; viewFromControls and spreadView match
// them by index, and noteBeyondTheTable adds to the one at index 3.
void TKidoriFrm::createStatusBar()
{
    KidoriSTB = new QStatusBar(this);
    KidoriSTB->setObjectName("KidoriSTB");
    KidoriSTB->setSizeGripEnabled(false);
    setStatusBar(KidoriSTB);
    const char* texts[5] = {" 原木: kara000.dat", " 末口径: 00.0 (径級: 00)cm", "有効径: 00.0(00.0)cm",
                            " 適用パターン(000): 径級 00cm，丸角00優先",
                            " 心ずれ: 00.0 心位置: 末口 (0.0,0.0)，元口 (0.0,0.0)"};
    const int widths[5] = {170, 170, 145, 265, 55};
    for (int i = 0; i < 5; ++i) {
        auto* panel = new QLabel(texts[i], KidoriSTB);
        panel->setObjectName(QString("StatusPanel%1").arg(i));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        if (i < 4) {
            panel->setFixedWidth(widths[i]);
            KidoriSTB->addWidget(panel);
        } else {
            // The last panel runs to the window's right edge.
            panel->setMinimumWidth(widths[i]);
            KidoriSTB->addWidget(panel, 1);
        }
        StatusPanels[i] = panel;
    }
}

// Places everything that depends on the window's size. At the design client of 1184 x 668 the
// modify panel starts at max(404, 668 - 262) = 406, the drawing area is 1184 - 132 = 1052 wide,
// and the shape panel starts at 668 - 52 - 4 = 612. The lower bounds keep the modify panel under
// the settings and the shape panel under the two rows of controls when the window is low.
void TKidoriFrm::layoutClient()
{
    const int w = client_->width(), h = client_->height();
    ControlPnl->setGeometry(0, 0, ControlWidth, h);
    ModifyPnl->setGeometry(2, std::max(SettingHeight, h - ModifyHeight), ControlWidth - 4, ModifyHeight - 2);
    XYPnl->setGeometry(ControlWidth, 0, std::max(0, w - ControlWidth), h);
    XYImg->setGeometry(0, 0, XYPnl->width(), XYPnl->height());
    KeijoPnl->setGeometry(4, std::max(60, XYPnl->height() - KeijoHeight - 4), KeijoWidth, KeijoHeight);
    // Keeps the shape panel in front of the image it overlaps.
    KeijoPnl->raise();
}

void TKidoriFrm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The layout comes first, because the run in FormResize fits the drawing surface to the
    // image's new size. A hidden window is laid out but not drawn again.
    layoutClient();
    if (isVisible()) FormResize();
}

void TKidoriFrm::FormResize()
{
    // A full display run and not a mere repaint, since the drawing is made for the size of the
    // control. Before start-up is over there is no result to draw, and only the trace entry is
    // made.
    if (started_) Main(Log().FilePath, false, true);
    AddEvent("*FormResize");
}

void TKidoriFrm::connectHandlers()
{
    connect(ExecBtn, &QPushButton::clicked, this, &TKidoriFrm::ExecBtnClick);
    QPushButton* karas[5] = {K01btn, K02Btn, K03Btn, K04Btn, K05Btn};
    // The buttons are numbered from 1, as the sample files are: index 0 is K01 and kara01.dat.
    for (int i = 0; i < 5; ++i) connect(karas[i], &QPushButton::clicked, this, [this, i] { KarabtnClick(i + 1); });
    connect(MeasuredBtn, &QPushButton::clicked, this, &TKidoriFrm::MeasuredBtnClick);
    // textChanged also fires when the text is set from code, so each SetPosition that alters the
    // rank runs the handler. Code that must not start a run has to block the edit's signals, as
    // spreadView does.
    connect(PtnSelEdt, &QLineEdit::textChanged, this, &TKidoriFrm::PtnSelEdtChange);
    connect(YusenZRG, &TRadioGroup::itemIndexChanged, this, [this] { SettingClick(SettingControl::YusenZRG); });
    connect(KomiCB, &QCheckBox::toggled, this, [this] { SettingClick(SettingControl::KomiCB); });
    connect(ShinmochiRG, &TRadioGroup::itemIndexChanged, this, [this] { SettingClick(SettingControl::ShinmochiRG); });
    connect(BudomariCB, &QCheckBox::toggled, this, [this] { SettingClick(SettingControl::BudomariCB); });
    connect(MarumiEdt, &QLineEdit::textChanged, this, [this] { SettingClick(SettingControl::MarumiEdt); });
    connect(SaveBtn, &QPushButton::clicked, this, &TKidoriFrm::SaveBtnClick);
    connect(ShowExecPnl, &TPanel::clicked, this, &TKidoriFrm::ShowExecPnlClick);
    connect(QuitBtn, &QPushButton::clicked, this, &TKidoriFrm::QuitBtnClick);
    connect(KakuteiBtn, &QPushButton::clicked, this, &TKidoriFrm::KakuteiBtnClick);
    connect(ResetBtn, &QPushButton::clicked, this, &TKidoriFrm::ResetBtnClick);
    connect(HantenBtn, &QPushButton::clicked, this, &TKidoriFrm::HantenBtnClick);
    // One handler serves all six edits. The captured pointer tells ModifyClick which one changed,
    // and for the factors it is the hidden edit that is watched.
    for (QLineEdit* e : {SueXEdt, SueYEdt, MotoXEdt, MotoYEdt, SueREdt0, MotoREdt0})
        connect(e, &QLineEdit::textChanged, this, [this, e] { ModifyClick(e); });
    // A text edit gets mouse presses on its viewport but key presses on itself, so eventFilter has
    // to watch both.
    RuikeiMem->viewport()->installEventFilter(this);
    RuikeiMem->installEventFilter(this);
    connect(KanwaSetBtn, &QPushButton::clicked, this, &TKidoriFrm::KanwaSetBtnClick);
    connect(DrawPtrnBtn, &QPushButton::clicked, this, &TKidoriFrm::DrawPtnBtnClick);
    connect(MakePtnBtn, &QPushButton::clicked, this, &TKidoriFrm::MakePtnBtnClick);
    connect(OptimiseBtn, &QPushButton::clicked, this, &TKidoriFrm::OptimiseBtnClick);
    connect(XYImg, &XYImageView::mouseDown, this, [this](Qt::MouseButton, int x, int y) { XYImgMouseDown(x, y); });
}

void TKidoriFrm::installShortcuts()
{
    // The main window's keys, named in the buttons' tips; the print key is the export menu's.
    const struct {
        QPushButton* button;
        QKeySequence keys;
        const char* tip;
    } shortcuts[] = {
        {MeasuredBtn, QKeySequence::Open, "計測データを開く"},
        {SaveBtn, QKeySequence::Save, "設定条件を設定ファイルに保存"},
        {ExportBtn, QKeySequence(Qt::CTRL | Qt::Key_E), "図面の出力 (印刷は Ctrl+P)"},
        {ExecBtn, QKeySequence(Qt::Key_F5), "既定パターンを選択し直す"},
        {MakePtnBtn, QKeySequence(Qt::CTRL | Qt::Key_G), "木取りパターンの自動生成"},
    };
    for (const auto& k : shortcuts) {
        // QAbstractButton::setText replaces the shortcut with whatever mnemonic the new text has.
        // A button in this table that later changes its caption must have its shortcut set again.
        k.button->setShortcut(k.keys);
        k.button->setToolTip(QString::fromUtf8(k.tip) + " (" + k.keys.toString(QKeySequence::NativeText) + ")");
    }
}

bool TKidoriFrm::eventFilter(QObject* watched, QEvent* event)
{
    // Identified by pointer: the memo's viewport and the three target labels act as one click
    // area, whichever mouse button is pressed.
    const bool production = watched == RuikeiMem->viewport() || watched == SeisanLbl[0] ||
                            watched == SeisanLbl[1] || watched == SeisanLbl[2];
    if (production && event->type() == QEvent::MouseButtonPress) {
        RuikeiMemClick();
        // The press ends here, so the memo does not also place a cursor or begin a selection.
        return true;
    }
    // From the keyboard: the memo reached with Tab opens the targets with Enter or Space.
    if (watched == RuikeiMem && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Key_Return is the main keyboard's key and Key_Enter the keypad's; both have to be
        // tested.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            RuikeiMemClick();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

QStringList TKidoriFrm::EventTrace() const
{
    QStringList tags;
    for (int i = 0; i < ShowEventLB->count(); ++i) tags << ShowEventLB->item(i)->text();
    return tags;
}

void TKidoriFrm::AddEvent(const QString& tag) { ShowEventLB->addItem(tag); }

// The path written to. FormCreate loads from ReadPath of the same lookup, which is a separate
// field.
std::string TKidoriFrm::SettingsPath() const { return LocateSettings(Log().ExecDir).WritePath; }

TSettingPanel TKidoriFrm::SettingPanel() const
{
    TSettingPanel p;
    p.YusenZRG = YusenZRG->ItemIndex();
    p.KomiCB = KomiCB->isChecked();
    p.ShinmochiRG = ShinmochiRG->ItemIndex();
    p.MawashiCB = MawashiCB->isChecked();
    p.MarumiUD = MarumiUD->Position();
    p.MarumiEdt = s(MarumiEdt->text());
    p.AxisCB = AxisCB->isChecked();
    p.BudomariCB = BudomariCB->isChecked();
    return p;
}

// Copies every control the pipeline reads into one value, so that a run, and the search that may
// follow it, work from the same input even if the widgets change meanwhile.
TKidoriControls TKidoriFrm::PipelineControls() const
{
    TKidoriControls c;
    c.Panel = SettingPanel();
    c.KaitenCB = KaitenCB->isChecked();
    // Ordering by value needs both a loaded price list and the tick; otherwise ValueOrder keeps
    // its default.
    if (prices_ && ValueOrderCB->isChecked()) c.ValueOrder = prices_;
    // Filled by position, so the order is part of the contract: the bend's position (MZ) comes
    // before its height (MR). The factors come from the visible edits, already divided by 20.
    c.Correction = {s(SueXEdt->text()), s(SueYEdt->text()), s(MotoXEdt->text()),   s(MotoYEdt->text()),
                    s(SueREdt->text()), s(MotoREdt->text()), s(MagariMZEdt->text()), s(MagariMREdt->text())};
    return c;
}

// The counterpart of spreadView. The view starts from what is on the screen, so a field that a
// step does not touch is written back unchanged. A new field has to be added to both methods, or
// it is blanked or never shown.
TKidoriView TKidoriFrm::viewFromControls() const
{
    TKidoriView v;
    v.HantenBtn = s(HantenBtn->text());
    for (int i = 0; i < 5; ++i) v.Status[static_cast<std::size_t>(i)] = s(StatusPanels[i]->text());
    v.StatusHint = s(KidoriSTB->toolTip());
    v.ZaichoEdt = s(ZaichoEdt->text());
    v.MagariREdt = s(MagariREdt->text());
    v.MagariZEdt = s(MagariZEdt->text());
    v.KaitenCB = s(KaitenCB->text());
    v.PtnSelPnl = s(PtnSelPnl->text());
    v.PtnSelMax = PtnSelUD->Max();
    v.PtnSelEnabled = PtnSelUD->isEnabled();
    v.BudomariEdt = s(BudomariEdt->text());
    v.KanwaEdt = s(KanwaEdt->text());
    v.KyodanEdt = s(KyodanEdt->text());
    v.KimawashiEdt = s(KimawashiEdt->text());
    v.HenpeiEdt = s(HenpeiEdt->text());
    v.KakuteiEnabled = KakuteiBtn->isEnabled();
    v.ShowExecPnl = s(ShowExecPnl->text());
    return v;
}

void TKidoriFrm::spreadView(const TKidoriView& v)
{
    HantenBtn->setText(q(v.HantenBtn));
    for (int i = 0; i < 5; ++i) StatusPanels[i]->setText(q(v.Status[static_cast<std::size_t>(i)]));
    KidoriSTB->setToolTip(q(v.StatusHint));
    ZaichoEdt->setText(q(v.ZaichoEdt));
    MagariREdt->setText(q(v.MagariREdt));
    MagariZEdt->setText(q(v.MagariZEdt));
    KaitenCB->setText(q(v.KaitenCB));
    PtnSelPnl->setText(q(v.PtnSelPnl));
    // No candidate leaves the range at 1..1 (disabled): the rank never reads 0. Fewer candidates
    // than the rank bring the rank down to the last one, which is the one the run has shown
    // already: the rank follows without a run of its own.
    const int rank = PtnSelUD->Position();
    {
        // Lowering the maximum can rewrite the rank's text. Unblocked, that would call
        // PtnSelEdtChange and start another run from inside the one that is just being shown.
        const QSignalBlocker quiet(PtnSelEdt);
        PtnSelUD->SetMax(std::max(1, v.PtnSelMax));
    }
    // With the signal blocked, the handler does not store the new rank, so it is stored here. With
    // rank 4 and only 2 candidates, the maximum becomes 2, the position falls to 2 and SelectedNo
    // follows it.
    if (PtnSelUD->Position() != rank) Patterns().SelectedNo = PtnSelUD->Position();
    PtnSelUD->setEnabled(v.PtnSelEnabled);
    PtnSelEdt->setEnabled(v.PtnSelEnabled);
    BudomariEdt->setText(q(v.BudomariEdt));
    KanwaEdt->setText(q(v.KanwaEdt));
    KyodanEdt->setText(q(v.KyodanEdt));
    KimawashiEdt->setText(q(v.KimawashiEdt));
    HenpeiEdt->setText(q(v.HenpeiEdt));
    KakuteiBtn->setEnabled(v.KakuteiEnabled);
    ShowExecPnl->setText(q(v.ShowExecPnl));
    showValue();
}

void TKidoriFrm::showProduction(const ProductionTexts& t)
{
    RuikeiMem->setPlainText(q(t.RuikeiMem[0] + "\n" + t.RuikeiMem[1] + "\n" + t.RuikeiMem[2]));
    ShokakuLbl->setText(q(t.ShokakuLbl));
    // Must follow setPlainText, because the description is built from the memo's own text.
    describeProduction();
}

void TKidoriFrm::showTargets(const std::string& hint)
{
    // A target too long for its place is cut visibly; the hint has it whole.
    for (std::size_t i = 0; i < 3; ++i) {
        QLabel* l = SeisanLbl[i];
        // Elided to the label's present inner width, so the label needs its final geometry before
        // this is called.
        l->setText(l->fontMetrics().elidedText(QString("/ %1").arg(Patterns().Seisan[i]), Qt::ElideRight,
                                               l->contentsRect().width()));
    }
    for (QWidget* w : {static_cast<QWidget*>(RuikeiMem), static_cast<QWidget*>(SeisanLbl[0]),
                       static_cast<QWidget*>(SeisanLbl[1]), static_cast<QWidget*>(SeisanLbl[2])})
        w->setToolTip(q(hint));
    describeProduction();
}

// What a screen reader says of the memo: each count with its kind and its target.
void TKidoriFrm::describeProduction()
{
    // The counts are read back from the memo, and a missing line gives an empty count instead of
    // an index out of range. Counts of 12, 5 and 0 against targets of 100, 50 and 20 read as "正角
    // 12 / 100, 平角24 5 / 50, 平角27 0 / 20".
    const QStringList lines = RuikeiMem->toPlainText().split('\n');
    QStringList parts;
    for (int i = 0; i < 3; ++i)
        parts << QString("%1 %2 / %3")
                     .arg(RuikeiKindLbl[i]->text(), i < lines.size() ? lines[i] : QString())
                     .arg(Patterns().Seisan[static_cast<std::size_t>(i)]);
    RuikeiMem->setAccessibleDescription(parts.join(", "));
}

void TKidoriFrm::Main(const std::string& filePath, bool ptn, bool drawing)
{
    // Taken once, before the run, and used again by the search below, so that both judge the log
    // under the same conditions.
    const TKidoriControls controls = PipelineControls();
    MainResult result;
    withView([&](TKidoriView& view) {
        // Qualified because this member hides the free function of the same name. Without drawing
        // no image is passed. If the drawing file cannot be written, withView reports that and
        // returns normally, and result keeps its default-constructed value.
        result = lumbrevia::Main(*records_, view, controls, filePath, ptn, drawing, drawing ? &XYImg->Image() : nullptr);
    });
    // Has to follow withView, whose spreadView rewrites the status panel that the note is added
    // to. A run for the generator (ptn) gets no such note.
    if (drawing && !ptn) noteBeyondTheTable(result, controls);
    showOutcome(result);
}

// After a display run of a log that no default pattern suits, the status says whether 最適化
// would serve it. The search runs off the event loop on every processor and may be stopped
// with 中止; it works on a copy of the records made here, so nothing the loop does meanwhile
// reaches it.
void TKidoriFrm::noteBeyondTheTable(const MainResult& result, const TKidoriControls& controls)
{
    // A negative Selected means that no default pattern was chosen; with one chosen, or with a run
    // that did not finish, there is nothing to search for.
    if (result.Outcome != MainOutcome::Done || Patterns().Selected >= 0) return;
    const auto records = std::make_unique<TKidoriRecords>(*records_);
    std::string found;
    try {
        // The work reads records and controls and writes found by reference, so it has to be
        // finished before RunBusy returns. found is read on this side only after that.
        RunBusy(this, q("最適化"), q("最適化しています…"), [&](const std::atomic<bool>& cancel) {
            LogOptimiserOptions options;
            // hardware_concurrency() may return 0 when the number is unknown; at least one thread
            // is asked for.
            options.Threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
            options.Cancel = &cancel;
            found = BeyondTheTableText(OptimiseBeyondTheTable(*records, controls, options));
        });
    } catch (const OptimisationCancelled&) {
        found = "最適化は中止";
    }
    // Appended to what the run wrote. viewFromControls reads this panel back, so the note stays
    // through later steps that leave the field alone.
    StatusPanels[3]->setText(StatusPanels[3]->text() + "　" + q(found));
}

void TKidoriFrm::showOutcome(const MainResult& result)
{
    // Message boxes come last, when the view is already on the screen. A finished run is silent
    // unless it has a notice, and a refused rename goes through ReportError instead of
    // ShowMessage.
    switch (result.Outcome) {
    case MainOutcome::Done:
        if (!result.Notice.empty()) seams::ShowMessage(q(result.Notice));
        break;
    case MainOutcome::MissingFile: seams::ShowMessage(q(result.Message)); break;
    case MainOutcome::FaultyFile:
        // The measuring device's file kept elsewhere and then found faulty: where it went and
        // what is wrong with it, in one box.
        seams::ShowMessage(q(result.Notice.empty() ? result.Message : result.Notice + "\n" + result.Message));
        break;
    case MainOutcome::RenameRefused: seams::ReportError(q(result.Message)); break;
    }
}

bool TKidoriFrm::FormCreate(const QStringList& args, const QString& execDir)
{
    setWindowTitle(windowTitle() + "  " + VersionDate + "版");
    // Ends with a separator, so file names can be appended directly here and below.
    const std::string dir = WithSeparator(s(QDir(execDir).absolutePath()));
    // The handlers are already connected, so a setting that changes a control runs SettingClick
    // during this call. started_ is still false, which keeps the rank selector from drawing a log
    // that has not been loaded.
    const StartUpResult started = StartUp(*records_, *panelControls_, dir, LocateSettings(dir).ReadPath,
                                          dir + PatternFileName);
    termination_ = true;
    if (!started.ok) {
        seams::ShowMessage(q(started.message));
        return false;
    }
    // A settings or pattern file that ended early is used as read, and said so once.
    for (const std::string& notice : started.notices) seams::ShowMessage(q(notice));
    showTargets(started.seisanHint);
    // The conditions in force are the panel's, also where the settings file left every
    // control at its design value (no change, so no settings handler read them).
    ReadConditions(SettingPanel(), &Log(), SetJoken());
    showProduction(ShowProduction(SetJoken(), Patterns()));
    // Before the first run, because PipelineControls looks at the prices.
    loadPriceList();
    const std::string startLog = args.isEmpty() ? Log().ExecDir + "kara01.dat" : s(args.first());
    ShowExecPnl->setText(QString());
    Main(startLog, false, true);
    AddEvent("*FormCreate");
    // From now on the rank selector and a resize draw at once: the gate is start-up itself, not
    // a count of handled events, which the first clicks of the rank would not reach.
    started_ = true;
    return true;
}

// Setting the position rewrites the edit, so after start-up a rank above 1 causes a display run of
// the current log before this returns. At rank 1 nothing happens.
void TKidoriFrm::rankToFirst()
{
    if (PtnSelUD->Position() > 1) PtnSelUD->SetPosition(1);
}

void TKidoriFrm::ExecBtnClick()
{
    Main(Log().FilePath, false, true);
    AddEvent("*ExecBtnClick");
}

void TKidoriFrm::KarabtnClick(int number)
{
    const std::string file = Log().ExecDir + "kara0" + std::to_string(number) + ".dat";
    // The rank goes back before the new log is run, so that SelectedNo is already 1 when its
    // candidates are ranked.
    rankToFirst();
    Main(file, false, true);
    AddEvent("*KarabtnClick");
}

void TKidoriFrm::MeasuredBtnClick()
{
    QFileDialog dialog(this);
    dialog.setObjectName("OpenDataDlg");
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters({"計測データ (*.dat)", "すべてのファイル (*)"});
    // With no data directory known, the dialog opens in the current one.
    dialog.setDirectory(Log().DataDir.empty() ? QString(".") : q(Log().DataDir));
    if (seams::ShowModal(dialog) != QDialog::Accepted) return;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return;
    // Only once a file has been chosen: cancelling the dialog leaves the rank and the drawing as
    // they were.
    rankToFirst();
    Main(s(files.first()), false, true);
}

void TKidoriFrm::PtnSelEdtChange()
{
    // Stored before the run, which takes the candidate to show from the records and not from the
    // widget.
    Patterns().SelectedNo = TextToInteger(s(PtnSelEdt->text()));
    if (started_) Main(Log().FilePath, false, true);
    AddEvent("*PtnSelEdtChange");
}

void TKidoriFrm::SettingClick(SettingControl sender)
{
    // The rule may set other controls, and their signals call this handler again before the rule
    // returns. The conditions are therefore read afterwards, so the outermost call ends with the
    // panel's final state.
    SettingRule(*panelControls_, SetJoken(), sender);
    ReadConditions(SettingPanel(), &Log(), SetJoken());
    showProduction(ShowProduction(SetJoken(), Patterns()));
    // Last, because a rank above 1 changes here and draws at once, and that drawing must use the
    // conditions just read.
    PtnSelUD->SetPosition(1);
    AddEvent("SettingClick");
}

void TKidoriFrm::SaveBtnClick()
{
    SaveSettings(LocateSettings(Log().ExecDir), CurrentSettings(SettingPanel(), Log(), Patterns()));
    AddEvent("SaveBtnClick");
}

void TKidoriFrm::ShowExecPnlClick() { ShowExecPnl->setText(QString()); }

void TKidoriFrm::QuitBtnClick()
{
    // Nothing is saved: the settings are written only on request.
    QCoreApplication::exit(0);
}

void TKidoriFrm::KakuteiBtnClick()
{
    showProduction(ConfirmPattern(SetJoken(), Patterns()));
    AddEvent("KakuteiBtnClick");
}

void TKidoriFrm::ResetBtnClick()
{
    // The counts of a day's sawing are kept nowhere else: cleared only when the user says so.
    const TProduction& r = Patterns().Ruikei;
    if (r[3] > 0 && !seams::Ask(QString("累計 (正角 %1, 平角24cm %2, 平角27cm %3) を 0 に戻しますか?")
                                     .arg(r[0]).arg(r[1]).arg(r[2])))
        return;
    showProduction(ResetProduction(SetJoken(), Patterns()));
    AddEvent("ResetBtnClick");
}

void TKidoriFrm::HantenBtnClick()
{
    // Turned over before the run, so that the run works with the new side; the button's caption
    // comes back with the view.
    Log().Hanten = !Log().Hanten;
    Main(Log().FilePath, false, true);
}

void TKidoriFrm::ModifyClick(QLineEdit* sender)
{
    // Linked controls call each other through their signals. A move of the 末口 factor to 25 shows
    // 1.25 and sets the 元口 up-down to 25, whose own call shows 1.25 and sets the first to 25
    // again. That changes no text, so the exchange ends there. The four centre edits below work in
    // the same way.
    if (sender == SueREdt0) {
        SueREdt->setText(q(Format("%3.2f", SueRUD->Position() / 20.0)));
        if (SueMotoCB->isChecked()) MotoRUD->SetPosition(SueRUD->Position());
    } else if (sender == MotoREdt0) {
        MotoREdt->setText(q(Format("%3.2f", MotoRUD->Position() / 20.0)));
        if (SueMotoCB->isChecked()) SueRUD->SetPosition(MotoRUD->Position());
    } else if (RendouShinCB->isChecked()) {
        if (sender == SueYEdt) MotoYUD->SetPosition(SueYUD->Position());
        if (sender == SueXEdt) MotoXUD->SetPosition(SueXUD->Position());
        if (sender == MotoYEdt) SueYUD->SetPosition(MotoYUD->Position());
        if (sender == MotoXEdt) SueXUD->SetPosition(MotoXUD->Position());
    }
    // There is no run of its own here: with the rank already at 1, the new correction waits for
    // the next run, when PipelineControls reads it.
    rankToFirst();
    AddEvent("ModifyClick");
}

void TKidoriFrm::RuikeiMemClick()
{
    SeisanFrm->SetTargets(Patterns().Seisan);
    if (seams::ShowModal(*SeisanFrm) == QDialog::Accepted) {
        // Targets() may be empty even after the dialog is accepted; the old targets then stay.
        if (const auto targets = SeisanFrm->Targets()) {
            for (std::size_t i = 0; i < 3; ++i) Patterns().Seisan[i] = (*targets)[i];
            showTargets(UpdateSeisanHint(Patterns()));
        }
    }
    AddEvent("RuikeiMemClick");
}

void TKidoriFrm::KanwaSetBtnClick()
{
    // Copied before the dialog opens, because the dialog edits Patterns().Kanwa in place. Any
    // result other than KanwaConfirm, and so not only キャンセル, puts the copy back.
    Patterns().LastKanwa = Patterns().Kanwa;
    KanwaFrm->FormShow();
    if (seams::ShowModal(*KanwaFrm) != KanwaConfirm) Patterns().Kanwa = Patterns().LastKanwa;
    AddEvent("KanwaSetBtnClick");
}

void TKidoriFrm::DrawPtnBtnClick()
{
    // The browser calls this for a pattern number k and goes on according to the code with which
    // the window closed.
    BrowseDefaultPatterns(Patterns(), [this](int k) {
        DispPtnFrm->ShowPattern(k, Log(), Zaishu(), Patterns());
        // The window's own buttons move in place; it closes when the browser ends.
        int at = k;
        DispPtnFrm->Navigate = [this, &at](int how) {
            // A negative number means there is nowhere to move to; the window then keeps the
            // pattern it shows.
            const int next = NextBrowsedPattern(at, how, Patterns());
            if (next < 0) return false;
            at = next;
            DispPtnFrm->ShowPattern(at, Log(), Zaishu(), Patterns());
            return true;
        };
        const int closed = seams::ShowModal(*DispPtnFrm);
        // Navigate holds a reference to the local variable at, so it must be cleared before this
        // call returns.
        DispPtnFrm->Navigate = nullptr;
        return closed;
    });
    // The browser's drawing has left its own mapping on the shared plotting surface; the main
    // drawing is made again so that a click on it finds the members where they are shown.
    if (Patterns().Selected >= 0) redrawResult();
    AddEvent("DrawPtnBtnClick");
}

void TKidoriFrm::MakePtnBtnClick()
{
    // Two runs of the same log: the first shows it under the present settings, the second prepares
    // the generator's work without drawing. The generator window is filled only after both.
    Main(Log().FilePath, false, true);
    Main(Log().FilePath, true, false);
    MakePtnFrm->FormShow();
    // Any way of closing the window other than MakePtnAdopt discards the work pattern.
    settleWorkPattern(seams::ShowModal(*MakePtnFrm) == MakePtnAdopt);
    AddEvent("+MakePtnBtnClick");
}

// 最適化: the generator window with the optimised pattern, adopted or discarded as there.
void TKidoriFrm::OptimiseBtnClick()
{
    // Brings the records and the screen in line with the present settings before the optimiser
    // starts from them.
    Main(Log().FilePath, false, true);
    // Stopped by the user: settled as on 破   棄.
    if (!MakePtnFrm->FormShowOptimised()) {
        settleWorkPattern(false);
        AddEvent("+OptimiseBtnClick");
        return;
    }
    settleWorkPattern(seams::ShowModal(*MakePtnFrm) == MakePtnAdopt);
    AddEvent("+OptimiseBtnClick");
}

void TKidoriFrm::XYImgMouseDown(int x, int y)
{
    const bool hit = HitTestMember(Log(), Patterns(), Zaishu(), XYImg->Image(), x, y, [this] {
        MarumiFrm->FormShow(Log(), Patterns(), Zaishu());
        // 対象断面変更 switches the section kind in the open window.
        MarumiFrm->ChangeEdge = [this] {
            // Switches between 0 and 1: (0 + 1) % 2 = 1 and (1 + 1) % 2 = 0. When the other
            // section cannot be prepared, the same step taken again restores the old value, and
            // the window stays as it was.
            Log().MarumiEdge = (Log().MarumiEdge + 1) % 2;
            if (!PrepareWane(Log().MarumiNo, Patterns(), Zaishu(), Log())) {
                Log().MarumiEdge = (Log().MarumiEdge + 1) % 2;  // the hit test's own loop goes on
                return false;
            }
            // The same window is filled again while it is open; it is not closed and shown anew.
            MarumiFrm->FormShow(Log(), Patterns(), Zaishu());
            return true;
        };
        const int closed = seams::ShowModal(*MarumiFrm);
        MarumiFrm->ChangeEdge = nullptr;
        return closed;
    });
    // A click beside every member makes the display run again; the result is redrawn in either
    // case.
    if (!hit) Main(Log().FilePath, false, true);
    redrawResult();
    AddEvent("+XYImgMouseDown");
}

// 採用 or 破棄 of the generator window; a display run made again shows its message boxes as
// Main does.
void TKidoriFrm::settleWorkPattern(bool adopt)
{
    const TKidoriControls controls = PipelineControls();
    Settlement settled;
    withView([&](TKidoriView& view) {
        settled = SettleWorkPattern(*records_, view, controls, adopt, &XYImg->Image());
    });
    // Redisplay is set only when settling has made a display run again. The search comes before
    // the message box, in the same order as in Main.
    if (settled.Redisplay) {
        noteBeyondTheTable(*settled.Redisplay, controls);
        showOutcome(*settled.Redisplay);
    }
}

void TKidoriFrm::redrawResult()
{
    withView([this](TKidoriView& view) { RedrawResult(*records_, view, Patterns().Selected, &XYImg->Image()); });
}

// The frame around each pipeline step that touches the screen: read the widgets, fit the drawing
// surface to the control, run the step, write the view back and ask for a repaint. The view is
// written back on failure too, so the window shows whatever the step had filled in.
void TKidoriFrm::withView(const std::function<void(TKidoriView&)>& step)
{
    TKidoriView view = viewFromControls();
    // Before the step, because the step draws on this surface and has to find it at the control's
    // present size.
    XYImg->FitSurfaceToControl();
    try {
        step(view);
    } catch (const JwcWriteError& e) {
        // The drawing and its results are shown; only the drawing file is missing, which is
        // said, and the handler goes on (the generator still opens, a hand-off still loads).
        spreadView(view);
        XYImg->update();
        seams::ReportError(QString::fromStdString(e.what()));
        // Returns normally, so the caller cannot tell this case from success, and the write-back
        // below is not done twice.
        return;
    } catch (...) {
        // Any other exception goes on to the caller once the partial view has been shown.
        spreadView(view);
        XYImg->update();
        throw;
    }
    spreadView(view);
    XYImg->update();
}

}  // namespace lumbrevia
