/*
 * Renders the designer into an image and checks single pixels: the frame, the grid, the curve, the
 * point circles and the labels. The widget need not be on screen for this. Positions are asked of
 * the designer after rendering, when its geometry matches the image size. Exact colours are
 * expected only where a stroke covers a pixel fully or text is compared with the same text, since
 * smoothed edges blend colours.
 */
#include "DesignerTestSupport.h"
#include "screens/TargetDesigner.h"
#include "settings/Options.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace designer_test;

namespace {

// The image starts out transparent, so a pixel the widget did not paint cannot pass for its window
// background.
QImage render(TargetDesigner &designer, QSize size)
{
    designer.resize(size);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    designer.render(&image);
    return image;
}

QColor at(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y);
}

// Looks for an exact match, so a blended edge pixel does not count, but a single fully covered one
// is enough.
bool hasColour(const QImage &image, const QColor &colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour)
                return true;
    return false;
}

// The circle's stroke, 2 pixels wide at radius 5, fully covers the pixel
// 4 to 5 pixels from the centre in each direction; lines cross some of them.
bool circleAt(const QImage &image, int x, int y)
{
    // The offsets differ because a pixel extends right and down from its coordinate: y - 5 covers
    // the distance from 5 to 4 above the centre, y + 4 the distance from 4 to 5 below it. One hit
    // is enough, as grid or curve may hide the others, and probes outside the image are skipped.
    const QPoint probes[] = {{x, y - 5}, {x, y + 4}, {x - 5, y}, {x + 4, y}};
    for (const QPoint &p : probes)
        if (image.valid(p) && image.pixelColor(p) == TargetDesigner::pointColour)
            return true;
    return false;
}

} // namespace

TEST(TargetDesignerPaint, FlatPresetAt800By600)
{
    Options options;
    TargetDesigner designer(options);
    designer.drawTarget(makeSet(flatPoints));
    const QImage image = render(designer, {800, 600});
    const int ys = designer.getGraphYStart();
    const int ye = designer.getGraphYEnd();
    ASSERT_EQ(ye - ys, 525);

    // Frame along the edges, major and minor grid lines.
    for (const QPoint p : {QPoint(0, 0), QPoint(799, 0), QPoint(799, 599), QPoint(0, 599), QPoint(400, 599)})
        EXPECT_EQ(at(image, p.x(), p.y()), TargetDesigner::gridColour) << p.x() << "," << p.y();
    // An offset of 100 pixels lies between the horizontal lines at 87 and 105, so only a vertical
    // line can colour these pixels.
    EXPECT_EQ(at(image, 476, ys + 100), TargetDesigner::gridColour);      // 1 kHz column
    EXPECT_EQ(at(image, 300, ys + 70), TargetDesigner::gridColour);       // -4 dB line
    EXPECT_EQ(at(image, 300, ys + 17), TargetDesigner::minorGridColour);  // -1 dB line
    EXPECT_EQ(at(image, 239, ys + 100), TargetDesigner::minorGridColour); // 200 Hz line
    // x 300 lies between the lines at 286 and 334, so this pixel has to show plain background.
    EXPECT_EQ(at(image, 300, ys + 100), designer.palette().color(QPalette::Window));

    // The seven points where the geometry puts them, the last two on the columns beyond 20 kHz.
    const QPoint points[] = {{50, ye}, {64, ys + 175}, {78, ys}, {674, ys}, {689, ys}, {724, ys + 53}, {750, ye}};
    // pointPosition counts points from 1, while the array here starts at 0.
    for (int n = 1; n <= 7; ++n) {
        const QPoint p = points[n - 1];
        EXPECT_EQ(designer.pointPosition(n), p) << "point " << n;
        EXPECT_TRUE(circleAt(image, p.x(), p.y())) << "point " << n;
    }

    // The curve: 2 pixels wide along 0 dB, and down the last stretch.
    EXPECT_EQ(at(image, 376, ys - 1), TargetDesigner::curveColour);
    EXPECT_EQ(at(image, 376, ys), TargetDesigner::curveColour);
    EXPECT_NE(at(image, 376, ys + 1), TargetDesigner::curveColour);
    EXPECT_NE(at(image, 376, ys - 2), TargetDesigner::curveColour);
    // The middle of the stretch from (724, ys + 53) to (750, ys + 525). The line is slanted and
    // its pixels may be blended, so the colour is checked by bounds instead of an exact match.
    const QColor steep = at(image, 737, ys + 289);
    EXPECT_GT(steep.red(), 200);
    EXPECT_LT(steep.blue(), 60);
}

