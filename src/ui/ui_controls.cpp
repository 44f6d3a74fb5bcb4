// Values and attributes of controls, list controls and text boxes.

#include "ui/ui.h"

#include "ui/display_precision_spin_box.h"
#include "ui/whole_number_spin_box.h"
#include "ui/widget_registry.h"

#include <algorithm>

#include <QAbstractButton>
#include <QShortcut>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <cmath>

using namespace ui_detail;

namespace {
// State that a widget has no place for itself is kept as dynamic properties under these names: the
// mode, the focus policy saved before indicator mode, the fill color, the label of a control
// without a label widget, and what a held value displaced. It lives and dies with the widget, so
// no table needs cleaning up. A setter and its getter must use the same name, and a property that
// was never set reads as an invalid QVariant, which several functions below use as "not set yet".
constexpr char kCtrlMode[] = "trmCtrlMode";
constexpr char kFocusPolicy[] = "trmFocusPolicy";
constexpr char kHasLines[] = "trmHasLines";
constexpr char kFillColor[] = "trmFillColor";
constexpr char kDataType[] = "trmDataType";
constexpr char kTimerLabel[] = "label";
constexpr char kHeld[] = "trmHeld";
constexpr char kHeldWatched[] = "trmHeldWatched";
constexpr char kToolTipBeforeHold[] = "trmToolTipBeforeHold";
constexpr char kMaxLengthBeforeHold[] = "trmMaxLengthBeforeHold";
// QLineEdit's own limit.
constexpr int kLongestText = 32767;

// Gives null both for an unknown control and for one of another kind, since qobject_cast passes
// null through. Callers that need to tell the two apart return missing().
template <class T>
T *controlAs(int panel, int control)
{
    return qobject_cast<T *>(ControlObject(panel, control));
}

// The height that shows `lines` whole lines of the box's font, frame and margins included.
int textBoxHeight(const QPlainTextEdit *box, int lines)
{
    // With a line spacing of 16, a document margin of 4 and a frame of 1, five lines need 5 * 16 +
    // 8 + 2 = 90 pixels.
    const int lineHeight = box->fontMetrics().lineSpacing();
    const int margins = 2 * int(box->document()->documentMargin()) + 2 * box->frameWidth();
    return lines * lineHeight + margins;
}

// The inverse of textBoxHeight. The viewport lies inside the frame, so only the document margins
// come off, and the division drops a line that is partly in view: (100 - 8) / 16 gives 5.
int visibleTextBoxLines(const QPlainTextEdit *box)
{
    const int margins = 2 * int(box->document()->documentMargin());
    return (box->viewport()->height() - margins) / box->fontMetrics().lineSpacing();
}

// The error for an operation that found no control of a fitting kind.
int missing(int panel, int control)
{
    return ControlObject(panel, control) ? kUiWrongKind : kUiNoSuchControl;
}

// Covers check boxes, toggle buttons and LEDs by what they share, being checkable. A plain command
// button gives null, so callers treat it as a control without a value.
QAbstractButton *switchAt(int panel, int control)
{
    auto *button = controlAs<QAbstractButton>(panel, control);
    return button && button->isCheckable() ? button : nullptr;
}

// A text box holds lines once one was put in, even an empty one.
int textBoxLines(const QPlainTextEdit *box)
{
    const QTextDocument *document = box->document();
    // An empty QTextDocument still has one block, so blockCount() alone would report one line for
    // a box nothing was put into. The property tells that state from a box whose only line is
    // empty.
    if (document->isEmpty() && !box->property(kHasLines).toBool())
        return 0;
    return document->blockCount();
}

// Starts no new line of its own: "ab" followed by "c" reads "abc", and only a newline in the text
// opens another block. Editing through a cursor on the document also works while the box is
// read-only for the user.
void appendText(QPlainTextEdit *box, const QString &text)
{
    QTextCursor cursor(box->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    // Appending an empty text leaves the flag as it was, so an untouched box still counts 0 lines.
    // InsertTextBoxLine differs here: it counts an empty line.
    if (!text.isEmpty())
        box->setProperty(kHasLines, true);
}

// A text or check box that shows a value it cannot hold: marked until the user
// changes it or the program sets a value.
void unmarkHeld(QWidget *widget)
{
    // Callers run this before an ordinary set without asking whether a value is held. Without this
    // test, a widget that was never marked would get the empty saved tooltip and lose its style
    // sheet.
    if (!widget->property(kHeld).toBool())
        return;
    widget->setProperty(kHeld, false);
    widget->setToolTip(widget->property(kToolTipBeforeHold).toString());
    widget->setStyleSheet(QString());
    // Restoring the limit makes QLineEdit cut a longer text. If 12 characters are held in a field
    // limited to 8, the user's first edit leaves 8.
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        edit->setMaxLength(edit->property(kMaxLengthBeforeHold).toInt());
}

void markHeld(QWidget *widget, const QString &toolTip)
{
    // The tooltip and length limit are saved only on entering the held state. A second hold in a
    // row would otherwise save the first hold's tooltip and raised limit as the originals, and
    // unmarkHeld could never bring the real ones back.
    if (!widget->property(kHeld).toBool()) {
        widget->setProperty(kToolTipBeforeHold, widget->toolTip());
        // A held text is shown whole, even one longer than can be typed.
        if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            widget->setProperty(kMaxLengthBeforeHold, edit->maxLength());
            edit->setMaxLength(kLongestText);
        }
    }
    widget->setProperty(kHeld, true);
    widget->setToolTip(toolTip);
    widget->setStyleSheet(QStringLiteral("color: red"));
    // The connection is made once for the life of the widget and stays after unmarkHeld, which
    // does nothing while no value is held. Connecting on each hold would pile up duplicate
    // handlers.
    if (widget->property(kHeldWatched).toBool())
        return;
    widget->setProperty(kHeldWatched, true);
    // Signals of the user's edits only: the program's changes block them.
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        QObject::connect(edit, &QLineEdit::textEdited, edit, [edit] { unmarkHeld(edit); });
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        QObject::connect(button, &QAbstractButton::clicked, button, [button] { unmarkHeld(button); });
}

// The program's own spin box classes are tested before the plain Qt ones, so their range-aware
// setters are used where they exist. Whole-number widgets get the nearest integer, halves away
// from zero: 2.5 becomes 3 and -2.5 becomes -3. Rings, switches and tab controls are not handled
// here and give kUiWrongKind.
int setNumber(QObject *object, double value)
{
    if (auto *precise = dynamic_cast<DisplayPrecisionSpinBox *>(object))
        precise->setValueInRange(value);
    else if (auto *whole = dynamic_cast<WholeNumberSpinBox *>(object))
        whole->setValueInRange(int(std::lround(value)));
    else if (auto *spin = qobject_cast<QSpinBox *>(object))
        spin->setValue(int(std::lround(value)));
    else if (auto *doubleSpin = qobject_cast<QDoubleSpinBox *>(object))
        doubleSpin->setValue(value);
    else if (auto *bar = qobject_cast<QProgressBar *>(object))
        bar->setValue(int(std::lround(value)));
    else
        return kUiWrongKind;
    return kUiNoError;
}

// A held value is asked for first, because value() of a spin box cannot report a number outside
// its range. When nothing is held, the first two tests fail and the ordinary Qt branches read the
// value.
bool getNumber(QObject *object, double *value)
{
    if (auto *precise = dynamic_cast<DisplayPrecisionSpinBox *>(object); precise && precise->holdsValueOutsideRange())
        *value = precise->heldValue();
    else if (auto *whole = dynamic_cast<WholeNumberSpinBox *>(object); whole && whole->holdsValueOutsideRange())
        *value = whole->heldValue();
    else if (auto *spin = qobject_cast<QSpinBox *>(object))
        *value = spin->value();
    else if (auto *doubleSpin = qobject_cast<QDoubleSpinBox *>(object))
        *value = doubleSpin->value();
    else if (auto *bar = qobject_cast<QProgressBar *>(object))
        *value = bar->value();
    else
        return false;
    return true;
}

// Shared by the minimum and the maximum; any attribute other than ATTR_MIN_VALUE is taken as the
// maximum, so callers must pass one of the two. The plain Qt widgets move the opposite limit when
// the two would cross, so the order in which a new range is set can matter.
int setLimit(QObject *object, UiAttribute attribute, double value)
{
    const bool minimum = attribute == ATTR_MIN_VALUE;
    if (auto *precise = dynamic_cast<DisplayPrecisionSpinBox *>(object))
        precise->setLimit(minimum, value);
    else if (auto *whole = dynamic_cast<WholeNumberSpinBox *>(object))
        whole->setLimit(minimum, int(std::lround(value)));
    else if (auto *spin = qobject_cast<QSpinBox *>(object))
        minimum ? spin->setMinimum(int(std::lround(value))) : spin->setMaximum(int(std::lround(value)));
    else if (auto *doubleSpin = qobject_cast<QDoubleSpinBox *>(object))
        minimum ? doubleSpin->setMinimum(value) : doubleSpin->setMaximum(value);
    else if (auto *bar = qobject_cast<QProgressBar *>(object))
        minimum ? bar->setMinimum(int(std::lround(value))) : bar->setMaximum(int(std::lround(value)));
    else
        return kUiWrongKind;
    return kUiNoError;
}

// Has the same branches as setLimit and takes the same two attributes. It returns false, with
// *value untouched, when the object has no range.
bool getLimit(QObject *object, UiAttribute attribute, double *value)
{
    const bool minimum = attribute == ATTR_MIN_VALUE;
    if (auto *precise = dynamic_cast<DisplayPrecisionSpinBox *>(object))
        *value = precise->limit(minimum);
    else if (auto *whole = dynamic_cast<WholeNumberSpinBox *>(object))
        *value = whole->limit(minimum);
    else if (auto *spin = qobject_cast<QSpinBox *>(object))
        *value = minimum ? spin->minimum() : spin->maximum();
    else if (auto *doubleSpin = qobject_cast<QDoubleSpinBox *>(object))
        *value = minimum ? doubleSpin->minimum() : doubleSpin->maximum();
    else if (auto *bar = qobject_cast<QProgressBar *>(object))
        *value = minimum ? bar->minimum() : bar->maximum();
    else
        return false;
    return true;
}

void setFillColor(QProgressBar *bar, int color)
{
    // The number is stored beside the style sheet so that fillColor can return it without parsing
    // the sheet. It is stored unmasked, while the sheet uses the low 24 bits, padded to six
    // digits: 0x00FF00 must become "00ff00", as "ff00" would not name that color.
    bar->setProperty(kFillColor, color);
    bar->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: #%1; }")
                           .arg(color & 0xFFFFFF, 6, 16, QLatin1Char('0')));
}

