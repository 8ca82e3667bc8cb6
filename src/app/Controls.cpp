/*
 * Builds small form controls at fixed pixel positions and adds a radio group, a pair of step
 * arrows and a clickable panel. The group and the arrows each hold one current value that mouse,
 * keyboard and program can all change. Changes are funnelled through one setter, SetItemIndex or
 * SetPosition, which updates the child widgets and signals only when the value differs; typed text
 * alone reaches the position by another path, editChanged. Since setting a child widget fires its
 * own signal back into the class, each setter guards against that echo.
 */
#include "app/Controls.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QPushButton>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRadioButton>
#include <QToolButton>
#include <algorithm>

#include "core/Convert.h"

namespace lumbrevia {

// Like the other Make functions, hands ownership to parent through Qt's object tree, so a caller
// that passes a parent must not delete the result.
QPushButton* MakeButton(const char* name, const QString& caption, QWidget* parent, int x, int y, int w, int h)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(x, y, w, h);
    // Reached by Tab but not by a click, so pressing the button with the mouse leaves the focus in
    // the edit being typed in.
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

QCheckBox* MakeCheckBox(const char* name, const QString& caption, bool ticked, QWidget* parent, int x, int y, int w)
{
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(name);
    c->setChecked(ticked);
    c->setGeometry(x, y, w, 18);
    return c;
}

QLineEdit* MakeEdit(const char* name, const QString& text, QWidget* parent, int x, int y, int w, bool readOnly)
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(name);
    e->setGeometry(x, y, w, 20);
    e->setReadOnly(readOnly);
    return e;
}

QLabel* MakeLabel(const QString& caption, QWidget* parent, int x, int y, int w, int h)
{
    auto* l = new QLabel(caption, parent);
    l->setGeometry(x, y, w, h);
    return l;
}

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this)), columns_(columns < 1 ? 1 : columns)
{
    group_->setExclusive(false);  // no item ticked is a state the group can be in
    setFocusPolicy(Qt::NoFocus);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        // Radio buttons under one parent untick each other by default, which would work against
        // the group's own bookkeeping and the state with no item ticked.
        b->setAutoExclusive(false);
        group_->addButton(b, i);
        buttons_.push_back(b);
    }
    // One state whatever ticks an item: a click, the keyboard, or an accessibility action (a
    // screen reader's or a test tool's toggle, which bypasses the click).
    for (int i = 0; i < Count(); ++i) {
        QRadioButton* b = buttons_[static_cast<std::size_t>(i)];
        connect(b, &QAbstractButton::toggled, this, [this, i, b](bool ticked) {
            // SetItemIndex is ticking the buttons itself; reacting here would call it again
            // halfway through its loop.
            if (setting_) return;
            if (ticked) SetItemIndex(i);
            else if (i == itemIndex_) b->setChecked(true);  // an item is unticked only by another
        });
        b->installEventFilter(this);
    }
    layoutItems();
}

bool TRadioGroup::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress) return QGroupBox::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    int step = 0;
    if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Right) step = +1;
    if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Left) step = -1;
    // Combinations with Ctrl or Alt, and keys other than arrows, keep their usual handling.
    if (step == 0 || key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return QGroupBox::eventFilter(watched, event);
    // The arrows move the choice within the group, as far as its first and last item.
    int at = -1;
    for (int i = 0; i < Count(); ++i)
        if (buttons_[static_cast<std::size_t>(i)] == watched) at = i;
    // On the last item a step of +1 clamps back to the same index, so nothing moves, yet the key
    // is still consumed below and cannot shift the focus out of the group.
    const int next = std::clamp(at + step, 0, Count() - 1);
    if (at >= 0 && next != at) {
        SetItemIndex(next);
        Item(next)->setFocus(Qt::TabFocusReason);
    }
    return true;
}

QString TRadioGroup::ItemText(int index) const { return Item(index)->text(); }

void TRadioGroup::SetItemText(int index, const QString& text) { Item(index)->setText(text); }

void TRadioGroup::SetItemIndex(int index)
{
    // An index out of range clears the choice instead of failing.
    if (index < -1 || index >= Count()) index = -1;
    setting_ = true;
    // Runs even when the index is unchanged, so that buttons toggled from outside are brought back
    // in line with it.
    for (int i = 0; i < Count(); ++i) buttons_[static_cast<std::size_t>(i)]->setChecked(i == index);
    setting_ = false;
    if (index == itemIndex_) return;
    // Stored before the signal, so that a slot asking for the index sees the new one.
    itemIndex_ = index;
    emit itemIndexChanged(index);
}

