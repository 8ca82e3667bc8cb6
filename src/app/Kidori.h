#pragma once
// The main window: the drawing of the current log and its pattern, the result fields above it,
// the status bar below it, and on the left the settings panel over the shape-correction panel.
// It owns the four records for the life of the program; every control that changes the
// conditions or the log ends in a run of the pipeline, whose texts the window spreads over its
// controls.

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "pipeline/Driver.h"
#include "selection/Production.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;

namespace lumbrevia {

struct TUserSettings;

class TPanel;
class TDispPtnFrm;
class TKakakuFrm;
class TKanwaFrm;
class TMakePtnFrm;
class TMarumiFrm;
class TRadioGroup;
class TRotationFrm;
class TSeisanFrm;
class TUpDown;
class XYImageView;

inline constexpr const char* KidoriCaption = "Lumbrevia（フォームのクリックで表示更新，部材中央のクリックで丸身表示）";
inline constexpr const char* VersionDate = "2012/10/03";
inline constexpr const char* JwcFileName = "GR_TEMP.JWC";

class TKidoriFrm : public QMainWindow {
    Q_OBJECT
public:
    explicit TKidoriFrm(QWidget* parent = nullptr);
    ~TKidoriFrm() override;

    // Start-up of the window: the settings into the controls, the pattern file, the production
    // count, then the pipeline on the start-up log (args[0] when given, else kara01.dat of the
    // program folder). False when the settings or pattern file is missing or faulty: its
    // message has been shown and the program is to end.
    bool FormCreate(const QStringList& args, const QString& execDir);

    // The pipeline on the window's records, with the inputs from the controls and its texts put
    // back into them. Errors a handler does not catch (a number field that is no number) are
    // thrown on, after the texts written so far have been shown.
    void Main(const std::string& filePath, bool ptn, bool drawing);

    TLog& Log() { return records_->Log; }
    const TLog& Log() const { return records_->Log; }
    TJoken& SetJoken() { return records_->SetJoken; }
    TZaishu& Zaishu() { return records_->Zaishu; }
    TPatterns& Patterns() { return records_->Patterns; }
    TKidoriRecords& Records() { return *records_; }
    const TKidoriRecords& Records() const { return *records_; }
    bool Termination() const { return termination_; }
    // False while a demonstration runs; true asks a running one to stop.
    void SetTermination(bool termination) { termination_ = termination; }

    // The event trace: one tag per handled event.
    QStringList EventTrace() const;
    void AddEvent(const QString& tag);
    // The settings panel as the pipeline reads it.
    TSettingPanel SettingPanel() const;
    TKidoriControls PipelineControls() const;
    // The settings file 設定条件保存 writes: in the program folder, or in the user's
    // configuration folder when the program folder may not be written.
    std::string SettingsPath() const;
    // The user settings beside the settings file with change applied, written back where change
    // says it changed them (a faulty file is written anew; a failed write is said and the session
    // goes on with the change). Whether change changed them.
    bool KeepInUserSettings(const std::function<bool(TUserSettings&)>& change);

    // Settings panel
    QWidget* ControlPnl;
    QWidget* SettingPnl;
    QPushButton* ExecBtn;
    QPushButton* MakePtnBtn;
    QPushButton* OptimiseBtn;  // 最適化, in the drawing area's top row
    QPushButton* QuitBtn;
    QLabel* RuikeiLbl;
    QPlainTextEdit* RuikeiMem;
    // Beside each line of the memo: the kind it counts on its left, the target on its right.
    std::array<QLabel*, 3> RuikeiKindLbl{};
    std::array<QLabel*, 3> SeisanLbl{};
    QPushButton* ResetBtn;
    QLabel* ShokakuLbl;
    TRadioGroup* YusenZRG;
    QCheckBox* KomiCB;
    TRadioGroup* ShinmochiRG;
    QCheckBox* MawashiCB;
    QLabel* MarumiPnl;
    QLineEdit* MarumiEdt;
    TUpDown* MarumiUD;
    QCheckBox* AxisCB;
    QCheckBox* BudomariCB;
    QPushButton* KanwaSetBtn;
    QPushButton* SaveBtn;

    // Shape-correction panel
    QGroupBox* ModifyPnl;
    QLineEdit* MagariMREdt;
    TUpDown* MagariMRUD;
    QLineEdit* MagariMZEdt;
    TUpDown* MagariMZUD;
    QCheckBox* RendouShinCB;
    QLineEdit* SueXEdt;
    TUpDown* SueXUD;
    QLineEdit* SueYEdt;
    TUpDown* SueYUD;
    QLineEdit* MotoXEdt;
    TUpDown* MotoXUD;
    QLineEdit* MotoYEdt;
    TUpDown* MotoYUD;
    QCheckBox* SueMotoCB;
    QLineEdit* SueREdt;
    QLineEdit* SueREdt0;
    TUpDown* SueRUD;
    QLineEdit* MotoREdt;
    QLineEdit* MotoREdt0;
    TUpDown* MotoRUD;
    QPushButton* DrawPtrnBtn;