// The widget that shows a control's label: its buddy label, or a button itself.
QWidget *labelWidget(int panel, int control)
{
    // The entry is used without a null test, so callers must first have found the control, as both
    // ATTR_LABEL_BOLD cases do.
    const ControlEntry *entry = controlEntry(panel, control);
    if (entry->label)
        return entry->label;
    return qobject_cast<QAbstractButton *>(entry->object);
}

int fillColor(const QProgressBar *bar)
{
    // Until a color has been set, the answer is the palette's highlight color, with the alpha byte
    // that rgb() adds masked off.
    const QVariant color = bar->property(kFillColor);
    return color.isValid() ? color.toInt() : int(bar->palette().color(QPalette::Highlight).rgb() & 0xFFFFFF);
}
}

namespace ui_detail {

// Stores the mode for GetCtrlAttribute and makes the widget follow it. VAL_HOT and VAL_NORMAL
// behave alike here; they differ only in the stored number. Text widgets become read-only instead
// of being disabled, so their contents can still be selected and scrolled.
void applyCtrlMode(QObject *control, int mode)
{
    const bool indicator = mode == VAL_INDICATOR;
    control->setProperty(kCtrlMode, mode);
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(control)) {
        spin->setReadOnly(indicator);
        spin->setButtonSymbols(indicator ? QAbstractSpinBox::NoButtons : QAbstractSpinBox::UpDownArrows);
    } else if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        edit->setReadOnly(indicator);
    } else if (auto *box = qobject_cast<QPlainTextEdit *>(control)) {
        box->setReadOnly(indicator);
    } else if (auto *widget = qobject_cast<QWidget *>(control)) {
        // Buttons, switches, rings: seen but not operated.
        if (!widget->property(kFocusPolicy).isValid())
            widget->setProperty(kFocusPolicy, int(widget->focusPolicy()));
        // The focus policy is saved the first time only. Saving it again while the control is an
        // indicator would record NoFocus, and the control could no longer take the keyboard after
        // returning to normal mode. Mouse and focus are both switched off, since either one would
        // let the user operate the control.
        widget->setAttribute(Qt::WA_TransparentForMouseEvents, indicator);
        widget->setFocusPolicy(indicator ? Qt::NoFocus : Qt::FocusPolicy(widget->property(kFocusPolicy).toInt()));
    }
}

