#include "TargetDesigner.h"

#include "settings/Options.h"
#include "tools/NumberText.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace {

// Half-up rounding to a whole number; every pixel and hertz value on the
// graph is rounded this way.
double roundHalfUp(double value)
{
    return std::floor(value + 0.5);
}

// A rounded value as a pixel coordinate. Stored curves can hold any amplitude,
// so the value is clamped instead of overflowing.
int toPixel(double value)
{
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(value, -1.0e6, 1.0e6));
}

// a / b, or 0 when a degenerate size collapses a segment to nothing.
double ratio(int a, int b)
{
    return b == 0 ? 0.0 : static_cast<double>(a) / b;
}

QPen strokePen(const QColor &colour)
{
    QPen pen(colour, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

} // namespace

TargetDesigner::TargetDesigner(Options &options, QWidget *parent) : QWidget(parent), metrics(QFont()), options(options)
{
    initialize();
    initializeAmplitudeLabels();
}

void TargetDesigner::initialize()
{
    resize(800, 600);
    setLayout(new QGridLayout(this));
    setAutoFillBackground(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The readout follows the pointer without a button held.
    setMouseTracking(true);
}

void TargetDesigner::initializeAmplitudeLabels()
{
    for (int i = 0; i < 16; ++i)
        amplitudeLabels[static_cast<size_t>(i)] = QString::number(-2 * i) + QStringLiteral(" dB");
}

void TargetDesigner::drawTarget(std::shared_ptr<FrequencyAmplitudePoints> points)
{
    fap = std::move(points);
    options.setPoints(fap);
    update();
}

QFont TargetDesigner::graphFont() const
{
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    // 7 points tall on this screen.
    font.setPixelSize(std::max(1, toPixel(roundHalfUp(logicalDpiY() * 7 / 72.0))));
    return font;
}

void TargetDesigner::computeGeometry()
{
    graphXEnd = width() - rightPadding;
    metrics = QFontMetrics(graphFont(), this);
    computeAmplitudeAxis();
    computeMajorXAxisFrequencyPoints();
    geometryKnown = true;
}

void TargetDesigner::computeAmplitudeAxis()
{
    const int fh = metrics.lineSpacing();
    amplitudeStep = (height() - topPadding - spaceForFrequencyLabels) / 16;
    graphYStart = topPadding + fh + spaceForFrequencyLabels;
    graphYEnd = graphYStart + 15 * amplitudeStep;
}

void TargetDesigner::computeMajorXAxisFrequencyPoints()
{
    graphXAvailableSpace = width() - spaceForAmplitudeLabels - rightPadding;
    const double a = graphXAvailableSpace;
    khzPoint_0 = graphXStart;
    khzPoint_100 = static_cast<int>(graphXStart + a * 0.2);
    khzPoint_400 = static_cast<int>(graphXStart + a * 0.4);
    khzPoint_1000 = static_cast<int>(graphXStart + a * 0.6);
    khzPoint_6000 = static_cast<int>(graphXStart + a * 0.75);
    khzPoint_20000 = static_cast<int>(graphXStart + a * 0.9);
    khzPoint_semifinal = static_cast<int>(graphXStart + a * 0.95);
    khzPoint_final = width() - rightPadding;
}

std::array<int, 8> TargetDesigner::getMajorXAxisFrequencyPoints() const
{
    return {khzPoint_0,    khzPoint_100,   khzPoint_400,       khzPoint_1000,
            khzPoint_6000, khzPoint_20000, khzPoint_semifinal, khzPoint_final};
}

int TargetDesigner::translateFrequencyToXAxisPoint(double frequency) const
{
    struct Segment {
        double low, high, f0, f1;
        int x0, x1;
    };
    // The lower bounds of 101, 1001, 6001 and 20001 leave gaps that no
    // whole-hertz frequency falls into; the first matching row wins at 400.
    const Segment segments[] = {
        {0, 100, 0, 100, khzPoint_0, khzPoint_100},
        {101, 400, 100, 400, khzPoint_100, khzPoint_400},
        {400, 1000, 400, 1000, khzPoint_400, khzPoint_1000},
        {1001, 6000, 1000, 6000, khzPoint_1000, khzPoint_6000},
        {6001, 20000, 6000, 20000, khzPoint_6000, khzPoint_20000},
        {20001, 21000, 20000, 21000, khzPoint_20000, khzPoint_semifinal},
    };
    for (size_t i = 0; i < std::size(segments); ++i) {
        const Segment &s = segments[i];
        if (!(frequency >= s.low && frequency <= s.high))
            continue;
        // Whole percent of the segment, so positions are quantised.
        const double percent = i == 0 ? roundHalfUp(frequency) : roundHalfUp((frequency - s.f0) / (s.f1 - s.f0) * 100);
        return s.x0 + toPixel(roundHalfUp((s.x1 - s.x0) * (percent * 0.01)));
    }
    return -1;
}

double TargetDesigner::translateXAxisPointToFrequency(int x) const
{
    if (khzPoint_0 <= x && x <= khzPoint_100)
        return roundHalfUp(ratio(x - khzPoint_0, khzPoint_100 - khzPoint_0) * 100);
    if (khzPoint_100 < x && x <= khzPoint_400)
        return roundHalfUp(ratio(x - khzPoint_100, khzPoint_400 - khzPoint_100) * 300 + 100);
    if (khzPoint_400 < x && x <= khzPoint_1000)
        return roundHalfUp(ratio(x - khzPoint_400, khzPoint_1000 - khzPoint_400) * 600 + 400);
    if (khzPoint_1000 < x && x <= khzPoint_6000)
        return roundHalfUp(ratio(x - khzPoint_1000, khzPoint_6000 - khzPoint_1000) * 5000 + 1000);
    if (khzPoint_6000 < x && x <= khzPoint_20000)
        return roundHalfUp(ratio(x - khzPoint_6000, khzPoint_20000 - khzPoint_6000) * 14000 + 6000);
    // The two columns beyond 20 kHz stand for the rate-dependent last two
    // frequencies, which the points file fills in for each rate.
    if (khzPoint_20000 < x && x <= khzPoint_semifinal)
        return FrequencyAmplitudePoints::semiFinalColumn;
    if (khzPoint_semifinal < x && x <= khzPoint_final)
        return FrequencyAmplitudePoints::finalColumn;
    return -1;
}

int TargetDesigner::translateAmplitudeToYAxisPoint(double amplitude) const
{
    // Positive levels land where their negatives would.
    return graphYStart + toPixel(roundHalfUp((graphYEnd - graphYStart) * (std::abs(amplitude / 30 * 100) * 0.01)));
}

double TargetDesigner::translateYAxisPointToAmplitude(int y) const
{
    // Half-dB steps: round the doubled value, then halve it.
    return roundHalfUp(ratio(y - graphYStart, graphYEnd - graphYStart) * 30 * -1 / 0.5) * 0.5;
}

QPoint TargetDesigner::pointPosition(int n) const
{
    const int count = fap ? fap->getNumberOfFrequencyDataPoints() : 0;
    const FrequencyAmplitudePointRef point = n >= 1 && n <= count ? fap->getFrequencyAmplitudePoint(n) : nullptr;
    if (!point)
        return {-1, -1};
    const int y = translateAmplitudeToYAxisPoint(point->getAmplitude());
    if (n == count)
        return {khzPoint_final, y};
    if (n == count - 1)
        return {khzPoint_semifinal, y};
    return {translateFrequencyToXAxisPoint(point->getFrequency()), y};
}

void TargetDesigner::paintEvent(QPaintEvent *)
{
    // The background comes from the widget's own fill.
    QPainter g(this);
    computeGeometry();
    g.setFont(graphFont());
    g.setRenderHint(QPainter::TextAntialiasing, true);
    drawFrameBorder(g);
    drawAmplitudeLabels(g);
    drawAmplitudeLines(g);
    drawFrequencyLines(g);
    drawMajorFrequencyLabels(g);
    if (fap)
        drawFrequencyAmplitudePoints(g);
}

void TargetDesigner::drawFrameBorder(QPainter &g)
{
    g.setPen(QPen(gridColour, 1));
    const int right = width() - 1;
    const int bottom = height() - 1;
    g.drawLine(0, 0, right, 0);
    g.drawLine(right, 0, right, bottom);
    g.drawLine(right, bottom, 0, bottom);
    g.drawLine(0, bottom, 0, 0);
}

void TargetDesigner::drawAmplitudeLabels(QPainter &g)
{
    g.setPen(QPen(gridColour, 1));
    // Each label sits a quarter of a text line below its grid line.
    const int firstBaseline = topPadding + spaceForFrequencyLabels + static_cast<int>(1.25 * metrics.lineSpacing());
    for (int i = 0; i < 16; ++i) {
        const QString &label = amplitudeLabels[static_cast<size_t>(i)];
        g.drawText(spaceForAmplitudeLabels - metrics.horizontalAdvance(label), firstBaseline + i * amplitudeStep,
                   label);
    }
}

void TargetDesigner::drawAmplitudeLines(QPainter &g)
{
    computeAmplitudeAxis();
    g.setPen(QPen(gridColour, 1));
    for (int i = 0; i < 16; ++i)
        g.drawLine(graphXStart, graphYStart + i * amplitudeStep, graphXEnd, graphYStart + i * amplitudeStep);
    // The odd dB values, halfway between.
    g.setPen(QPen(minorGridColour, 1));
    const int half = static_cast<int>(amplitudeStep * 0.5);
    for (int i = 0; i < 15; ++i)
        g.drawLine(graphXStart, graphYStart + half + i * amplitudeStep, graphXEnd,
                   graphYStart + half + i * amplitudeStep);
}

void TargetDesigner::drawCentredLabel(QPainter &g, const QString &text, int x)
{
    g.drawText(x - metrics.horizontalAdvance(text) / 2, graphYStart - metrics.lineSpacing(), text);
}

void TargetDesigner::drawFrequencyLines(QPainter &g)
{
    g.setPen(QPen(gridColour, 1));
    for (const int x : getMajorXAxisFrequencyPoints())
        g.drawLine(x, graphYStart, x, graphYEnd);

    g.setPen(QPen(minorGridColour, 1));
    auto minorLines = [&](int start, int spacing, int count, std::initializer_list<const char *> labels) {
        auto label = labels.begin();
        for (int k = 1; k <= count; ++k) {
            const int x = start + k * spacing;
            g.drawLine(x, graphYStart, x, graphYEnd);
            if (label != labels.end())
                drawCentredLabel(g, QString::fromLatin1(*label++), x);
        }
    };
    minorLines(khzPoint_0, (khzPoint_100 - khzPoint_0) / 5, 4, {"20Hz", "40Hz", "60Hz", "80Hz"});
    minorLines(khzPoint_100, toPixel(roundHalfUp((khzPoint_400 - khzPoint_100) / 3.0)), 2, {"200Hz", "300Hz"});
    minorLines(khzPoint_400, toPixel(roundHalfUp((khzPoint_1000 - khzPoint_400) / 3.0)), 2, {"600Hz", "800Hz"});
    minorLines(khzPoint_1000, toPixel(roundHalfUp((khzPoint_6000 - khzPoint_1000) / 5.0)), 4, {});
    minorLines(khzPoint_6000, toPixel(roundHalfUp((khzPoint_20000 - khzPoint_6000) / 7.0)), 6, {});
}

void TargetDesigner::drawMajorFrequencyLabels(QPainter &g)
{
    g.setPen(QPen(gridColour, 1));
    drawCentredLabel(g, QStringLiteral("0Hz"), khzPoint_0);
    drawCentredLabel(g, QStringLiteral("100Hz"), khzPoint_100);
    drawCentredLabel(g, QStringLiteral("400Hz"), khzPoint_400);
    drawCentredLabel(g, QStringLiteral("1kHz"), khzPoint_1000);
    drawCentredLabel(g, QStringLiteral("6kHz"), khzPoint_6000);
    drawCentredLabel(g, QStringLiteral("20kHz"), khzPoint_20000);
}

void TargetDesigner::drawFrequencyAmplitudePoints(QPainter &g)
{
    g.setRenderHint(QPainter::Antialiasing, true);
    const int n = fap->getNumberOfFrequencyDataPoints();
    auto line = [&](int from, int to) {
        g.setPen(strokePen(curveColour));
        g.drawLine(pointPosition(from), pointPosition(to));
    };
    auto circle = [&](int k) {
        const QPoint p = pointPosition(k);
        drawPoint(g, p.x(), p.y());
    };
    // Each line is drawn over the circle it starts from. The last stretch is
    // drawn separately so that it also works for curves of fewer than four
    // points, down to none at all.
    for (int k = 1; k <= n - 3; ++k) {
        circle(k);
        line(k, k + 1);
    }
    if (n >= 3)
        circle(n - 2);
    if (n >= 2)
        circle(n - 1);
    if (n >= 3)
        line(n - 2, n - 1);
    if (n >= 2)
        line(n - 1, n);
    if (n >= 1)
        circle(n);
    g.setRenderHint(QPainter::Antialiasing, false);
}

void TargetDesigner::drawPoint(QPainter &g, int x, int y)
{
    g.setPen(strokePen(pointColour));
    g.setBrush(Qt::NoBrush);
    g.drawEllipse(QRectF(x - 5.0, y - 5.0, 10.0, 10.0));
}

void TargetDesigner::mousePressEvent(QMouseEvent *event)
{
    pressed = true;
    pressPosition = event->position().toPoint();
    event->accept();
}

void TargetDesigner::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = pressed && event->position().toPoint() == pressPosition;
    pressed = false;
    event->accept();
    if (click)
        handleClick(pressPosition);
}

QString TargetDesigner::readoutAt(QPoint position)
{
    if (!geometryKnown)
        computeGeometry();
    const int x = position.x();
    const int y = position.y();
    if (x < graphXStart || x > graphXEnd || y < graphYStart || y > graphYEnd)
        return QString();
    const double frequency = translateXAxisPointToFrequency(x);
    if (frequency <= -1)
        return QString();
    const QString level = NumberText::ofDouble(translateYAxisPointToAmplitude(y)) + QStringLiteral(" dB");
    // The end columns hold no fixed frequency: each run writes them for its rate.
    if (frequency == FrequencyAmplitudePoints::semiFinalColumn)
        return QStringLiteral("second-to-last point, ") + level;
    if (frequency == FrequencyAmplitudePoints::finalColumn)
        return QStringLiteral("last point (half the sampling rate), ") + level;
    return NumberText::ofInteger(static_cast<long long>(frequency)) + QStringLiteral(" Hz, ") + level;
}

void TargetDesigner::showReadout(const QString &text)
{
    if (text == readout)
        return;
    readout = text;
    emit pointerReadoutChanged(readout);
}

void TargetDesigner::mouseMoveEvent(QMouseEvent *event)
{
    showReadout(readoutAt(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void TargetDesigner::leaveEvent(QEvent *event)
{
    showReadout(QString());
    QWidget::leaveEvent(event);
}

void TargetDesigner::handleClick(QPoint position)
{
    if (!geometryKnown)
        computeGeometry();
    const int x = position.x();
    const int y = position.y();
    if (x < graphXStart || x > graphXEnd || y < graphYStart || y > graphYEnd)
        return;
    const double amplitude = translateYAxisPointToAmplitude(y);
    const double frequency = translateXAxisPointToFrequency(x);
    if (frequency <= -1 || !fap)
        return;

    // The end columns move the last two points: the point there is replaced
    // by one at the clicked level (or one is added if none is there). Below
    // 20 kHz a click adds a point, or deletes the one it hits, as long as
    // that is not one of the two end points and enough points remain.
    const bool endColumn =
        frequency == FrequencyAmplitudePoints::semiFinalColumn || frequency == FrequencyAmplitudePoints::finalColumn;
    bool edited = false;
    options.setPoints(fap);
    options.editPoints([&](FrequencyAmplitudePoints &points) {
        const int similar = points.findSimilarPoint(frequency, amplitude);
        const int count = points.getNumberOfFrequencyDataPoints();
        if (endColumn) {
            // An end point clicked at its own level stays as it was.
            edited = similar < 0 || points.getPoints()[static_cast<size_t>(similar)]->getAmplitude() != amplitude;
            if (similar >= 0)
                points.removePoint(similar);
            points.addFrequencyAmplitudePoint(frequency, amplitude);
        } else if (similar < 0) {
            points.addFrequencyAmplitudePoint(frequency, amplitude);
            edited = true;
        } else if (similar < count - 2 && count > minimumPointsKept) {
            points.removePoint(similar);
            edited = true;
        }
    });
    update();
    if (edited)
        emit curveEdited();
}