void TRadioGroup::resizeEvent(QResizeEvent* event)
{
    QGroupBox::resizeEvent(event);
    layoutItems();
}

void TRadioGroup::layoutItems()
{
    // Items fill the columns top to bottom, the box's height shared between the rows.
    const int n = Count();
    if (n == 0) return;
    // Rounded up: 5 items in 2 columns give 3 rows, so item 4 lands in column 1, row 1.
    const int rows = (n + columns_ - 1) / columns_;
    const int top = 15, left = 6, bottom = 3;
    const int columnWidth = (width() - left - 2) / columns_;
    const int rowHeight = std::max(14, (height() - top - bottom) / rows);
    for (int i = 0; i < n; ++i) {
        const int c = i / rows, r = i % rows;
        buttons_[static_cast<std::size_t>(i)]->setGeometry(left + c * columnWidth, top + r * rowHeight,
                                                           columnWidth - 2, std::min(rowHeight, 18));
    }
}

// The start position is taken as given: it is neither clamped nor written to the edit, and no
// signal is sent. The edit may be null, and the arrows then work alone.
TUpDown::TUpDown(QLineEdit* associate, int min, int max, int position, int increment, bool wrap, QWidget* parent)
    : QWidget(parent), edit_(associate), up_(new QToolButton(this)), down_(new QToolButton(this)), min_(min),
      max_(max), position_(position), increment_(increment), wrap_(wrap)
{
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    up_->setAutoRepeat(true);
    down_->setAutoRepeat(true);
    connect(up_, &QToolButton::clicked, this, [this] { Step(+1); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
    if (edit_) {
        connect(edit_, &QLineEdit::textChanged, this, &TUpDown::editChanged);
        edit_->installEventFilter(this);
    }
}

bool TUpDown::eventFilter(QObject* watched, QEvent* event)
{
    // The arrow keys in the edit step as the arrow buttons do.
    if (watched == edit_ && event->type() == QEvent::KeyPress && isEnabled()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? +1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TUpDown::SetPosition(int position)
{
    if (position > max_) position = max_;
    if (position < min_) position = min_;  // a maximum below the minimum leaves the minimum
    const bool changed = position != position_;
    // Must precede setText, whose textChanged runs editChanged at once: that finds the value equal
    // to position_ and stays silent, so a change is signalled once.
    position_ = position;
    if (edit_) edit_->setText(QString::number(position));
    if (changed) emit positionChanged(position);
}

void TUpDown::SetMax(int max)
{
    max_ = max;
    if (position_ > max_) SetPosition(max_);
}

void TUpDown::Step(int direction)
{
    long next = static_cast<long>(position_) + static_cast<long>(direction) * increment_;
    // Wrapping lands on the opposite limit and drops the overshoot: with limits 0 and 10,
    // increment 3 and position 9, a step up gives 12 and so 0, or 10 without wrap.
    if (next > max_) next = wrap_ ? min_ : max_;
    if (next < min_) next = wrap_ ? max_ : min_;
    SetPosition(static_cast<int>(next));
}

void TUpDown::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int half = height() / 2;
    up_->setGeometry(0, 0, width(), half);
    // The lower arrow takes the odd pixel: a height of 21 splits into 10 and 11.
    down_->setGeometry(0, half, width(), height() - half);
}

void TUpDown::editChanged(const QString& text)
{
    try {
        const int v = TextToInteger(text.toStdString());
        // A number outside the limits leaves the position alone and the text as typed, since
        // rewriting it would disturb an entry still in progress: with a minimum of 10, the 1 of 15
        // must be allowed to stand.
        if (v >= min_ && v <= max_ && v != position_) {
            position_ = v;
            emit positionChanged(v);
        }
    } catch (const std::exception&) {
        // A text that is no number leaves the position where it was.
    }
}

TPanel::TPanel(const QString& caption, QWidget* parent) : QLabel(caption, parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setAlignment(Qt::AlignCenter);
}

void TPanel::mousePressEvent(QMouseEvent* event)
{
    QLabel::mousePressEvent(event);
    // Fires on the press, not the release, so dragging off the panel does not cancel it.
    if (event->button() == Qt::LeftButton) emit clicked();
}

}  // namespace lumbrevia