// Must be called by hand after setChecked when the button's signals are blocked, since no handler
// of toggled runs then. A button without the property for its present position keeps its text.
void syncToggleText(QObject *control)
{
    auto *button = qobject_cast<QAbstractButton *>(control);
    if (!button)
        return;
    const QVariant text = button->property(button->isChecked() ? "onText" : "offText");
    if (text.isValid())
        button->setText(text.toString());
}

void setShortcutKey(QAbstractButton *button, const QString &key)
{
    // A shortcut of its own: the button's text (and with it its access key) may
    // change, the key stays. It acts only while the button can be seen and used.
    delete button->findChild<QShortcut *>(QString(), Qt::FindDirectChildrenOnly);
    // The previous shortcut is already gone at this point, so an empty key simply removes it.
    // Leaving the old one in place would make Qt see an ambiguous shortcut if the same key were
    // set twice, and activated would not be emitted.
    if (key.isEmpty())
        return;
    auto *shortcut = new QShortcut(QKeySequence(key), button);
    // The key works wherever the focus is in the button's window; the button itself need not have
    // it.
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, button, [button] {
        // At once: a delayed click could land after the view is gone.
        if (button->isVisible() && button->isEnabled())
            button->click();
    });
}

QString toQtLabel(const std::string &label)
{
    QString text = QString::fromStdString(label);
    // Literal ampersands must be doubled before "__" is turned into "&", or the new access-key
    // marks would be doubled as well and shown as plain characters. "R&D __File" becomes "R&&D
    // &File".
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    text.replace(QStringLiteral("__"), QStringLiteral("&"));
    return text;
}

