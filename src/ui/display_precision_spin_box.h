#pragma once

// Not for use outside src/platform/ui*.cpp.

#include <QDoubleSpinBox>

namespace ui_detail {

// A floating-point numeric control keeps its value exactly (all the decimals a
// double has) whatever it shows: the precision attribute changes the display only,
// so a value set from a record comes back unchanged. A value with a finer fraction
// than the precision shows the decimals it has, never rounded to look whole.
class DisplayPrecisionSpinBox : public QDoubleSpinBox {
public:
    static constexpr int kKeptDecimals = 323;

    explicit DisplayPrecisionSpinBox(QWidget *parent);

    // Takes the decimals the form set as the display precision and keeps six.
    void keepFullPrecision();
    int displayPrecision() const { return precision_; }
    void setDisplayPrecision(int digits);

    QString textFromValue(double value) const override;

    // A value outside the range is shown as it is, marked, and kept until the user
    // changes it or a value is set; then the range applies again.
    void holdValue(double value);
    void setValueInRange(double value);
    bool holdsValueOutsideRange() const { return holding_; }
    double heldValue() const { return heldValue_; }
    // The range, also while a value outside it is held.
    void setLimit(bool minimum, double value);
    double limit(bool minimum) const;

private:
    void hold(double value, double low, double high);
    void unmark();
    void release();
    void widenToHeld();
    int decimalsShown(double value) const;

    int precision_ = 2;
    bool holding_ = false;
    double heldValue_ = 0;
    double minimum_ = 0;
    double maximum_ = 0;
    QString toolTip_;
};

}
