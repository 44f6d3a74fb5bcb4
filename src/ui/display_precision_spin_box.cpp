#include "ui/display_precision_spin_box.h"

#include <QLineEdit>

#include <algorithm>

namespace ui_detail {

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