// Reads an ampersand together with the character after it, so that "&&" is not mistaken for two
// access-key marks: "R&&D &File" gives "R&D __File". A single ampersand at the very end has no
// partner and is copied as it is.
std::string fromQtLabel(const QString &label)
{
    QString text;
    for (qsizetype i = 0; i < label.size(); ++i) {
        if (label[i] == QLatin1Char('&') && i + 1 < label.size()) {
            ++i;
            if (label[i] != QLatin1Char('&'))
                text += QStringLiteral("__");
        }
        text += label[i];
    }
    return text.toStdString();
}

}

// ---------------------------------------------------------------------------
// Values

int SetCtrlVal(int panel, int control, int value)
{
    QObject *object = ControlObject(panel, control);
    if (!object)
        return kUiNoSuchControl;
    // Blocks the control's signals until the function returns, on each return path, so that a set
    // by the program is not reported as an action of the user.
    const QSignalBlocker quiet(object);
    if (auto *combo = qobject_cast<QComboBox *>(object)) {
        // A ring is set by the value of an item, not by its position: with the items 1, 1000 and
        // 3000, the value 1000 selects index 1. An unknown value leaves the selection alone.
        const int index = combo->findData(value);
        if (index < 0)
            return kUiNoSuchValue;
        combo->setCurrentIndex(index);
        return kUiNoError;
    }
    if (auto *button = switchAt(panel, control)) {
        // An ordinary set ends a hold, so the red mark and its tooltip go before the new state is
        // shown.
        unmarkHeld(button);
        button->setChecked(value != 0);
        syncToggleText(button);
        return kUiNoError;
    }
    if (auto *tabs = qobject_cast<QTabWidget *>(object)) {
        if (value < 0 || value >= tabs->count())
            return kUiNoSuchValue;
        tabs->setCurrentIndex(value);
        return kUiNoError;
    }
    return setNumber(object, value);
}

// Serves only controls that setNumber knows. A ring, switch or tab control needs the int overload,
// so the C++ type of the argument decides whether the call succeeds.
int SetCtrlVal(int panel, int control, double value)
{
    QObject *object = ControlObject(panel, control);
    if (!object)
        return kUiNoSuchControl;
    const QSignalBlocker quiet(object);
    return setNumber(object, value);
}

int SetCtrlValKeepingOutOfRange(int panel, int control, double value)
{
    QObject *object = ControlObject(panel, control);
    if (!object)
        return kUiNoSuchControl;
    const QSignalBlocker quiet(object);
    // Here the spin box class itself keeps and marks the value. A plain QSpinBox or QDoubleSpinBox
    // has no such storage and is refused with kUiWrongKind.
    if (auto *precise = dynamic_cast<DisplayPrecisionSpinBox *>(object)) {
        precise->holdValue(value);
    } else if (auto *whole = dynamic_cast<WholeNumberSpinBox *>(object)) {
        whole->holdValue(value);
    } else if (auto *button = switchAt(panel, control)) {
        // The earlier mark is cleared first, so 0 or 1 ends up unmarked. The value 3 checks the
        // box and marks it "3 is outside the range 0 to 1"; NaN compares unequal to 0 and to 1, so
        // it is checked and marked too.
        unmarkHeld(button);
        button->setChecked(value != 0);
        syncToggleText(button);
        if (value != 0 && value != 1)
            markHeld(button, QStringLiteral("%1 is outside the range 0 to 1; it is kept unless changed.")
                                 .arg(QString::number(value, 'g', 9)));
    } else {
        return kUiWrongKind;
    }
    return kUiNoError;
}

int SetCtrlValKeepingOutOfRange(int panel, int control, const std::string &value, const std::string &toolTip)
{
    auto *edit = controlAs<QLineEdit>(panel, control);
    if (!edit)
        return missing(panel, control);
    const QSignalBlocker quiet(edit);
    // Must come before setText: markHeld lifts the length limit, and with the old limit in force
    // QLineEdit would cut the text that is meant to be shown whole.
    markHeld(edit, QString::fromStdString(toolTip));
    edit->setText(QString::fromStdString(value));
    return kUiNoError;
}

bool CtrlHoldsValueOutOfRange(int panel, int control)
{
    QObject *object = ControlObject(panel, control);
    if (auto *precise = dynamic_cast<DisplayPrecisionSpinBox *>(object))
        return precise->holdsValueOutsideRange();
    if (auto *whole = dynamic_cast<WholeNumberSpinBox *>(object))
        return whole->holdsValueOutsideRange();
    // Check boxes and text fields carry the mark as a property. An unknown control answers false;
    // there is no error code here.
    return object && object->property(kHeld).toBool();
}

