#include "screens/TargetDesignerPanel.h"
#include "DesignerTestSupport.h"
#include "ScopedWorkingDirectory.h"
#include "screens/TargetDesigner.h"
#include "screens/TargetLoader.h"
#include "settings/Options.h"
#include "target/Targets.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QKeySequence>
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace designer_test;

namespace {

PointList preset(TargetNames name)
{
    Options options;
    return pointsOf(*Targets(options).getTarget(name));
}

// The graph in the tab is narrower than 800, so clicks go by the graph's own axes.
void clickGraph(TargetDesignerPanel &panel, double frequency, double amplitude)
{
    TargetDesigner *designer = panel.getTargetDesigner();
    QTest::mouseClick(designer, Qt::LeftButton, {},
                      QPoint(designer->translateFrequencyToXAxisPoint(frequency),
                             designer->translateAmplitudeToYAxisPoint(amplitude)));
}

std::vector<TargetNames> selected(TargetLoader *loader)
{
    std::vector<TargetNames> names;
    for (const TargetNames name : TargetNameList::all)
        if (loader->getRdo(name)->isChecked())
            names.push_back(name);
    return names;
}

} // namespace

TEST(TargetDesignerPanel, FirstStartShowsFlatWithItsButtonSelected)
{
    ScopedWorkingDirectory cwd;
    Options options;
    testing::internal::CaptureStdout();
    options.initOptions(); // no settings file here
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(options.getPoints(), nullptr);

    TargetDesignerPanel panel(options);
    EXPECT_EQ(selected(panel.getTargetLoader()), std::vector{TargetNames::Flat});
    EXPECT_EQ(panel.getTargetDesigner()->getFap(), options.getPoints());
    ASSERT_NE(options.getPoints(), nullptr);
    EXPECT_EQ(pointsOf(*options.getPoints()), flatPoints);
}

TEST(TargetDesignerPanel, RestartShowsTheStoredCurveWithNoButtonSelected)
{
    ScopedWorkingDirectory cwd;
    PointList edited = preset(TargetNames::BK);
    edited.insert(edited.begin() + 4, {1000, -10});
    {
        Options options;
        testing::internal::CaptureStdout();
        options.initOptions();
        TargetDesignerPanel panel(options);
        panel.resize(800, 600);
        ASSERT_TRUE(showExposed(panel));
        QTest::mouseClick(panel.getTargetLoader()->getRdoBK(), Qt::LeftButton);
        clickGraph(panel, 1000, -10);
        options.saveOptions();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(pointsOf(*options.getPoints()), edited);
    }
    Options options;
    options.initOptions();
    const auto stored = options.getPoints();
    ASSERT_NE(stored, nullptr);
    TargetDesignerPanel panel(options);
    EXPECT_TRUE(selected(panel.getTargetLoader()).empty());
    EXPECT_EQ(panel.getTargetLoader()->getBtnGrpTarget()->checkedButton(), nullptr);
    EXPECT_EQ(panel.getTargetDesigner()->getFap(), stored);
    EXPECT_EQ(options.getPoints(), stored);
    EXPECT_EQ(pointsOf(*stored), edited);
}

TEST(TargetDesignerPanel, RowShowsTheLabelAndTheSixPresetsLiterally)
{
    Options options;
    TargetDesignerPanel panel(options);
    TargetLoader *loader = panel.getTargetLoader();
    EXPECT_EQ(loader->getLblLoadTarget()->text(), "Load Target: ");

    const QStringList labels{"Flat", "B&K", "B&K2", "B&K3", "Deep Tilt", "Deep Tilt 2"};
    auto *grid = qobject_cast<QGridLayout *>(loader->layout());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->itemAtPosition(0, 0)->widget(), loader->getLblLoadTarget());
    for (int i = 0; i < 6; ++i) {
        const TargetNames name = TargetNameList::all[static_cast<size_t>(i)];
        QRadioButton *button = loader->getRdo(name);
        EXPECT_EQ(TargetLoader::labelOf(name), labels[i]);
        // "&&" shows one ampersand; a single one would underline the next letter.
        EXPECT_EQ(button->text(), QString(labels[i]).replace("&", "&&"));
        EXPECT_TRUE(QKeySequence::mnemonic(button->text()).isEmpty()) << labels[i].toStdString();
        EXPECT_EQ(grid->itemAtPosition(0, i + 1)->widget(), button);
        EXPECT_EQ(loader->getBtnGrpTarget()->buttons().count(button), 1);
    }
    EXPECT_TRUE(loader->getBtnGrpTarget()->exclusive());
    EXPECT_EQ(loader->getRdoBK(), loader->getRdo(TargetNames::BK)); // one button per preset
}

