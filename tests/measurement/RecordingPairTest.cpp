/*
 * Checks how the times of a left and a right recording are judged and worded. The left time is
 * fixed and the right one moves around it, so each row tests one distance.
 */
#include "measurement/RecordingPair.h"

#include <gtest/gtest.h>

TEST(RecordingPair, TellsOneSessionFromTwoAndSaysBothTimes)
{
    // The ten seconds matter: 40 seconds earlier is 10:36:30, so the minute shown changes.
    const QDateTime left(QDate(2026, 12, 21), QTime(10, 37, 10));
    struct Case {
        const char *what;
        std::optional<QDateTime> right;
        bool twoSessions;
        const char *times;
        const char *mismatch;
    };
    // The distance counts in either direction, and the wording rounds down: 601 seconds read as 10
    // minutes. Dates appear once the days differ, and a missing recording leaves both texts empty.
    const Case cases[] = {
        {"one go", left.addSecs(-40), false, "Recordings: left 10:37, right 10:36", ""},
        // Ten minutes is still one sitting; a second more is not.
        {"ten minutes", left.addSecs(-600), false, "Recordings: left 10:37, right 10:27", ""},
        {"just over", left.addSecs(-601), true, "Recordings: left 10:37, right 10:27",
         "the left and right recordings are 10 minutes apart (10:37 and 10:27)"},
        {"right newer", left.addSecs(47 * 60), true, "Recordings: left 10:37, right 11:24",
         "the left and right recordings are 47 minutes apart (10:37 and 11:24)"},
        {"another day", left.addDays(-2), true, "Recordings: left 2026-12-21 10:37, right 2026-12-19 10:37",
         "the left and right recordings are 48 hours apart (2026-12-21 10:37 and 2026-12-19 10:37)"},
        {"one missing", std::nullopt, false, "", ""},
    };
    for (const Case &c : cases) {
        const RecordingPair pair = RecordingPair::fromTimes(left, c.right);
        EXPECT_EQ(pair.fromDifferentSessions(), c.twoSessions) << c.what;
        EXPECT_EQ(pair.timesText().toStdString(), c.times) << c.what;
        EXPECT_EQ(pair.mismatch().toStdString(), c.mismatch) << c.what;
    }
}