int SetCtrlVal(int panel, int control, const std::string &value)
{
    QObject *object = ControlObject(panel, control);
    if (!object)
        return kUiNoSuchControl;
    const QSignalBlocker quiet(object);
    const QString text = QString::fromStdString(value);
    if (auto *edit = qobject_cast<QLineEdit *>(object)) {
        // Brings back the field's own length limit before the text goes in, so a normal set is cut
        // to that limit again.
        unmarkHeld(edit);
        edit->setText(text);
    } else if (auto *combo = qobject_cast<QComboBox *>(object); combo && combo->isEditable())
        combo->setEditText(text);
    else if (auto *label = qobject_cast<QLabel *>(object))
        label->setText(text);
    else if (auto *box = qobject_cast<QPlainTextEdit *>(object))
        appendText(box, text);
    else
        return kUiWrongKind;
    return kUiNoError;
}

int GetCtrlVal(int panel, int control, int *value)
{
    QObject *object = ControlObject(panel, control);
    if (!object)
        return kUiNoSuchControl;
    if (auto *combo = qobject_cast<QComboBox *>(object)) {
        // An empty ring, or one with no selection, has no value to report. *value stays unchanged,
        // whereas GetCtrlIndex succeeds in that case and gives -1.
        if (combo->currentIndex() < 0)
            return kUiNoSuchValue;
        *value = combo->currentData().toInt();
        return kUiNoError;
    }
    if (auto *button = switchAt(panel, control)) {
        *value = button->isChecked();
        return kUiNoError;
    }
    if (auto *tabs = qobject_cast<QTabWidget *>(object)) {
        *value = tabs->currentIndex();
        return kUiNoError;
    }
    // The remaining kinds are read as double and rounded, so 2.6 in a floating-point control reads
    // as 3 through this overload. Use the double overload to keep the fraction.
    double number = 0;
    if (!getNumber(object, &number))
        return kUiWrongKind;
    *value = int(std::lround(number));
    return kUiNoError;
}

int GetCtrlVal(int panel, int control, double *value)
{
    QObject *object = ControlObject(panel, control);
    if (!object)
        return kUiNoSuchControl;
    return getNumber(object, value) ? kUiNoError : kUiWrongKind;
}

int GetCtrlVal(int panel, int control, std::string &value)
{
    QObject *object = ControlObject(panel, control);
    if (!object)
        return kUiNoSuchControl;
    if (auto *edit = qobject_cast<QLineEdit *>(object))
        value = edit->text().toStdString();
    else if (auto *combo = qobject_cast<QComboBox *>(object); combo && combo->isEditable())
        value = combo->currentText().toStdString();
    else if (auto *label = qobject_cast<QLabel *>(object))
        value = label->text().toStdString();
    else if (auto *box = qobject_cast<QPlainTextEdit *>(object))
        value = box->toPlainText().toStdString();
    else
        return kUiWrongKind;
    return kUiNoError;
}

// ---------------------------------------------------------------------------
// Attributes

int SetCtrlAttribute(int panel, int control, UiAttribute attribute, int value)
{
    QObject *object = ControlObject(panel, control);
    if (!object)
        return kUiNoSuchControl;
    auto *widget = qobject_cast<QWidget *>(object);
    switch (attribute) {
    case ATTR_DIMMED:
        if (!widget)
            return kUiWrongKind;
        // Dimmed is the opposite of enabled: 1 disables the widget, 0 enables it.
        widget->setEnabled(value == 0);
        return kUiNoError;
    case ATTR_VISIBLE:
        if (!widget)
            return kUiWrongKind;
        widget->setVisible(value != 0);
        return kUiNoError;
    case ATTR_CTRL_MODE:
        if (!widget || (value != VAL_NORMAL && value != VAL_INDICATOR && value != VAL_HOT))
            return kUiWrongKind;
        applyCtrlMode(widget, value);
        return kUiNoError;
    case ATTR_FILL_COLOR:
        if (auto *bar = qobject_cast<QProgressBar *>(object)) {
            setFillColor(bar, value);
            return kUiNoError;
        }
        return kUiWrongKind;
    case ATTR_FIRST_VISIBLE_LINE:
        if (auto *box = qobject_cast<QPlainTextEdit *>(object)) {
            // QPlainTextEdit scrolls vertically in lines, not pixels, so with wrapping off the
            // bar's value is the index of the top line. The scroll bar clamps a value beyond its
            // range.
            box->verticalScrollBar()->setValue(value);
            return kUiNoError;
        }
        return kUiWrongKind;
    case ATTR_VISIBLE_LINES:
        if (auto *box = qobject_cast<QPlainTextEdit *>(object)) {
            box->setMinimumHeight(textBoxHeight(box, value));
            return kUiNoError;
        }
        return kUiWrongKind;
    case ATTR_ENABLED:
        if (auto *timer = qobject_cast<QTimer *>(object)) {
            // Enabling a timer that already runs starts its interval afresh, which delays the next
            // tick.
            value ? timer->start() : timer->stop();
            return kUiNoError;
        }
        return kUiWrongKind;
    case ATTR_PRECISION:
        if (auto *precise = dynamic_cast<DisplayPrecisionSpinBox *>(object)) {
            precise->setDisplayPrecision(value);
            return kUiNoError;
        }
        if (auto *doubleSpin = qobject_cast<QDoubleSpinBox *>(object)) {
            // QDoubleSpinBox rounds its value and limits to the new number of decimals, so
            // lowering the precision here can change the stored value.
            doubleSpin->setDecimals(value);
            return kUiNoError;
        }
        return kUiWrongKind;
    case ATTR_LABEL_BOLD:
        if (QWidget *label = labelWidget(panel, control)) {
            QFont font = label->font();
            font.setBold(value != 0);
            label->setFont(font);
            return kUiNoError;
        }
        return kUiWrongKind;
    case ATTR_MIN_VALUE:
    case ATTR_MAX_VALUE:
    case ATTR_INTERVAL:
        // The cast picks the double overload; with the plain int this call would come back to this
        // same function without end.
        return SetCtrlAttribute(panel, control, attribute, double(value));
    default:
        return kUiWrongKind;
    }
}

