/*
 * Sends real mouse clicks to the graph and compares the whole resulting curve with an expected
 * one. A click below 20 kHz adds a point or deletes one close by, while a click beyond it moves
 * one of the two end points. Editor ties together the settings and a designer that works on them,
 * and the helper functions derive the expected curve from the starting one. Most checks read the
 * curve through the settings, because an edit has to arrive there and not just on the screen.
 */
#include "DesignerTestSupport.h"
#include "screens/TargetDesigner.h"
#include "settings/Options.h"

#include <QTest>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace designer_test;

namespace {

// An 800 by 600 editor, on screen, showing `points` as the settings' curve.
struct Editor {
    // The widget is sized and given its curve before it is shown. The result of showing it is kept
    // in a member because a constructor cannot use ASSERT_TRUE, so each test checks it before
    // clicking.
    explicit Editor(const PointList &points = flatPoints)
    {
        designer.resize(800, 600);
        designer.drawTarget(makeSet(points));
        exposed = showExposed(designer);
    }
    int ys() const { return designer.getGraphYStart(); }
    // The vertical position counts from the 0 dB line, since where that line lies depends on the
    // font height.
    void click(int x, int dy) { QTest::mouseClick(&designer, Qt::LeftButton, {}, QPoint(x, ys() + dy)); }
    // The curve the settings hold, as a filter run would copy it.
    PointList stored() const
    {
        const auto copy = options.copyPoints();
        return copy ? pointsOf(*copy) : PointList{};
    }
    // Must stay declared before the designer, which is constructed with a reference to it. Members
    // are initialised in the order of their declaration.
    Options options;
    TargetDesigner designer{options};
    bool exposed = false;
};

// Expected curve after adding a point. Frequencies are ordered by their whole hertz, and the
// stable sort leaves an added point behind those already there with the same whole frequency.
PointList with(PointList points, std::pair<double, double> added)
{
    points.push_back(added);
    std::stable_sort(points.begin(), points.end(),
                     [](auto a, auto b) { return std::trunc(a.first) < std::trunc(b.first); });
    return points;
}

PointList without(PointList points, size_t index)
{
    points.erase(points.begin() + static_cast<long>(index));
    return points;
}

// Expected curve after moving an end point: the count and the other points stay the same.
PointList replaced(PointList points, size_t index, std::pair<double, double> point)
{
    points[index] = point;
    return points;
}

} // namespace

// At 800 by 600 the grid runs from x 50 to 750 and from the 0 dB line (ys)
// down 525 pixels to -30 dB, 35 pixels per 2 dB.
TEST(TargetDesignerClick, OneClickOnTheFlatCurve)
{
    // Worked example for x 675: it lies 93 of the 107 pixels from the 6 kHz column at 582 to the
    // 20 kHz column at 689, so the frequency is 6000 + 14000 * 93 / 107, rounded to 18168. That is
    // close enough to 18000 to delete that point at 0 dB, but 35 pixels lower the level is -2 dB
    // and a new point is added.
    const struct {
        const char *what;
        int x, dy;
        PointList expected;
    } cases[] = {
        {"empty area adds a whole-hertz, half-dB point", 476, 175, with(flatPoints, {1000, -10})},
        {"within the tolerance at the same level deletes", 675, 0, without(flatPoints, 3)},
        {"within the tolerance at another level adds", 675, 35, with(flatPoints, {18168, -2})},
        {"the left and bottom edges are inside", 50, 525, without(flatPoints, 0)},
        {"just right of 20 kHz moves the second-to-last point", 690, 210, replaced(flatPoints, 5, {21000, -12})},
        {"the semi-final column moves the second-to-last point", 724, 210, replaced(flatPoints, 5, {21000, -12})},
        {"right of the semi-final column moves the last point", 725, 350, replaced(flatPoints, 6, {22050, -20})},
        {"the right and top edges are inside", 750, 0, replaced(flatPoints, 6, {22050, 0})},
        {"left of the graph is ignored", 49, 100, flatPoints},
        {"right of the graph is ignored", 751, 100, flatPoints},
        {"above the 0 dB line is ignored", 300, -1, flatPoints},
        {"below the -30 dB line is ignored", 300, 526, flatPoints},
    };
    for (const auto &c : cases) {
        // A new editor for each case, so that no case starts from a curve edited by the one
        // before.
        Editor e;
        ASSERT_TRUE(e.exposed);
        const auto shown = e.designer.getFap();
        e.click(c.x, c.dy);
        EXPECT_EQ(pointsOf(*e.designer.getFap()), c.expected) << c.what;
        // The edit is made in the very set the settings hold.
        EXPECT_EQ(e.designer.getFap(), shown) << c.what;
        EXPECT_EQ(e.options.getPoints(), shown) << c.what;
        EXPECT_EQ(e.stored(), c.expected) << c.what;
    }
}

