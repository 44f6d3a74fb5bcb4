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
    // The points drawn pinned at an edge of the pressure axis, as (key, edge).
    std::vector<std::pair<double, double>> offScalePoints() const;
    // What the chart says about the point under the mouse ("12.5 s: 734 mbar"); empty
    // when the mouse is not over a point.
    QString readout() const;
    // The chart as printed: the curve and its axes, without the mouse readout.
    QPixmap printImage(int width, int height, double scale);

protected:
    // The readout belongs to the mouse: it goes when the mouse leaves the chart.
    void leaveEvent(QEvent *event) override;

private:
    void addOffScale(double key, double value);
    void redrawOffScale();
    void dropScrolledOut();
    void updateXRange();
    void showValueAt(QMouseEvent *event);

    QCPItemText *readout_ = nullptr;

    int pointsPerScreen_ = 241;
    double secondsPerPoint_ = 0.5;
    long long next_ = 0;  // index of the next point since the last clear
};