int SetCtrlAttribute(int panel, int control, UiAttribute attribute, double value)
{
    QObject *object = ControlObject(panel, control);
    if (!object)
        return kUiNoSuchControl;
    if (attribute == ATTR_MIN_VALUE || attribute == ATTR_MAX_VALUE)
        return setLimit(object, attribute, value);
    if (attribute == ATTR_INTERVAL) {
        auto *timer = qobject_cast<QTimer *>(object);
        // An interval must be greater than zero. Seconds become milliseconds, so 0.25 is set as
        // 250; a stopped timer stays stopped.
        if (!timer || value <= 0)
            return kUiWrongKind;
        timer->setInterval(int(std::lround(value * 1000)));
        return kUiNoError;
    }
    return kUiWrongKind;
}

int SetCtrlAttribute(int panel, int control, UiAttribute attribute, const std::string &value)
{
    // The registry entry is needed here rather than the object alone, because the label is a
    // separate widget that only the entry links to the control.
    const ControlEntry *entry = controlEntry(panel, control);
    if (!entry)
        return kUiNoSuchControl;
    if (attribute == ATTR_SHORTCUT_KEY) {
        auto *button = qobject_cast<QAbstractButton *>(entry->object);
        if (!button)
            return kUiWrongKind;
        setShortcutKey(button, QString::fromStdString(value));
        return kUiNoError;
    }
    if (attribute != ATTR_LABEL_TEXT)
        return kUiWrongKind;
    const QString text = toQtLabel(value);
    // The order of these three places must match the string getter: the label widget, then the
    // button's own text, then a property for a control that has neither, such as a timer.
    if (entry->label)
        entry->label->setText(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(entry->object))
        button->setText(text);
    else
        entry->object->setProperty(kTimerLabel, text);
    return kUiNoError;
}

int GetCtrlAttribute(int panel, int control, UiAttribute attribute, int *value)
{
    QObject *object = ControlObject(panel, control);
    if (!object)
        return kUiNoSuchControl;
    auto *widget = qobject_cast<QWidget *>(object);
    switch (attribute) {
    // WA_ForceDisabled is set when setEnabled(false) is called on this very widget, whereas
    // isEnabled() would also be false under a disabled parent.
    case ATTR_DIMMED:
        if (!widget)
            return kUiWrongKind;
        // The control's own dimming, not that of a view that covers its panel.
        *value = widget->testAttribute(Qt::WA_ForceDisabled);
        return kUiNoError;
    // isHidden() ignores the ancestors, so a control that was not hidden itself reads as visible
    // even while its panel is off screen.
    case ATTR_VISIBLE:
        if (!widget)
            return kUiWrongKind;
        *value = !widget->isHidden();
        return kUiNoError;
    case ATTR_CTRL_MODE:
        if (!widget)
            return kUiWrongKind;
        *value = widget->property(kCtrlMode).isValid() ? widget->property(kCtrlMode).toInt() : VAL_NORMAL;
        return kUiNoError;
    case ATTR_DATA_TYPE:
        if (!object->property(kDataType).isValid())
            return kUiWrongKind;
        *value = object->property(kDataType).toInt();
        return kUiNoError;
    case ATTR_FILL_COLOR:
        if (auto *bar = qobject_cast<QProgressBar *>(object)) {
            *value = fillColor(bar);
            return kUiNoError;
        }
        return kUiWrongKind;
    case ATTR_FIRST_VISIBLE_LINE:
        if (auto *box = qobject_cast<QPlainTextEdit *>(object)) {
            *value = box->verticalScrollBar()->value();
            return kUiNoError;
        }
        return kUiWrongKind;
    // Reports how many whole lines fit at the present size. This can differ from the number that
    // was set, which is only a minimum height.
    case ATTR_VISIBLE_LINES:
        if (auto *box = qobject_cast<QPlainTextEdit *>(object)) {
            *value = visibleTextBoxLines(box);
            return kUiNoError;
        }
        return kUiWrongKind;
    case ATTR_ENABLED:
        if (auto *timer = qobject_cast<QTimer *>(object)) {
            *value = timer->isActive();
            return kUiNoError;
        }
        return kUiWrongKind;
    case ATTR_PRECISION:
        if (auto *precise = dynamic_cast<DisplayPrecisionSpinBox *>(object)) {
            *value = precise->displayPrecision();
            return kUiNoError;
        }
        if (auto *doubleSpin = qobject_cast<QDoubleSpinBox *>(object)) {
            *value = doubleSpin->decimals();
            return kUiNoError;
        }
        return kUiWrongKind;
    case ATTR_LABEL_BOLD:
        if (const QWidget *label = labelWidget(panel, control)) {
            *value = label->font().bold();
            return kUiNoError;
        }
        return kUiWrongKind;
    case ATTR_MIN_VALUE:
    case ATTR_MAX_VALUE: {
        double limit = 0;
        if (!getLimit(object, attribute, &limit))
            return kUiWrongKind;
        *value = int(std::lround(limit));
        return kUiNoError;
    }
    default:
        return kUiWrongKind;
    }
}