// Each label is compared with the same text drawn alone in the same place.
TEST(TargetDesignerPaint, LabelsReadAndSitWhereTheyShould)
{
    Options options;
    TargetDesigner designer(options);
    const QImage image = render(designer, {800, 600});
    const QFont font = designer.graphFont();
    const QFontMetrics metrics(font);
    const int fh = metrics.lineSpacing();
    const int ys = designer.getGraphYStart();

    struct Label {
        QString text;
        int x, baseline;
        QColor colour;
    };
    std::vector<Label> labels;
    const auto &amplitude = designer.getAmplitudeLabels();
    EXPECT_EQ(amplitude.front(), "0 dB");
    EXPECT_EQ(amplitude.back(), "-30 dB");
    // Labels are right-aligned to x 40, ten pixels left of the grid, so the start of each depends
    // on the width of its text.
    for (int i = 0; i < 16; ++i) {
        const QString text = QString::number(-2 * i) + " dB";
        EXPECT_EQ(amplitude[static_cast<size_t>(i)], text);
        labels.push_back(
            {text, 40 - metrics.horizontalAdvance(text), 30 + int(1.25 * fh) + i * 35, TargetDesigner::gridColour});
    }
    // Frequency labels are centred on their lines. The two columns after 20 kHz stand for the end
    // points, not for a fixed frequency, and no label is looked for there.
    const std::pair<const char *, int> major[] = {{"0Hz", 50},   {"100Hz", 192}, {"400Hz", 334},
                                                  {"1kHz", 476}, {"6kHz", 582},  {"20kHz", 689}};
    for (const auto &[text, x] : major)
        labels.push_back({text, x - metrics.horizontalAdvance(text) / 2, ys - fh, TargetDesigner::gridColour});
    // Minor lines sit at whole-pixel steps: a fifth of 142 is 28, giving 78, 106, 134 and 162, and
    // a third is 47, giving 239 and 286.
    const std::pair<const char *, int> minor[] = {{"20Hz", 78},   {"40Hz", 106},  {"60Hz", 134},  {"80Hz", 162},
                                                  {"200Hz", 239}, {"300Hz", 286}, {"600Hz", 381}, {"800Hz", 428}};
    for (const auto &[text, x] : minor)
        labels.push_back({text, x - metrics.horizontalAdvance(text) / 2, ys - fh, TargetDesigner::minorGridColour});

    for (const Label &label : labels) {
        // A fresh image for each label, so that a neighbouring text or line running into the box
        // shows up as a difference.
        QImage expected(image.size(), image.format());
        expected.fill(designer.palette().color(QPalette::Window));
        {
            // The painter lives in its own block so that it has finished before the pixels are
            // read.
            QPainter p(&expected);
            p.setFont(font);
            p.setPen(label.colour);
            p.drawText(label.x, label.baseline, label.text);
        }
        const QRect box(label.x, label.baseline - metrics.ascent(), metrics.horizontalAdvance(label.text),
                        metrics.ascent() + metrics.descent());
        // Counts text pixels, because two empty boxes would match as well.
        int inked = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                // Stops at the first differing pixel; a shifted label would otherwise report
                // hundreds of failures.
                ASSERT_EQ(image.pixelColor(x, y), expected.pixelColor(x, y)) << label.text.toStdString();
                inked += expected.pixelColor(x, y) != designer.palette().color(QPalette::Window);
            }
        EXPECT_GT(inked, 5) << label.text.toStdString();
    }
}

// Four points are the least the full curve needs; fewer, none, odd values
// and sizes too small for a grid must still paint.
TEST(TargetDesignerPaint, AnyNumberOfPointsPaints)
{
    for (size_t n = 0; n <= flatPoints.size(); ++n) {
        Options options;
        TargetDesigner designer(options);
        designer.drawTarget(makeSet(PointList(flatPoints.begin(), flatPoints.begin() + static_cast<long>(n))));
        const QImage image = render(designer, {800, 600});
        EXPECT_EQ(hasColour(image, TargetDesigner::pointColour), n > 0) << n << " points";
        // A line needs two points, so a single point shows its circle and no curve.
        EXPECT_EQ(hasColour(image, TargetDesigner::curveColour), n > 1) << n << " points";
        for (int k = 1; k <= static_cast<int>(n); ++k) {
            const QPoint p = designer.pointPosition(k);
            EXPECT_TRUE(circleAt(image, p.x(), p.y())) << "point " << k << " of " << n;
        }
        // The last two points go to the last two columns by their rank, not their frequency: with
        // three points, 20 Hz is drawn at x 750.
        if (n >= 1) {
            EXPECT_EQ(designer.pointPosition(static_cast<int>(n)).x(), 750) << n << " points";
        }
        if (n >= 2) {
            EXPECT_EQ(designer.pointPosition(static_cast<int>(n) - 1).x(), 724) << n << " points";
        }
    }

    // Values with no place on the axes, drawn at sizes down to one pixel. At 90 by 30 both the
    // column width and the amplitude step come out as zero. What counts is that rendering returns,
    // as there is no sensible picture to compare.
    const PointList odd{{NAN, NAN}, {-5, 1e300}, {1e12, -1e300}, {INFINITY, -INFINITY}, {150, -40}};
    for (const QSize size : {QSize(800, 600), QSize(1, 1), QSize(60, 40), QSize(90, 30), QSize(101, 29)}) {
        Options options;
        TargetDesigner designer(options);
        designer.drawTarget(makeSet(odd));
        const QImage image = render(designer, size);
        EXPECT_EQ(image.size(), size);
    }
}
