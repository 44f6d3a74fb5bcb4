#pragma once

// Not for use outside src/platform/ui*.cpp.

#include <QDoubleSpinBox>

namespace ui_detail {

// A floating-point numeric control keeps its value to six decimals whatever it
// shows: the precision attribute changes the display only, so a value set from a
// record comes back unchanged even while the control shows it rounded.
class DisplayPrecisionSpinBox : public QDoubleSpinBox {
public:
    static constexpr int kKeptDecimals = 6;

    explicit DisplayPrecisionSpinBox(QWidget *parent) : QDoubleSpinBox(parent) {}

    // Takes the decimals the form set as the display precision and keeps six.
    void keepFullPrecision();
    int displayPrecision() const { return precision_; }
    void setDisplayPrecision(int digits);

    QString textFromValue(double value) const override;

private:
    int precision_ = 2;
};

}
