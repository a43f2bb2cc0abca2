/*
 * Helpers shared by the designer tests: they turn a curve into plain number pairs and back, so
 * that whole curves can be compared by value, and bring a widget on screen before it is clicked.
 */
#pragma once

#include "target/FrequencyAmplitudePoints.h"

#include <QTest>
#include <QWidget>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace designer_test {

using PointList = std::vector<std::pair<double, double>>;

// The Flat preset in ascending frequency. Tests address its points by index, for example 3 for
// 18000 Hz and 5 and 6 for the two end points, so the order matters.
inline const PointList flatPoints{{0, -30}, {10, -10}, {20, 0}, {18000, 0}, {20000, 0}, {21000, -3}, {22050, -30}};

inline PointList pointsOf(const FrequencyAmplitudePoints &set)
{
    PointList list;
    for (const auto &p : set.getPoints())
        list.emplace_back(p->getFrequency(), p->getAmplitude());
    return list;
}

inline std::shared_ptr<FrequencyAmplitudePoints> makeSet(const PointList &points)
{
    auto set = std::make_shared<FrequencyAmplitudePoints>();
    for (const auto &[f, a] : points)
        set->addFrequencyAmplitudePoint(f, a);
    return set;
}

// Mouse clicks need a window that has been exposed at least once.
inline bool showExposed(QWidget &widget)
{
    widget.show();
    return QTest::qWaitForWindowExposed(&widget);
}

} // namespace designer_test