TEST(TargetDesignerClick, SecondClickOnTheSameSpotRemovesTheAddedPoint)
{
    Editor e;
    ASSERT_TRUE(e.exposed);
    // x 600 is 18 of 107 pixels past the 6 kHz column, which gives 8355 Hz, and 350 pixels are ten
    // steps of 2 dB, which gives -20 dB.
    e.click(600, 350);
    EXPECT_EQ(e.stored(), with(flatPoints, {8355, -20}));
    e.click(600, 350);
    EXPECT_EQ(e.stored(), flatPoints);

    // A double click is two clicks.
    QTest::mouseDClick(&e.designer, Qt::LeftButton, {}, QPoint(263, e.ys() + 17));
    EXPECT_EQ(e.stored(), flatPoints);
}

TEST(TargetDesignerClick, EndColumnsKeepTheCountOverRepeatedClicks)
{
    Editor e;
    ASSERT_TRUE(e.exposed);
    for (const int dy : {0, 210, 525, 35}) {
        e.click(700, dy);
        e.click(740, dy);
    }
    // Each click overwrites the level of its end point, so only the last offset, 35 pixels or -2
    // dB, remains.
    EXPECT_EQ(e.stored(), replaced(replaced(flatPoints, 5, {21000, -2}), 6, {22050, -2}));
}

TEST(TargetDesignerClick, PressAndReleaseAtDifferentSpotsIsNoClick)
{
    Editor e;
    ASSERT_TRUE(e.exposed);
    QTest::mousePress(&e.designer, Qt::LeftButton, {}, QPoint(476, e.ys() + 175));
    QTest::mouseRelease(&e.designer, Qt::LeftButton, {}, QPoint(480, e.ys() + 175));
    EXPECT_EQ(e.stored(), flatPoints);
}

// A click never deletes one of the two end points, nor a point when only
// three are left: the points file needs its first line and its two end lines.
TEST(TargetDesignerClick, SmallCurvesKeepTheirAnchors)
{
    const PointList three{{20, 0}, {21000, -3}, {22050, -30}};
    const PointList four{{10, -10}, {20, 0}, {21000, -3}, {22050, -30}};
    const PointList lowEnds{{10, -10}, {20, 0}, {40, 0}, {60, 0}};
    // x 78 reads as 20 Hz and x 134 as 59 Hz, near enough to the points at 20 and 60 Hz to count
    // as hits. The lowEnds curve has four points, so its last point is kept for being an end point
    // and not because of the count.
    const struct {
        const char *what;
        PointList start;
        int x, dy;
        PointList expected;
    } cases[] = {
        {"an empty curve takes a point below 20 kHz", {}, 476, 175, {{1000, -10}}},
        {"an empty curve takes one point, not two, at an end column", {}, 700, 210, {{21000, -12}}},
        {"one point moves at the final column", {{22050, -30}}, 750, 0, {{22050, 0}}},
        {"two end points move", {{21000, -3}, {22050, -30}}, 700, 35, {{21000, -2}, {22050, -30}}},
        {"a hit on three points deletes nothing", three, 78, 0, three},
        {"a hit on four points leaves three", four, 78, 0, without(four, 1)},
        {"a hit on a last point below 20 kHz deletes nothing", lowEnds, 134, 0, lowEnds},
        {"a hit on an earlier point of the same curve deletes it", lowEnds, 78, 0, without(lowEnds, 1)},
    };
    for (const auto &c : cases) {
        Editor e(c.start);
        ASSERT_TRUE(e.exposed);
        e.click(c.x, c.dy);
        EXPECT_EQ(e.stored(), c.expected) << c.what;
    }
}

TEST(TargetDesignerClick, WithoutACurveClicksChangeNothing)
{
    Options options;
    TargetDesigner designer(options);
    designer.resize(800, 600);
    // Before it was ever painted, too.
    QTest::mouseClick(&designer, Qt::LeftButton, {}, QPoint(400, 300));
    ASSERT_TRUE(showExposed(designer));
    QTest::mouseClick(&designer, Qt::LeftButton, {}, QPoint(400, 300));
    EXPECT_EQ(designer.getFap(), nullptr);
    EXPECT_EQ(options.getPoints(), nullptr);
}

TEST(TargetDesignerClick, AClickStoresTheShownCurveIntoTheSettings)
{
    Editor e;
    ASSERT_TRUE(e.exposed);
    const auto shown = e.designer.getFap();
    // Puts another curve into the settings behind the designer's back. The click edits the curve
    // on screen and stores that one again, so the single point set here disappears.
    e.options.setPoints(makeSet({{5, 5}}));
    e.click(476, 175);
    EXPECT_EQ(e.options.getPoints(), shown);
    EXPECT_EQ(e.stored(), with(flatPoints, {1000, -10}));
}
