/*
 * Draws a scrolling pressure trace and prints it. Graph 0 holds the points, and graph 1 marks the
 * edge of the y scale where a value lies beyond it. A running index times the seconds per point
 * gives each key; the index also decides which points have scrolled out and what the x axis shows.
 * Zooming or panning by mouse stops the axes from following, while points still arrive and drop
 * out. The free functions look up the widget by panel and control and pass the call on.
 */
#include "ui/strip_chart.h"

#include "ui/print_settings.h"
#include "ui/strip_chart_widget.h"
#include "ui/ui.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>

StripChart::StripChart(QWidget *parent) : QCustomPlot(parent)
{
    // The order of the two addGraph calls matters: the rest of the class addresses the trace as
    // graph(0) and the pinned points as graph(1).
    addGraph();
    // Values beyond the pressure axis: a thick red line on its edge, with a mark
    // pointing the way off the scale every few points.
    addGraph();
    graph(1)->setPen(QPen(QColor(200, 0, 0), 3));
    graph(1)->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssTriangle, QColor(200, 0, 0), 7));
    graph(1)->setScatterSkip(20);
    // Tens of thousands of points are redrawn twice a second: sample them down
    // and draw the trace as one fast polyline.
    graph(0)->setAdaptiveSampling(true);
    setPlottingHint(QCP::phFastPolylines, true);
    setNotAntialiasedElement(QCP::aePlottables, true);
    xAxis->setLabel(QStringLiteral("time [sec]"));
    yAxis->setLabel(QStringLiteral("pressure"));
    yAxis->setRange(yRange_);
    updateXRange();
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    axisRect()->setRangeDrag(Qt::Horizontal | Qt::Vertical);
    axisRect()->setRangeZoom(Qt::Horizontal | Qt::Vertical);
    readout_ = new QCPItemText(this);
    readout_->setPositionAlignment(Qt::AlignTop | Qt::AlignRight);
    // Placed as a fraction of the axis rectangle, not in axis units, so the text stays in its
    // corner while the axes scroll, zoom or change scale.
    readout_->position->setType(QCPItemPosition::ptAxisRectRatio);
    readout_->position->setCoords(0.98, 0.02);
    readout_->setVisible(false);
    setMouseTracking(true);
    connect(this, &QCustomPlot::mouseMove, this, &StripChart::showValueAt);
}

// The value of the point nearest to the mouse, in the chart's top right corner.
void StripChart::showValueAt(QMouseEvent *event)
{
    const QCPDataContainer<QCPGraphData> &data = *graph(0)->data();
    const bool over = !data.isEmpty() && axisRect()->rect().contains(event->pos());
    if (over) {
        const double key = xAxis->pixelToCoord(event->position().x());
        // findBegin gives the first point at or after the key. With points at 12.0 and 12.5 and
        // the mouse at 12.2 it gives 12.5; the distances 0.2 and 0.3 then move the choice back to
        // 12.0.
        auto nearest = data.findBegin(key, false);
        if (nearest == data.constEnd())
            nearest = data.constEnd() - 1;
        if (nearest != data.constBegin() && key - (nearest - 1)->key < nearest->key - key)
            --nearest;
        readout_->setText(QStringLiteral("%1 s: %2 mbar").arg(nearest->key, 0, 'f', 1).arg(int(nearest->value)));
    }
    readout_->setVisible(over);
    replot(QCustomPlot::rpQueuedReplot);
}

void StripChart::leaveEvent(QEvent *event)
{
    QCustomPlot::leaveEvent(event);
    if (!readout_->visible())
        return;
    readout_->setVisible(false);
    replot(QCustomPlot::rpQueuedReplot);
}

// A wheel turn or a drag takes the view from the controls until a double-click.
void StripChart::wheelEvent(QWheelEvent *event)
{
    zoomed_ = true;
    QCustomPlot::wheelEvent(event);
}

void StripChart::mousePressEvent(QMouseEvent *event)
{
    // A press on the axis labels or with another button does not count, so moving the mouse after
    // it leaves the chart following new points.
    dragging_ = event->button() == Qt::LeftButton && axisRect()->rect().contains(event->pos());
    QCustomPlot::mousePressEvent(event);
}

void StripChart::mouseMoveEvent(QMouseEvent *event)
{
    // Set on movement and not on the press, so a plain click does not stop the scrolling.
    if (dragging_ && (event->buttons() & Qt::LeftButton))
        zoomed_ = true;
    QCustomPlot::mouseMoveEvent(event);
}

