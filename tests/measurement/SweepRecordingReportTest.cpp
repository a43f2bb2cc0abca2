/*
 * Checks the wording a recording report shows the user: one status sentence for both speakers, a
 * line of measured figures per speaker, and the note on how the runs were timed. The reports are
 * filled by hand with outcomes from kept() and refused(), so the expected texts depend on no
 * recorder and no file. The second test changes a single report step by step, so its expectations
 * rely on the assignments before them.
 */
#include "measurement/SweepRecording.h"

#include "QtPrinting.h"

#include <gtest/gtest.h>

namespace {

using Report = SweepRecording::Report;
using Speaker = ToolFolder::Speaker;

// The figures are picked so that rounding shows in the text: -6.04 becomes "-6.0", 61.26 becomes
// "61.3" and 3.126 becomes "3.13".
RecordingChecker::Outcome kept()
{
    RecordingChecker::Outcome outcome;
    outcome.accepted = true;
    outcome.figures = RecordingChecker::Figures{
        .peakIndex = 100, .peakDbfs = -6.04, .signalToNoiseDb = 61.26, .arrivalMs = 3.126, .clearImpulse = true};
    return outcome;
}

// No figures are set and accepted keeps its default, which the status words as "not kept".
// previousBack chooses how that sentence ends: the previous recording is back, or there is none.
RecordingChecker::Outcome refused(const QString &problem, bool previousBack)
{
    RecordingChecker::Outcome outcome;
    outcome.problem = problem;
    outcome.previousBack = previousBack;
    return outcome;
}

} // namespace

TEST(SweepRecordingReport, StatusSaysWhatBecameOfEachSpeaker)
{
    Report cancelled;
    // Cancelling outranks a problem: with both set, only the sentence about the cancel may appear.
    cancelled.cancelled = true;
    cancelled.problem = QStringLiteral("ignored once cancelled");
    // Neither speaker has an outcome here, so the status falls back to the report's own problem
    // text.
    Report nothing;
    nothing.problem = QStringLiteral("rec_impDS.exe was not found in /t\\Rec_imp.win32");
    Report both;
    both.left = kept();
    both.right = kept();
    Report leftBack;
    leftBack.left = refused(QStringLiteral("no clear impulse"), true);
    leftBack.right = kept();
    Report rightGone;
    rightGone.left = kept();
    rightGone.right = refused(QStringLiteral("the recording is missing"), false);
    struct Case {
        const char *name;
        const Report &report;
        const char *status;
    };
    const Case cases[] = {
        {"cancelled", cancelled, "Recording cancelled; the earlier recordings are kept"},
        {"nothing recorded", nothing, "Not recorded: rec_impDS.exe was not found in /t\\Rec_imp.win32"},
        {"both kept", both, "Left speaker recorded. Right speaker recorded (48000 Hz)"},
        {"left refused, previous back", leftBack,
         "Left speaker not kept, no clear impulse; the previous recording is back. Right speaker recorded (48000 Hz)"},
        {"right refused, none before", rightGone,
         "Left speaker recorded. Right speaker not kept, the recording is missing; there is no earlier recording of "
         "it (48000 Hz)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.report.statusText(QStringLiteral("48000")), c.status) << c.name;
}

TEST(SweepRecordingReport, CheckShowsTheFiguresAndWhetherTheArrivalsCompare)
{
    Report report;
    report.left = kept();
    report.right = kept();
    // Without this one figure its phrase drops out of the line, while the arrivals still compare.
    report.right.figures->signalToNoiseDb.reset();
    EXPECT_EQ(report.checkText(Speaker::left),
              "Left: impulse peak -6.0 dBFS, signal to noise 61.3 dB, arrives at 3.13 ms");
    EXPECT_EQ(report.checkText(Speaker::right), "Right: impulse peak -6.0 dBFS, arrives at 3.13 ms");
    EXPECT_TRUE(report.arrivalsCompare());

    // A refused recording still shows what it measured, marked, with its warnings.
    report.right.accepted = false;
    report.right.warnings =
        QStringList{QStringLiteral("clipped: lower the input level"), QStringLiteral("no clear impulse")};
    EXPECT_EQ(report.checkText(Speaker::right), "Right: impulse peak -6.0 dBFS, arrives at 3.13 ms (not kept)\n"
                                                "Warning: clipped: lower the input level, no clear impulse");
    EXPECT_FALSE(report.arrivalsCompare());

    // Kept without figures (nothing to measure in it): no check, no comparison.
    report.right = kept();
    report.right.figures.reset();
    EXPECT_EQ(report.checkText(Speaker::right), QString());
    EXPECT_FALSE(report.arrivalsCompare());

    // Both notes start with a blank, so they can directly follow other text.
    EXPECT_EQ(Report::timingNote(true), " (both runs timed by the reference on the left channel)");
    EXPECT_TRUE(Report::timingNote(false).startsWith(" (without the timing reference"));
}