int GetCtrlAttribute(int panel, int control, UiAttribute attribute, double *value)
{
    QObject *object = ControlObject(panel, control);
    if (!object)
        return kUiNoSuchControl;
    if (attribute == ATTR_MIN_VALUE || attribute == ATTR_MAX_VALUE)
        return getLimit(object, attribute, value) ? kUiNoError : kUiWrongKind;
    if (attribute == ATTR_INTERVAL) {
        auto *timer = qobject_cast<QTimer *>(object);
        if (!timer)
            return kUiWrongKind;
        *value = timer->interval() / 1000.0;
        return kUiNoError;
    }
    return kUiWrongKind;
}

int GetCtrlAttribute(int panel, int control, UiAttribute attribute, std::string &value)
{
    const ControlEntry *entry = controlEntry(panel, control);
    if (!entry)
        return kUiNoSuchControl;
    if (attribute != ATTR_LABEL_TEXT)
        return kUiWrongKind;
    if (entry->label)
        value = fromQtLabel(entry->label->text());
    else if (auto *button = qobject_cast<QAbstractButton *>(entry->object))
        value = fromQtLabel(button->text());
    else
        value = fromQtLabel(entry->object->property(kTimerLabel).toString());
    return kUiNoError;
}

// ---------------------------------------------------------------------------
// List controls

int ClearListCtrl(int panel, int control)
{
    if (auto *combo = controlAs<QComboBox>(panel, control)) {
        combo->clear();
        return kUiNoError;
    }
    if (auto *list = controlAs<QListWidget>(panel, control)) {
        list->clear();
        return kUiNoError;
    }
    return missing(panel, control);
}

int InsertListItem(int panel, int control, int index, const std::string &label, int value)
{
    const QString text = QString::fromStdString(label);
    if (auto *combo = controlAs<QComboBox>(panel, control)) {
        // A negative index appends. The number is stored as the item's user data, where findData
        // and itemData look for it by default.
        combo->insertItem(index < 0 ? combo->count() : index, text, value);
        return kUiNoError;
    }
    if (auto *list = controlAs<QListWidget>(panel, control)) {
        auto *item = new QListWidgetItem(text);
        // Uses the same role as the user data of a ring, which GetValueFromIndex reads back. The
        // list takes ownership of the item once it is inserted.
        item->setData(Qt::UserRole, value);
        list->insertItem(index < 0 ? list->count() : index, item);
        return kUiNoError;
    }
    return missing(panel, control);
}

// Works on rings only; a list box gives kUiWrongKind. The index must name an existing item, even
// when count is 0.
int DeleteListItem(int panel, int control, int index, int count)
{
    auto *combo = controlAs<QComboBox>(panel, control);
    if (!combo)
        return missing(panel, control);
    if (index < 0 || index >= combo->count())
        return kUiNoSuchValue;
    // The end is exclusive and limited to the item count: with 5 items, index 3 and count 10,
    // items 4 and 3 are removed. Going backwards keeps the positions of the items still to be
    // removed from shifting.
    const int end = count < 0 ? combo->count() : std::min(combo->count(), index + count);
    // Removing the selected item makes the ring choose another or none; the blocked signals keep
    // that from looking like a choice by the user.
    const QSignalBlocker quiet(combo);
    for (int i = end - 1; i >= index; --i)
        combo->removeItem(i);
    return kUiNoError;
}

