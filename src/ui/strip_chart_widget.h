#pragma once

// The widget of the strip chart control kind (ui/strip_chart.h). Not for use
// outside src/ui.

#include <qcustomplot.h>

#include <utility>
#include <vector>

class StripChart : public QCustomPlot {
    Q_OBJECT
public:
    explicit StripChart(QWidget *parent = nullptr);

    void append(const int *values, int count);
    void clear();
    void setPointsPerScreen(int points);
    int pointsPerScreen() const { return pointsPerScreen_; }
    void setSecondsPerPoint(double seconds);
    double secondsPerPoint() const { return secondsPerPoint_; }
    std::vector<int> points() const;
    // The pressure axis as set; points outside it are drawn pinned at its edge.
    void setYRange(double minimum, double maximum);
    QCPRange yRange() const { return yRange_; }
    // A logarithmic pressure axis from kLogAxisFloor up to the axis' maximum; points at
    // or below 0 are pinned at its foot.
    void setLogarithmic(bool on);
    bool logarithmic() const { return logarithmic_; }
    // The mouse zooms (wheel) and pans (drag) the chart; a double-click returns to the
    // scale the controls give. While zoomed or panned, new points do not move the view.
    bool zoomed() const { return zoomed_; }
    void resetZoom();
    // The points drawn pinned at an edge of the pressure axis, as (key, edge).
    std::vector<std::pair<double, double>> offScalePoints() const;
    // What the chart says about the point under the mouse ("12.5 s: 734 mbar"); empty
    // when the mouse is not over a point.
    QString readout() const;
    // The chart as printed: the curve and its axes, without the mouse readout.
    QPixmap printImage(int width, int height, double scale);

    static constexpr double kLogAxisFloor = 0.1;

protected:
    // The readout belongs to the mouse: it goes when the mouse leaves the chart.
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void addOffScale(double key, double value);
    void redrawOffScale();
    void dropScrolledOut();
    void updateXRange();
    void showValueAt(QMouseEvent *event);
    // The pressure axis the controls give (scale_): linear, or logarithmic from kLogAxisFloor.
    void applyYScale();

    QCPItemText *readout_ = nullptr;

    int pointsPerScreen_ = 241;
    double secondsPerPoint_ = 0.5;
    QCPRange yRange_{0, 1000};  // as the controls set it
    QCPRange scale_{0, 1000};   // the axis that gives, against which points are pinned
    bool logarithmic_ = false;
    bool zoomed_ = false;
    bool dragging_ = false;  // the left button went down on the plot
    long long next_ = 0;  // index of the next point since the last clear
};
