#include "ui/display_precision_spin_box.h"

#include <QLineEdit>

#include <algorithm>
#include <cmath>

namespace ui_detail {

DisplayPrecisionSpinBox::DisplayPrecisionSpinBox(QWidget *parent) : QDoubleSpinBox(parent)
{
    // Only a change by the user arrives here: values set by the program block signals.
    connect(this, &QDoubleSpinBox::valueChanged, this, [this] {
        if (holding_)
            release();
    });
}

void DisplayPrecisionSpinBox::holdValue(double value)
{
    const double low = limit(true), high = limit(false);
    // NaN fails both tests; a control has no negative zero.
    if (value >= low && value <= high && !(value == 0 && std::signbit(value))) {
        setValueInRange(value);
        return;
    }
    hold(value, low, high);
}

void DisplayPrecisionSpinBox::hold(double value, double low, double high)
{
    if (!holding_)
        toolTip_ = toolTip();
    holding_ = true;
    heldValue_ = value;
    minimum_ = low;
    maximum_ = high;
    widenToHeld();
    setValue(value);
    lineEdit()->setText(textFromValue(this->value()));
    setToolTip(QStringLiteral("%1 is outside the range %2 to %3; it is kept unless changed.")
                   .arg(locale().toString(value, 'g', 9), locale().toString(low), locale().toString(high)));
    setStyleSheet(QStringLiteral("color: red"));
}

void DisplayPrecisionSpinBox::setValueInRange(double value)
{
    if (holding_)
        release();
    setValue(value);
}

void DisplayPrecisionSpinBox::setLimit(bool minimum, double value)
{
    const double low = minimum ? value : limit(true);
    const double high = minimum ? limit(false) : value;
    // A new limit does not change the value shown: one outside it is held.
    const double shown = holding_ ? heldValue_ : this->value();
    if (shown >= low && shown <= high) {
        // The held value lies inside the new range: it stays, unmarked.
        if (holding_)
            unmark();
        setRange(low, high);
        return;
    }
    const QSignalBlocker quiet(this);
    hold(shown, low, high);
}

double DisplayPrecisionSpinBox::limit(bool minimum) const
{
    if (holding_)
        return minimum ? minimum_ : maximum_;
    return minimum ? this->minimum() : maximum();
}

void DisplayPrecisionSpinBox::unmark()
{
    holding_ = false;
    setToolTip(toolTip_);
    setStyleSheet(QString());
}

void DisplayPrecisionSpinBox::release()
{
    unmark();
    setRange(minimum_, maximum_);
    lineEdit()->setText(textFromValue(value()));
}

void DisplayPrecisionSpinBox::widenToHeld()
{
    // NaN and the infinities are shown as text only: the range stays finite.
    if (std::isfinite(heldValue_))
        setRange(std::min(minimum_, heldValue_), std::max(maximum_, heldValue_));
    else
        setRange(minimum_, maximum_);
}

void DisplayPrecisionSpinBox::keepFullPrecision()
{
    precision_ = decimals();
    setDecimals(kKeptDecimals);
}

void DisplayPrecisionSpinBox::setDisplayPrecision(int digits)
{
    precision_ = std::clamp(digits, 0, kKeptDecimals);
    lineEdit()->setText(textFromValue(value()));
}

// The display precision, or more where the value has a finer fraction: a float's
// nine significant digits at most, so a kept fraction never looks whole.
int DisplayPrecisionSpinBox::decimalsShown(double value) const
{
    constexpr int kFloatDigits = 9;
    const double magnitude = std::fabs(value);
    const int whole = magnitude < 1 ? 1 : int(std::floor(std::log10(magnitude))) + 1;
    const int most = std::max(precision_, std::min(kFloatDigits - whole, kKeptDecimals));
    for (int digits = precision_; digits < most; ++digits) {
        const double scale = std::pow(10.0, digits);
        if (float(std::round(value * scale) / scale) == float(value))
            return digits;
    }
    return most;
}

QString DisplayPrecisionSpinBox::textFromValue(double value) const
{
    if (holding_ && (!std::isfinite(heldValue_) || std::signbit(heldValue_) != std::signbit(value)))
        value = heldValue_;
    if (!std::isfinite(value))
        return QString::number(value);
    QString text = locale().toString(value, 'f', decimalsShown(value));
    if (!isGroupSeparatorShown())
        text.remove(locale().groupSeparator());
    return text;
}

}
