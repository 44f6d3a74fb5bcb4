#include "ui/display_precision_spin_box.h"

#include <QLineEdit>

#include <algorithm>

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
    if (value >= limit(true) && value <= limit(false)) {
        setValueInRange(value);
        return;
    }
    if (!holding_) {
        minimum_ = minimum();
        maximum_ = maximum();
        toolTip_ = toolTip();
    }
    holding_ = true;
    heldValue_ = value;
    widenToHeld();
    setValue(value);
    setToolTip(QStringLiteral("%1 is outside the range %2 to %3; it is kept unless changed.")
                   .arg(locale().toString(value, 'g', 9), locale().toString(minimum_), locale().toString(maximum_)));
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
    if (!holding_) {
        minimum ? setMinimum(value) : setMaximum(value);
        return;
    }
    (minimum ? minimum_ : maximum_) = value;
    if (heldValue_ >= minimum_ && heldValue_ <= maximum_)
        release();
    else
        widenToHeld();
}

double DisplayPrecisionSpinBox::limit(bool minimum) const
{
    if (holding_)
        return minimum ? minimum_ : maximum_;
    return minimum ? this->minimum() : maximum();
}

void DisplayPrecisionSpinBox::release()
{
    holding_ = false;
    setToolTip(toolTip_);
    setStyleSheet(QString());
    setRange(minimum_, maximum_);
}

void DisplayPrecisionSpinBox::widenToHeld()
{
    setRange(std::min(minimum_, heldValue_), std::max(maximum_, heldValue_));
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

QString DisplayPrecisionSpinBox::textFromValue(double value) const
{
    QString text = locale().toString(value, 'f', precision_);
    if (!isGroupSeparatorShown())
        text.remove(locale().groupSeparator());
    return text;
}

}
