#include "screens/RunProgress.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

TEST(RunProgress, TimesText)
{
    struct Case {
        qint64 elapsedMs, workingMs;
        int finished, total;
        const char *text;
        std::optional<qint64> estimateLeftMs = std::nullopt;
    };
    const Case cases[] = {
        {0, 0, 0, 0, "Elapsed 0:00"},
        {999, 999, 0, 10, "Elapsed 0:00"},
        // Nothing finished yet: no guess at the time left.
        {65000, 65000, 0, 10, "Elapsed 1:05"},
        // 2 of 10 in 30 s: 8 more at 15 s each.
        {30000, 30000, 2, 10, "Elapsed 0:30, about 2:00 left"},
        {61000, 61000, 1, 2, "Elapsed 1:01, about 1:01 left"},
        // Done: nothing left to estimate.
        {125000, 125000, 10, 10, "Elapsed 2:05"},
        {3600000, 3600000, 1, 2, "Elapsed 60:00, about 60:00 left"},
        // A minute waiting for the other tab's run, then 1 of 3 in 10 s.
        {70000, 10000, 1, 3, "Elapsed 1:10, about 0:20 left"},
        // Five channels side by side, one ended after 10 s: the run's own
        // estimate, not 9 more at 10 s each.
        {10000, 10000, 1, 10, "Elapsed 0:10, about 0:12 left", 12000},
        {10000, 10000, 10, 10, "Elapsed 0:10", 12000},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RunProgress::timesText(c.elapsedMs, c.workingMs, c.finished, c.total, c.estimateLeftMs), c.text)
            << c.elapsedMs << " " << c.workingMs << " " << c.finished << "/" << c.total;
}

TEST(RunProgress, BarAndCancelFollowTheRun)
{
    RunProgress strip;
    QProgressBar *bar = strip.getPrgChannelRuns();
    QPushButton *cancel = strip.getBtnCancel();
    QSignalSpy cancelled(&strip, &RunProgress::cancelClicked);
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_EQ(strip.getLblRunTimes()->text(), "");

    strip.runStarted();
    EXPECT_TRUE(cancel->isEnabled());
    EXPECT_EQ(bar->value(), 0);
    strip.setProgress(0, 10);
    EXPECT_EQ(bar->maximum(), 10);
    strip.setProgress(4, 10);
    EXPECT_EQ(bar->value(), 4);
    EXPECT_EQ(bar->text(), "4 of 10 channel runs");
    EXPECT_TRUE(strip.getLblRunTimes()->text().startsWith("Elapsed 0:00, about "));
    strip.setTimeLeft(95500);
    EXPECT_EQ(strip.getLblRunTimes()->text(), "Elapsed 0:00, about 1:35 left");

    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_FALSE(cancel->isEnabled());
    // The channel runs the cancel stops report their end too; they made nothing.
    strip.setProgress(10, 10);

    strip.runEnded();
    EXPECT_FALSE(cancel->isEnabled());
    // The bar keeps what the run reached, so the user sees how far it got.
    EXPECT_EQ(bar->value(), 4);
    EXPECT_EQ(bar->text(), "Cancelled after 4 of 10 channel runs");
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(cancelled.count(), 1);

    // The next run starts from an empty bar, and reports reach it again.
    strip.runStarted();
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(cancel->isEnabled());
    strip.setProgress(0, 0);
    EXPECT_EQ(bar->text(), "No channel to run");
    strip.setProgress(1, 2);
    EXPECT_EQ(bar->value(), 1);
}