int GetNumListItems(int panel, int control, int *count)
{
    if (auto *combo = controlAs<QComboBox>(panel, control))
        *count = combo->count();
    else if (auto *list = controlAs<QListWidget>(panel, control))
        *count = list->count();
    else
        return missing(panel, control);
    return kUiNoError;
}

int GetLabelFromIndex(int panel, int control, int index, std::string &label)
{
    if (auto *combo = controlAs<QComboBox>(panel, control)) {
        if (index < 0 || index >= combo->count())
            return kUiNoSuchValue;
        label = combo->itemText(index).toStdString();
    } else if (auto *list = controlAs<QListWidget>(panel, control)) {
        if (index < 0 || index >= list->count())
            return kUiNoSuchValue;
        label = list->item(index)->text().toStdString();
    } else {
        return missing(panel, control);
    }
    return kUiNoError;
}

int GetValueFromIndex(int panel, int control, int index, int *value)
{
    if (auto *combo = controlAs<QComboBox>(panel, control)) {
        if (index < 0 || index >= combo->count())
            return kUiNoSuchValue;
        *value = combo->itemData(index).toInt();
    } else if (auto *list = controlAs<QListWidget>(panel, control)) {
        if (index < 0 || index >= list->count())
            return kUiNoSuchValue;
        *value = list->item(index)->data(Qt::UserRole).toInt();
    } else {
        return missing(panel, control);
    }
    return kUiNoError;
}

// Selects by position, where SetCtrlVal selects by an item's value. An index of -1 is refused, so
// this cannot clear a selection.
int SetCtrlIndex(int panel, int control, int index)
{
    if (auto *combo = controlAs<QComboBox>(panel, control)) {
        if (index < 0 || index >= combo->count())
            return kUiNoSuchValue;
        const QSignalBlocker quiet(combo);
        combo->setCurrentIndex(index);
    } else if (auto *list = controlAs<QListWidget>(panel, control)) {
        if (index < 0 || index >= list->count())
            return kUiNoSuchValue;
        const QSignalBlocker quiet(list);
        list->setCurrentRow(index);
    } else {
        return missing(panel, control);
    }
    return kUiNoError;
}

int GetCtrlIndex(int panel, int control, int *index)
{
    if (auto *combo = controlAs<QComboBox>(panel, control))
        *index = combo->currentIndex();
    else if (auto *list = controlAs<QListWidget>(panel, control))
        *index = list->currentRow();
    else
        return missing(panel, control);
    return kUiNoError;
}

// ---------------------------------------------------------------------------
// Text boxes

int ResetTextBox(int panel, int control, const std::string &text)
{
    auto *box = controlAs<QPlainTextEdit>(panel, control);
    if (!box)
        return missing(panel, control);
    box->setPlainText(QString::fromStdString(text));
    // setPlainText leaves one empty block for an empty text, so the flag has to be cleared too for
    // the box to count 0 lines again.
    box->setProperty(kHasLines, !text.empty());
    return kUiNoError;
}

int InsertTextBoxLine(int panel, int control, int index, const std::string &text)
{
    auto *box = controlAs<QPlainTextEdit>(panel, control);
    if (!box)
        return missing(panel, control);
    const int lines = textBoxLines(box);
    const QString line = QString::fromStdString(text);
    QTextCursor cursor(box->document());
    // The first line goes into the block that an empty document already has; adding a block here
    // would leave a blank line on top.
    if (lines == 0) {
        cursor.insertText(line);
    } else if (index < 0 || index >= lines) {
        // A new block is opened first and then filled. An index at or past the last line lands
        // here as well, so it appends instead of failing.
        cursor.movePosition(QTextCursor::End);
        cursor.insertBlock();
        cursor.insertText(line);
    } else {
        // The text goes in front of the line now at that index, and the new block then pushes that
        // line down: inserting "B" at 1 into "A", "C" gives "A", "B", "C".
        cursor.setPosition(box->document()->findBlockByNumber(index).position());
        cursor.insertText(line);
        cursor.insertBlock();
    }
    // Set even for an empty text, so one empty line put into an empty box counts as 1.
    box->setProperty(kHasLines, true);
    return kUiNoError;
}

int GetNumTextBoxLines(int panel, int control, int *count)
{
    auto *box = controlAs<QPlainTextEdit>(panel, control);
    if (!box)
        return missing(panel, control);
    *count = textBoxLines(box);
    return kUiNoError;
}

int GetTextBoxLine(int panel, int control, int index, std::string &text)
{
    auto *box = controlAs<QPlainTextEdit>(panel, control);
    if (!box)
        return missing(panel, control);
    // Stricter than inserting: -1 and an index past the end are errors here, and text is left
    // unchanged. A box without lines has no valid index, not even 0.
    if (index < 0 || index >= textBoxLines(box))
        return kUiNoSuchValue;
    text = box->document()->findBlockByNumber(index).text().toStdString();
    return kUiNoError;
}