    // Drawing area
    QWidget* XYPnl;
    XYImageView* XYImg;
    QPushButton* MeasuredBtn;
    QPushButton* K01btn;
    QPushButton* K02Btn;
    QPushButton* K03Btn;
    QPushButton* K04Btn;
    QPushButton* K05Btn;
    QPushButton* KakuteiBtn;
    QPushButton* ExportBtn;  // the drawing's export and print menu
    QCheckBox* KaitenCB;
    QLabel* PtnSelPnl;
    QLineEdit* PtnSelEdt;
    TUpDown* PtnSelUD;
    QLineEdit* BudomariEdt;
    QLineEdit* KanwaEdt;
    QLineEdit* KyodanEdt;
    QLineEdit* KimawashiEdt;
    QLineEdit* HenpeiEdt;
    TPanel* ShowExecPnl;
    QListWidget* ShowEventLB;
    QWidget* KeijoPnl;
    QPushButton* DemoBtn;
    QPushButton* HantenBtn;
    QLineEdit* ZaichoEdt;
    QLineEdit* MagariREdt;
    QLineEdit* MagariZEdt;

    // Status bar
    QStatusBar* KidoriSTB;
    QLabel* StatusPanels[5];

    // The other windows, created with the main window and shown from its handlers.
    TMarumiFrm* MarumiFrm;
    TRotationFrm* RotationFrm;
    TMakePtnFrm* MakePtnFrm;
    TKanwaFrm* KanwaFrm;
    TDispPtnFrm* DispPtnFrm;
    TSeisanFrm* SeisanFrm;

    // The price list (Lumbrevia.user.json beside the settings file): 価格表... opens its
    // dialog; with a list, the value of the pattern shown beside the yield and the choice of
    // ranking the candidates by value (表示順： 価値, kept in the same file).
    QPushButton* KakakuBtn;
    QLineEdit* ValueEdt;
    QCheckBox* ValueOrderCB;
    TKakakuFrm* KakakuFrm;
    const std::optional<TPriceList>& Prices() const { return prices_; }

public slots:
    void ExecBtnClick();
    void KarabtnClick(int number);
    void MeasuredBtnClick();
    void PtnSelEdtChange();
    void SettingClick(SettingControl sender);
    void SaveBtnClick();
    void ShowExecPnlClick();
    void QuitBtnClick();
    void KakuteiBtnClick();
    void ResetBtnClick();
    void HantenBtnClick();
    void ModifyClick(QLineEdit* sender);
    void RuikeiMemClick();
    void KanwaSetBtnClick();
    void DrawPtnBtnClick();
    void MakePtnBtnClick();
    void OptimiseBtnClick();
    void KakakuBtnClick();
    void ValueOrderCBClick();
    void XYImgMouseDown(int x, int y);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class PanelControls;

    void createSettingPanel();
    void createModifyPanel();
    void createDrawingArea();
    void createStatusBar();
    void layoutClient();
    void connectHandlers();
    void installShortcuts();
    void FormResize();
    TKidoriView viewFromControls() const;
    void spreadView(const TKidoriView& view);
    void showProduction(const ProductionTexts& texts);
    // The targets beside the memo's lines and in its hint.
    void showTargets(const std::string& hint);
    void describeProduction();
    // The rank selector back to 1 when it stands higher (which runs the pipeline through its
    // change notification once start-up has settled).
    void rankToFirst();
    // The result drawing of the pattern shown, again, with its texts.
    void redrawResult();
    // The generator window's work pattern adopted or discarded.
    void settleWorkPattern(bool adopt);
    // The message box of a run that stopped.
    void showOutcome(const MainResult& result);
    void noteBeyondTheTable(const MainResult& result, const TKidoriControls& controls);
    // A step that draws on the main drawing and writes into the view, with the view spread over
    // the controls and the drawing shown afterwards, also when the step throws.
    void withView(const std::function<void(TKidoriView&)>& step);
    // The price list's controls, the list read from the user settings, the value shown.
    void createValueControls(QWidget* drawingArea);
    void loadPriceList();
    void showValue();

    std::unique_ptr<TKidoriRecords> records_;
    std::unique_ptr<PanelControls> panelControls_;
    QWidget* client_;
    bool termination_ = true;
    bool started_ = false;  // start-up has run
    std::optional<TPriceList> prices_;
};

}  // namespace lumbrevia
