// The Results computation on what Debian's real DRC makes of the synthetic
// room: the figures a user reads off the tab after a first standard run.
#include "FakeToolFolder.h"
#include "ScopedWorkingDirectory.h"
#include "analysis/FilterCatalog.h"
#include "analysis/ResultsComputation.h"
#include "analysis/ResultsCsv.h"
#include "engine/DrcProcessor.h"
#include "settings/Options.h"
#include "target/Targets.h"

#include <gtest/gtest.h>
#include <iostream>

namespace {

// One column of the exported text by its header name, as another tool would read it.
QVector<double> column(const QStringList &lines, const QString &name)
{
    // The comment line naming the smoothing comes before the header.
    const qsizetype header = lines.front().startsWith(QLatin1Char('#')) ? 1 : 0;
    // value() gives an empty string when there is no header line, so a missing header and an
    // unknown name both end at -1 and an empty result. The caller's size assertions then turn that
    // into a failure.
    const qsizetype at = lines.value(header).split(QLatin1Char(',')).indexOf(name);
    QVector<double> values;
    if (at < 0)
        return values;
    for (qsizetype row = header + 1; row < lines.size(); ++row) {
        bool ok = false;
        // A cell that is no number, an empty one included, discards the whole column instead of
        // leaving a gap, so a returned value's index is its row's. A row must reach as far as this
        // column, since the index is not checked.
        values.append(lines[row].split(QLatin1Char(','))[at].toDouble(&ok));
        if (!ok)
            return {};
    }
    return values;
}

TEST(ResultsRealToolsTest, AStandardSoftRunBringsTheDemoRoomCloserToTheTargetInTheExport)
{
    ScopedWorkingDirectory cwd;
    QString why;
    const QString root = makeDemoToolFolder(&why);
    // An empty root means there is no demo folder to work on; the test then counts as skipped,
    // with the text in `why`, and not as failed.
    if (root.isEmpty())
        GTEST_SKIP() << why.toStdString();
    Options options;
    options.setRoomCorrectionRoot(root);
    options.setPoints(Targets(options).getTarget(TargetNames::Flat));
    const QString rate = QStringLiteral("44100");

    RecordingListener listener({FilterType::soft});
    {
        // The block ends the processor's life before the listener's status and the folder's
        // filters are looked at.
        DrcProcessor processor(options, listener, rate);
        processor.start();
    }
    ASSERT_EQ(listener.lastStatus(), "Finished generating filters");
    // The comparison is with the whole list, so a second filter in the folder fails here just as a
    // missing one does.
    ASSERT_EQ(FilterCatalog::filtersOf(root, rate), QStringList{"SOFT"});

    const ResultsComputation::Results results =
        ResultsComputation::compute({root, rate, {QStringLiteral("SOFT")}, *options.copyPoints()});
    EXPECT_TRUE(results.faults.isEmpty()) << results.faults.join(QLatin1Char('\n')).toStdString();
    // Dropping empty parts keeps the piece after a final line break from reaching column() as a
    // row without fields.
    const QStringList lines = ResultsCsv::text(results, {QStringLiteral("SOFT")}).split('\n', Qt::SkipEmptyParts);
    const QVector<double> target = column(lines, "target_db");
    ASSERT_EQ(target.size(), ResponseAnalysis::displayFrequencies().size());

    for (const QString &side : {QStringLiteral("left"), QStringLiteral("right")}) {
        const QVector<double> measured = column(lines, side + "_measured_db");
        const QVector<double> corrected = column(lines, side + "_SOFT_db");
        ASSERT_EQ(measured.size(), target.size()) << side.toStdString();
        ASSERT_EQ(corrected.size(), target.size()) << side.toStdString();
        // Both deviations are worked out anew from the exported columns, against the exported
        // target, so what is compared below is the text and not the figures in memory.
        const ResponseAnalysis::Deviation before = ResponseAnalysis::deviation(measured, target);
        const ResponseAnalysis::Deviation after = ResponseAnalysis::deviation(corrected, target);
        std::cout << side.toStdString() << ": measured \u00B1" << before.standardDeviation << " dB, max "
                  << before.maximum << " dB; soft \u00B1" << after.standardDeviation << " dB, max " << after.maximum
                  << " dB\n";
        EXPECT_LT(after.standardDeviation, before.standardDeviation) << side.toStdString();
        EXPECT_LT(after.maximum, before.maximum) << side.toStdString();

        // The file's four decimals give the tab's own figures back.
        const std::size_t c = side == "left" ? 0 : 1;
        // Rounding to four decimals moves a level by at most 0.00005 dB, and its distance from an
        // equally rounded target by at most 0.0001 dB, a tenth of the tolerance.
        EXPECT_NEAR(before.standardDeviation, results.channels[c].deviation.standardDeviation, 1e-3);
        EXPECT_NEAR(after.standardDeviation, results.filters[0].channels[c].deviation.standardDeviation, 1e-3);
    }
}

} // namespace
