/*
 * Checks the arithmetic between pixels and curve values without showing or painting the widget.
 * The columns follow from the width, the amplitude steps from the height, and the top of the grid
 * from the font. Both directions of the conversion are tested at segment edges, where rounding and
 * the -1 result for positions outside matter most.
 */
#include "screens/TargetDesigner.h"
#include "settings/Options.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Computes the geometry explicitly, because a widget that is never shown does not get there by
// being painted.
struct Designer {
    Designer(int width, int height)
    {
        designer.resize(width, height);
        designer.computeGeometry();
    }
    Options options;
    TargetDesigner designer{options};
};

} // namespace

TEST(TargetDesignerGeometry, MajorFrequencyColumnsFollowTheWidth)
{
    const struct {
        int width;
        std::array<int, 8> columns;
    } cases[] = {
        // 532.5 and 674.5 truncate to 582 and 724.
        {800, {50, 192, 334, 476, 582, 689, 724, 750}},
        {1000, {50, 232, 414, 596, 732, 869, 914, 950}},
        // No room at all: every column collapses onto the start, the last one lies before it.
        {90, {50, 50, 50, 50, 50, 50, 50, 40}},
    };
    for (const auto &c : cases) {
        Designer d(c.width, 600);
        EXPECT_EQ(d.designer.getMajorXAxisFrequencyPoints(), c.columns) << "width " << c.width;
        EXPECT_EQ(d.designer.getGraphXEnd(), c.width - 50);
    }
}

// The share of a segment is rounded to a whole percent first: 50.4 Hz counts as 50 percent of 142
// pixels and gives 121, 50.5 Hz as 51 percent and gives 122. A segment after the first starts one
// hertz above its column, so 100.5 Hz belongs to none and gives -1.
TEST(TargetDesignerGeometry, FrequencyToXQuantisesToWholePercentAndLeavesGaps)
{
    Designer d(800, 600);
    const struct {
        double frequency;
        int x;
    } cases[] = {
        {0, 50},       {10, 64},     {50.4, 121},  {50.5, 122}, {100, 192},  {100.5, -1},  {101, 192},   {250, 263},
        {400, 334},    {1000, 476},  {1000.5, -1}, {1001, 476}, {6000, 582}, {6000.5, -1}, {18000, 674}, {20000, 689},
        {20000.5, -1}, {20001, 689}, {21000, 724}, {21001, -1}, {22050, -1}, {-1, -1},     {NAN, -1},    {INFINITY, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(d.designer.translateFrequencyToXAxisPoint(c.frequency), c.x) << c.frequency << " Hz";
}

// One pixel past a column is already a visible jump: x 477 gives 1000 + 5000 / 106, rounded to
// 1047. Between the 20 kHz column and the next, each x gives 21000, and beyond that 22050,
// whatever the distance.
TEST(TargetDesignerGeometry, XToFrequencyAtTheSegmentEdges)
{
    Designer d(800, 600);
    const struct {
        int x;
        double frequency;
    } cases[] = {
        {49, -1},     {50, 0},      {121, 50},    {192, 100},   {193, 102},   {334, 400},
        {335, 404},   {476, 1000},  {477, 1047},  {582, 6000},  {583, 6131},  {675, 18168},
        {689, 20000}, {690, 21000}, {724, 21000}, {725, 22050}, {750, 22050}, {751, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(d.designer.translateXAxisPointToFrequency(c.x), c.frequency) << "x " << c.x;
}

TEST(TargetDesignerGeometry, FontIsArialAtSevenPointsAndSetsTheAmplitudeAxis)
{
    Designer d(800, 600);
    const QFont font = d.designer.graphFont();
    // Seven points in pixels, rounded to the nearest: at 96 dpi that is 9.33, so 9.
    EXPECT_EQ(font.pixelSize(), static_cast<int>(std::floor(d.designer.logicalDpiY() * 7 / 72.0 + 0.5)));
    EXPECT_EQ(QFontInfo(font).family(), "Liberation Sans"); // what Arial resolves to here
    EXPECT_FALSE(font.bold());
    EXPECT_FALSE(font.italic());

    const int fh = QFontMetrics(font).lineSpacing();
    EXPECT_EQ(d.designer.getFontHeight(), fh);
    EXPECT_EQ(d.designer.getAmplitudeStep(), 35); // (600 - 30) / 16
    EXPECT_EQ(d.designer.getGraphYStart(), 30 + fh);
    EXPECT_EQ(d.designer.getGraphYEnd(), 30 + fh + 15 * 35);
}

TEST(TargetDesignerGeometry, AmplitudeToYAndBack)
{
    // The two heights give steps of 35 and 36 pixels. With 35, -3 dB falls on 52.5 and rounds to
    // 53, while 36 gives exactly 54.
    for (const int height : {600, 606}) {
        Designer d(800, height);
        const int ys = d.designer.getGraphYStart();
        const int range = d.designer.getGraphYEnd() - ys; // 525, or 540 at 606
        // The sign of the level is ignored, so 2 dB lands where -2 dB does. A level below the grid
        // is carried on and not clamped: -36 dB is 18 steps, or 630 pixels at a step of 35.
        const struct {
            double amplitude;
            int dy;
        } toY[] = {
            {0, 0},
            {-30, range},
            {-2, range / 15},
            {2, range / 15},
            {-3, height == 600 ? 53 : 54},
            {-7.5, height == 600 ? 131 : 135},
            {-36, height == 600 ? 630 : 648},
        };
        for (const auto &c : toY)
            EXPECT_EQ(d.designer.translateAmplitudeToYAxisPoint(c.amplitude), ys + c.dy)
                << c.amplitude << " dB at height " << height;

        // Levels snap to half decibels. At a step of 35, 4 pixels are 0.23 dB and give 0, and 9
        // pixels are 0.51 dB and give -0.5.
        const struct {
            int dy;
            double amplitude;
        } toAmplitude[] = {
            {0, 0.0}, {range, -30.0}, {range / 15, -2.0}, {range / 4, -7.5}, {range / 30, -1.0}, {4, 0.0}, {9, -0.5},
        };
        for (const auto &c : toAmplitude) {
            const double a = d.designer.translateYAxisPointToAmplitude(ys + c.dy);
            EXPECT_EQ(a, c.amplitude) << "dy " << c.dy << " at height " << height;
            // Negative zero compares equal to zero, so the check above would not notice it and the
            // sign has to be tested separately.
            EXPECT_FALSE(a == 0 && std::signbit(a)) << "a negative zero would be written as -0.0";
        }
    }

    // With 8 pixels per 2 dB the doubled value lands on exact halves, which round up.
    Designer d(800, 158);
    const int ys = d.designer.getGraphYStart();
    ASSERT_EQ(d.designer.getGraphYEnd() - ys, 120);
    const std::pair<int, double> halves[] = {{1, 0.0}, {3, -0.5}, {5, -1.0}};
    for (const auto &[dy, amplitude] : halves)
        EXPECT_EQ(d.designer.translateYAxisPointToAmplitude(ys + dy), amplitude) << "dy " << dy;
}
