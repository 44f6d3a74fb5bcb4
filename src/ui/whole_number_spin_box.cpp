#include "ui/whole_number_spin_box.h"

#include <QLineEdit>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ui_detail {

namespace {
// The nearest int to a value that may lie beyond one.
int nearestInt(double value)
{
    constexpr double low = std::numeric_limits<int>::min(), high = std::numeric_limits<int>::max();
    if (std::isnan(value))
        return 0;
    // Clamped before the cast, as converting a double beyond int is undefined: 3e9 gives
    // 2147483647, -2.7 gives -2.
    return int(std::clamp(std::trunc(value), low, high));
}
}

WholeNumberSpinBox::WholeNumberSpinBox(QWidget *parent) : QSpinBox(parent)
{
    // Only a change by the user arrives here: values set by the program block signals.
    connect(this, &QSpinBox::valueChanged, this, [this] {
        if (holding_)
            release();
    });
}

void WholeNumberSpinBox::holdValue(double value)
{
    const int low = limit(true), high = limit(false);
    if (value >= low && value <= high && value == std::trunc(value)) {
        setValueInRange(int(value));
        return;
    }
    hold(value);
}

void WholeNumberSpinBox::hold(double value)
{
    // Saved on the first hold only; a repeated one would save the widened range as the real one.
    if (!holding_) {
        toolTip_ = toolTip();
        minimum_ = minimum();
        maximum_ = maximum();
    }
    holding_ = true;
    heldValue_ = value;
    // The range takes the value in (as far as an int goes), so that a step leaves it.
    const int standIn = nearestInt(value);
    setRange(std::min(minimum_, standIn), std::max(maximum_, standIn));
    setValue(standIn);
    lineEdit()->setText(textFromValue(standIn));
    setToolTip(QStringLiteral("%1 is outside the range %2 to %3; it is kept unless changed.")
                   .arg(QString::number(value, 'f', 0), locale().toString(minimum_), locale().toString(maximum_)));
    setStyleSheet(QStringLiteral("color: red"));
}

void WholeNumberSpinBox::setValueInRange(int value)
{
    if (holding_)
        release();
    setValue(value);
}

void WholeNumberSpinBox::release()
{
    holding_ = false;
    setToolTip(toolTip_);
    setStyleSheet(QString());
    // A held 150 in a range of 0 to 100, stepped down to 149, is pulled back to 100 here.
    setRange(minimum_, maximum_);
    lineEdit()->setText(textFromValue(value()));
}

void WholeNumberSpinBox::setLimit(bool minimum, int value)
{
    if (!holding_) {
        minimum ? setMinimum(value) : setMaximum(value);
        return;
    }
    (minimum ? minimum_ : maximum_) = value;
    // Otherwise valueChanged from hold would reach the constructor's handler and end the hold at
    // once.
    const QSignalBlocker quiet(this);
    if (heldValue_ >= minimum_ && heldValue_ <= maximum_ && heldValue_ == std::trunc(heldValue_)) {
        const int inside = int(heldValue_);
        release();
        setValue(inside);
    } else {
        hold(heldValue_);
    }
}

int WholeNumberSpinBox::limit(bool minimum) const
{
    if (holding_)
        return minimum ? minimum_ : maximum_;
    return minimum ? this->minimum() : maximum();
}

QString WholeNumberSpinBox::textFromValue(int value) const
{
    if (holding_)
        return QString::number(heldValue_, 'f', 0);
    return QSpinBox::textFromValue(value);
}

}