void StripChart::mouseReleaseEvent(QMouseEvent *event)
{
    dragging_ = false;
    QCustomPlot::mouseReleaseEvent(event);
}

void StripChart::mouseDoubleClickEvent(QMouseEvent *event)
{
    QCustomPlot::mouseDoubleClickEvent(event);
    resetZoom();
}

void StripChart::resetZoom()
{
    // Cleared first, because updateXRange returns early while zoomed_ is set.
    zoomed_ = false;
    yAxis->setRange(scale_);
    updateXRange();
    replot(QCustomPlot::rpQueuedReplot);
}

void StripChart::applyYScale()
{
    // The points are whole mbar: every one above 0 lies on a log axis from kLogAxisFloor.
    scale_ = logarithmic_ ? QCPRange(kLogAxisFloor, std::max(yRange_.upper, kLogAxisFloor * 10)) : yRange_;
    yAxis->setScaleType(logarithmic_ ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
    if (logarithmic_)
        yAxis->setTicker(QSharedPointer<QCPAxisTickerLog>::create());
    else
        yAxis->setTicker(QSharedPointer<QCPAxisTicker>::create());
    // Comes after setScaleType, since QCustomPlot fits a range to the scale type in force: a lower
    // end of 0 would be altered on an axis that is still logarithmic. A zoomed view takes scale_
    // later, in resetZoom.
    if (!zoomed_)
        yAxis->setRange(scale_);
    redrawOffScale();
    replot(QCustomPlot::rpQueuedReplot);
}

void StripChart::setLogarithmic(bool on)
{
    logarithmic_ = on;
    applyYScale();
}

QString StripChart::readout() const { return readout_->visible() ? readout_->text() : QString(); }

QPixmap StripChart::printImage(int width, int height, double scale)
{
    // The readout is put back as it was after the rendering. The axes are not touched, so a zoomed
    // view prints zoomed.
    const bool shown = readout_->visible();
    readout_->setVisible(false);
    const QPixmap image = toPixmap(width, height, scale);
    readout_->setVisible(shown);
    return image;
}

void StripChart::append(const int *values, int count)
{
    QCPDataContainer<QCPGraphData> &data = *graph(0)->data();
    for (int i = 0; i < count; ++i) {
        // Multiplying the index avoids the rounding error that repeated adding would pile up. At
        // 0.5 s, point 499 lies at 249.5 s.
        const double key = double(next_++) * secondsPerPoint_;
        data.add(QCPGraphData(key, values[i]));
        addOffScale(key, values[i]);
    }
    // Follows the loop because this call and the next work from the advanced next_. A batch longer
    // than the screen keeps its newest points.
    dropScrolledOut();
    updateXRange();
    replot(QCustomPlot::rpQueuedReplot);
}

// Only the pinned points are kept, with one gap after each run of them, so a chart
// that stays on its scale draws no second trace at all.
void StripChart::addOffScale(double key, double value)
{
    // The limits themselves count as on the scale. With 0 to 1000, the values 900, 1200, 1300,
    // 800, 700 add nothing, 1000, 1000, NaN, nothing; the NaN breaks the line so that separate
    // runs are not joined.
    const QCPRange &range = scale_;
    const double edge = value > range.upper ? range.upper : value < range.lower ? range.lower : qQNaN();
    QCPDataContainer<QCPGraphData> &pinned = *graph(1)->data();
    const bool afterGap = pinned.isEmpty() || qIsNaN((pinned.constEnd() - 1)->value);
    if (qIsNaN(edge) && afterGap)
        return;
    pinned.add(QCPGraphData(key, edge));
}

void StripChart::redrawOffScale()
{
    graph(1)->data()->clear();
    const QCPDataContainer<QCPGraphData> &data = *graph(0)->data();
    for (auto point = data.constBegin(); point != data.constEnd(); ++point)
        addOffScale(point->key, point->value);
}

void StripChart::setYRange(double minimum, double maximum)
{
    yRange_ = QCPRange(minimum, maximum);
    applyYScale();
}

std::vector<std::pair<double, double>> StripChart::offScalePoints() const
{
    std::vector<std::pair<double, double>> pinned;
    const QCPDataContainer<QCPGraphData> &data = *graph(1)->data();
    for (auto point = data.constBegin(); point != data.constEnd(); ++point)
        if (!qIsNaN(point->value))
            pinned.emplace_back(point->key, point->value);
    return pinned;
}

void StripChart::clear()
{
    graph(0)->data()->clear();
    graph(1)->data()->clear();
    next_ = 0;
    updateXRange();
    replot(QCustomPlot::rpQueuedReplot);
}

void StripChart::setPointsPerScreen(int points)
{
    // At least 2, since the axis spans points - 1 steps and a single point would give it no width.
    // Raising the number does not bring back points already dropped.
    pointsPerScreen_ = std::max(points, 2);
    dropScrolledOut();
    updateXRange();
    replot(QCustomPlot::rpQueuedReplot);
}

void StripChart::setSecondsPerPoint(double seconds)
{
    // The points keep their places; only what they stand for changes.
    const std::vector<int> kept = points();
    // Index of the oldest point kept: with next_ at 500 and 241 points it is 259, so a change from
    // 0.5 s to 1 s moves that point from 129.5 to 259.
    const long long first = next_ - static_cast<long long>(kept.size());
    secondsPerPoint_ = seconds;
    QCPDataContainer<QCPGraphData> &data = *graph(0)->data();
    data.clear();
    for (size_t i = 0; i < kept.size(); ++i)
        data.add(QCPGraphData(double(first + static_cast<long long>(i)) * seconds, kept[i]));
    redrawOffScale();
    updateXRange();
    replot(QCustomPlot::rpQueuedReplot);
}

std::vector<int> StripChart::points() const
{
    std::vector<int> values;
    const QCPDataContainer<QCPGraphData> &data = *graph(0)->data();
    values.reserve(size_t(data.size()));
    for (auto point = data.constBegin(); point != data.constEnd(); ++point)
        values.push_back(int(point->value));
    return values;
}

void StripChart::dropScrolledOut()
{
    const long long first = next_ - pointsPerScreen_;
    if (first <= 0)
        return;
    // The limit lies half a step before the first point to keep, so rounding in the keys cannot
    // shift the cut. For 241 points at 0.5 s and next_ at 500 it is 129.25, between points 258 and
    // 259.
    for (int i = 0; i < graphCount(); ++i)
        graph(i)->data()->removeBefore((double(first) - 0.5) * secondsPerPoint_);
}

void StripChart::updateXRange()
{
    if (zoomed_)
        return;
    const long long first = std::max(0LL, next_ - pointsPerScreen_);
    // Once the screen is full the newest point sits on the right edge: 241 points at 0.5 s show 0
    // to 120 at first, and 129.5 to 249.5 when next_ is 500.
    xAxis->setRange(double(first) * secondsPerPoint_, double(first + pointsPerScreen_ - 1) * secondsPerPoint_);
}

namespace {
// qobject_cast gives null for a null widget as well as for one of another class; the functions
// below answer both with kUiNoSuchControl.
StripChart *chartOf(int panel, int control) { return qobject_cast<StripChart *>(ControlWidget(panel, control)); }

// Millimetre tenths to the printer's device pixels.
int toDevice(int tenths, const QPrinter &printer) { return int(double(tenths) / 254.0 * printer.resolution()); }
}

int PlotStripChart(int panel, int control, const int *values, int count)
{
    StripChart *chart = chartOf(panel, control);
    if (!chart)
        return kUiNoSuchControl;
    chart->append(values, count);
    return 0;
}

int ClearStripChart(int panel, int control)
{
    StripChart *chart = chartOf(panel, control);
    if (!chart)
        return kUiNoSuchControl;
    chart->clear();
    return 0;
}

int SetStripChartPointsPerScreen(int panel, int control, int points)
{
    StripChart *chart = chartOf(panel, control);
    if (!chart)
        return kUiNoSuchControl;
    chart->setPointsPerScreen(points);
    return 0;
}

int GetStripChartPointsPerScreen(int panel, int control, int *points)
{
    StripChart *chart = chartOf(panel, control);
    if (!chart)
        return kUiNoSuchControl;
    *points = chart->pointsPerScreen();
    return 0;
}

int SetStripChartSecondsPerPoint(int panel, int control, double seconds)
{
    StripChart *chart = chartOf(panel, control);
    // A missing chart is reported as such whatever seconds is. A step of 0 would put the points on
    // one key.
    if (!chart || seconds <= 0)
        return chart ? kUiNoSuchValue : kUiNoSuchControl;
    chart->setSecondsPerPoint(seconds);
    return 0;
}

int GetStripChartSecondsPerPoint(int panel, int control, double *seconds)
{
    StripChart *chart = chartOf(panel, control);
    if (!chart)
        return kUiNoSuchControl;
    *seconds = chart->secondsPerPoint();
    return 0;
}

int SetStripChartYRange(int panel, int control, double minimum, double maximum)
{
    StripChart *chart = chartOf(panel, control);
    if (!chart)
        return kUiNoSuchControl;
    chart->setYRange(minimum, maximum);
    return 0;
}

// Gives the range as set, also on a logarithmic axis: 0 to 1000 is returned while the axis starts
// at kLogAxisFloor.
int GetStripChartYRange(int panel, int control, double *minimum, double *maximum)
{
    StripChart *chart = chartOf(panel, control);
    if (!chart)
        return kUiNoSuchControl;
    *minimum = chart->yRange().lower;
    *maximum = chart->yRange().upper;
    return 0;
}

int SetStripChartLogScale(int panel, int control, int on)
{
    StripChart *chart = chartOf(panel, control);
    if (!chart)
        return kUiNoSuchControl;
    chart->setLogarithmic(on != 0);
    return 0;
}

int GetStripChartShownRange(int panel, int control, double *xMin, double *xMax, double *yMin, double *yMax)
{
    StripChart *chart = chartOf(panel, control);
    if (!chart)
        return kUiNoSuchControl;
    *xMin = chart->xAxis->range().lower, *xMax = chart->xAxis->range().upper;
    *yMin = chart->yAxis->range().lower, *yMax = chart->yAxis->range().upper;
    return 0;
}

int GetStripChartPoints(int panel, int control, std::vector<int> &values)
{
    StripChart *chart = chartOf(panel, control);
    if (!chart)
        return kUiNoSuchControl;
    values = chart->points();
    return 0;
}

bool HasDefaultPrinter() { return !QPrinterInfo::defaultPrinter().isNull(); }

namespace {
// The header lines at the top of area, 10 points high; returns the height they take.
int drawHeader(QPainter &painter, const QRect &area, const std::vector<std::string> &header)
{
    if (header.empty())
        return 0;
    QFont font = painter.font();
    font.setPointSizeF(10);
    painter.setFont(font);
    const int line = painter.fontMetrics().lineSpacing();
    int y = area.top();
    for (const std::string &text : header) {
        painter.drawText(QRect(area.left(), y, area.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromStdString(text));
        y += line;
    }
    // Half a line separates the header from the chart: two lines of 200 pixels return 500.
    return y - area.top() + line / 2;
}
}

int PrintCtrl(int panel, int control, const std::string &outputPdf, const std::vector<std::string> &header)
{
    StripChart *chart = chartOf(panel, control);
    if (!chart)
        return kUiNoSuchControl;
    QPrinter printer(QPrinter::HighResolution);
    if (outputPdf.empty()) {
        const QPrinterInfo target = QPrinterInfo::defaultPrinter();
        if (target.isNull())
            return -1;
        printer.setPrinterName(target.printerName());
    } else {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(outputPdf));
    }
    printer.setPageOrientation(GetPrintAttribute(ATTR_ORIENTATION) == VAL_LANDSCAPE ? QPageLayout::Landscape
                                                                                    : QPageLayout::Portrait);
    // Full page puts the origin at the paper's corner instead of the printable margin, so the
    // offset counts from the paper edges.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer))
        return -1;
    const QRect page = printer.pageLayout().fullRectPixels(printer.resolution());
    const int offset = toDevice(GetPrintAttribute(ATTR_PAGE_OFFSET), printer);
    const int width = GetPrintAttribute(ATTR_PRINT_AREA_WIDTH);
    const int height = GetPrintAttribute(ATTR_PRINT_AREA_HEIGHT);
    // A width or height of 0 takes what the offset leaves: on a page 9900 pixels wide, an offset
    // of 600 gives 9300. The intersection below cuts off what reaches beyond the paper.
    QRect area(offset, offset, width ? toDevice(width, printer) : page.width() - offset,
               height ? toDevice(height, printer) : page.height() - offset);
    area = area.intersected(page);
    // Drawn at a screen-like size (fonts in screen points) and scaled to the area.
    const int drawnWidth = 1200;
    // setTop keeps the bottom edge, so the header takes its height from the chart.
    area.setTop(area.top() + drawHeader(painter, area, header));
    // Keeps the area's proportions so that the picture is not distorted: 9000 by 6000 gives 1200
    // by 800, rendered at scale 2.0 as 2400 by 1600 pixels.
    const int drawnHeight = drawnWidth * area.height() / std::max(area.width(), 1);
    painter.drawPixmap(area, chart->printImage(drawnWidth, drawnHeight, 2.0));
    return painter.end() ? 0 : -1;
}