TEST(TargetDesignerPanel, EveryButtonClickDrawsAFreshPreset)
{
    const std::pair<TargetNames, size_t> counts[] = {{TargetNames::Flat, 7},     {TargetNames::BK, 8},
                                                     {TargetNames::BK2, 8},      {TargetNames::BK3, 8},
                                                     {TargetNames::DeepTilt, 9}, {TargetNames::DeepTilt2, 9}};
    Options options;
    TargetDesignerPanel panel(options);
    panel.resize(800, 600);
    ASSERT_TRUE(showExposed(panel));
    for (const auto &[name, count] : counts) {
        QRadioButton *button = panel.getTargetLoader()->getRdo(name);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(selected(panel.getTargetLoader()), std::vector{name});
        const auto shown = panel.getTargetDesigner()->getFap();
        EXPECT_EQ(options.getPoints(), shown);
        EXPECT_EQ(shown->getNumberOfFrequencyDataPoints(), static_cast<int>(count));
        EXPECT_EQ(pointsOf(*shown), preset(name));

        // Edit, then choose the same button again: the edit is gone.
        clickGraph(panel, 8000, -20);
        EXPECT_EQ(shown->getNumberOfFrequencyDataPoints(), static_cast<int>(count) + 1);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_NE(options.getPoints(), shown);
        EXPECT_EQ(pointsOf(*options.getPoints()), preset(name));
    }
    const PointList deepTilt2 = pointsOf(*options.getPoints());
    EXPECT_EQ(deepTilt2.end()[-2], std::make_pair(21000.0, -10.0));
    EXPECT_EQ(deepTilt2.end()[-1], std::make_pair(22050.0, -30.0));
}

TEST(TargetDesignerPanel, ProgramSelectionRunsOnTheSelectedButtonButNotOnADisabledOne)
{
    Options options;
    TargetDesignerPanel panel(options);
    panel.resize(800, 600);
    ASSERT_TRUE(showExposed(panel));
    const auto first = options.getPoints();
    clickGraph(panel, 8000, -20);
    panel.getTargetLoader()->setSelectedTarget(TargetNames::Flat);
    EXPECT_NE(options.getPoints(), first);
    EXPECT_EQ(pointsOf(*options.getPoints()), flatPoints);

    const auto beforeDisabled = options.getPoints();
    panel.getTargetLoader()->getRdoBK()->setEnabled(false);
    panel.getTargetLoader()->setSelectedTarget(TargetNames::BK);
    EXPECT_EQ(options.getPoints(), beforeDisabled);
    EXPECT_EQ(selected(panel.getTargetLoader()), std::vector{TargetNames::Flat});
}

TEST(TargetDesignerPanel, GraphAboveTheCentredRow)
{
    Options options;
    TargetDesignerPanel panel(options);
    panel.resize(800, 600);
    ASSERT_TRUE(showExposed(panel));
    const QRect graph = panel.getTargetDesigner()->geometry();
    const QRect row = panel.getTargetLoader()->geometry();
    EXPECT_LT(graph.bottom(), row.top());
    EXPECT_GT(graph.height(), 500);
    EXPECT_GT(graph.width(), 750);
    EXPECT_LE(std::abs(row.center().x() - panel.rect().center().x()), 1);
    EXPECT_LT(row.width(), 600);
}
