#pragma once

#include "screens/CurveLegend.h"

#include <QTest>
#include <gtest/gtest.h>

// Clicks the middle of a curve's legend entry after scrolling it into view,
// as the user would; fails if the entry is missing or cannot be brought into view.
inline void clickLegend(CurveLegend &legend, const QString &name)
{
    QListWidgetItem *entry = legend.entry(name);
    ASSERT_NE(entry, nullptr) << name.toStdString();
    legend.scrollToItem(entry);
    const QRect rect = legend.visualItemRect(entry);
    ASSERT_TRUE(legend.viewport()->rect().contains(rect)) << name.toStdString();
    QTest::mouseClick(legend.viewport(), Qt::LeftButton, {}, rect.center());
}
