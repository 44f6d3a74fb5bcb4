#pragma once

// Not for use outside src/ui/ui*.cpp.

#include <QSpinBox>

namespace ui_detail {

// A whole-number control that shows a value it cannot hold (outside its range,
// beyond an int) as it is, marked, until the user changes it or a value is set;
// then its range applies again.
class WholeNumberSpinBox : public QSpinBox {
public:
    explicit WholeNumberSpinBox(QWidget *parent);

    void holdValue(double value);
    void setValueInRange(int value);
    bool holdsValueOutsideRange() const { return holding_; }
    double heldValue() const { return heldValue_; }
    // The range, also while a value outside it is held.
    void setLimit(bool minimum, int value);
    int limit(bool minimum) const;

    QString textFromValue(int value) const override;

private:
    void hold(double value);
    void release();

    bool holding_ = false;
    double heldValue_ = 0;
    int minimum_ = 0;
    int maximum_ = 0;
    QString toolTip_;
};

}
