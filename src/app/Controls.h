#pragma once
// The controls of the windows that the widget library lacks in the form the windows use them:
// a radio group with an item index, and an up-down bound to an edit. Like every other control
// here, setting a value from the program raises the same change notification as a change by
// the user, and only when the value changes.

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>
#include <vector>

class QCheckBox;
class QPushButton;
class QRadioButton;
class QButtonGroup;
class QToolButton;

namespace lumbrevia {

// Controls placed at fixed pixel positions, as every window of the program lays them out; the
// object name is the control's name.
QPushButton* MakeButton(const char* name, const QString& caption, QWidget* parent, int x, int y, int w, int h);
QCheckBox* MakeCheckBox(const char* name, const QString& caption, bool ticked, QWidget* parent, int x, int y, int w);
QLineEdit* MakeEdit(const char* name, const QString& text, QWidget* parent, int x, int y, int w, bool readOnly = false);
QLabel* MakeLabel(const QString& caption, QWidget* parent, int x, int y, int w, int h = 16);

// A group box of radio buttons laid out in columns, top to bottom, with the index of the ticked
// item (−1 for none).
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent);

    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int index);
    int Count() const { return static_cast<int>(buttons_.size()); }
    QRadioButton* Item(int index) const { return buttons_.at(static_cast<std::size_t>(index)); }
    QString ItemText(int index) const;
    void SetItemText(int index, const QString& text);

signals:
    void itemIndexChanged(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutItems();

    std::vector<QRadioButton*> buttons_;
    QButtonGroup* group_;
    int columns_;
    int itemIndex_ = -1;
    bool setting_ = false;
};

// Two arrow buttons stepping a position within a range, written into the text of the edit it
// is bound to. A text typed into the edit that is a whole number in the range becomes the
// position, so the two stay in step.
class TUpDown : public QWidget {
    Q_OBJECT
public:
    TUpDown(QLineEdit* associate, int min, int max, int position, int increment, bool wrap, QWidget* parent);

    int Position() const { return position_; }
    // Clamped to the range; writes the edit's text, which notifies when the text changes.
    void SetPosition(int position);
    int Min() const { return min_; }
    int Max() const { return max_; }
    // A position above the new maximum comes down to it, and the edit with it.
    void SetMax(int max);
    QLineEdit* Associate() const { return edit_; }
    // One step up (+1) or down (−1), as a click on an arrow.
    void Step(int direction);

signals:
    void positionChanged(int position);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void editChanged(const QString& text);

    QLineEdit* edit_;
    QToolButton* up_;
    QToolButton* down_;
    int min_, max_, position_, increment_;
    bool wrap_;
};

// A panel with a caption that reports clicks, as a button-like panel of the main window.
class TPanel : public QLabel {
    Q_OBJECT
public:
    TPanel(const QString& caption, QWidget* parent);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace lumbrevia
