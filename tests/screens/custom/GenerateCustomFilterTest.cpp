/*
 * Presses the custom filter tab's buttons and checks what the run does: tool calls, status texts,
 * files written and widget states, all against a fake tool folder. Each test enters a scoped
 * working directory, fills the folder with recordings at 44100, points the options at it and only
 * then builds the panel. A run goes on after the press has returned, so the tests poll with
 * waitUntil until the button is enabled or isRunInFlight() turns false. What reached the tools is
 * read back from tools.calls(), where one complete run leaves three entries: left DRC, right DRC,
 * then SoX.
 */
#include "EventWait.h"
#include "FakeToolFolder.h"
#include "ScopedWorkingDirectory.h"
#include "screens/CustomizedFilterPanel.h"
#include "screens/RunProgress.h"
#include "screens/UseFilterAction.h"
#include "settings/Options.h"
#include "target/Targets.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

// The tab as built, noting which statuses the run sends and from where.
class StatusRecordingPanel : public CustomizedFilterPanel, private FilterRunListener {
public:
    using CustomizedFilterPanel::CustomizedFilterPanel;

    // Puts this object between the run and the tab: a run that asks for its listener gets the
    // recorder, which passes each call on. The overrides below must name
    // CustomizedFilterPanel::runListener() in full, because a plain runListener() would come back
    // here and recurse without end.
    FilterRunListener &runListener() override { return *this; }

    void setStatus(const QString &text) override
    {
        {
            // Statuses come in on the run's thread while the test reads them on its own, so both
            // fields are touched only under the mutex. The inner block releases it before the call
            // is forwarded, so the lock is never held inside the tab's own listener.
            std::lock_guard lock(mutex);
            statuses << text;
            // thread() is the thread the panel lives in, here the GUI thread. The flag is sticky:
            // one status sent from there keeps it true for the rest of the panel's life.
            fromGuiThread = fromGuiThread || QThread::currentThread() == thread();
        }
        CustomizedFilterPanel::runListener().setStatus(text);
    }
    void enableDisableGenerateFiltersButton(bool enabled) override
    {
        CustomizedFilterPanel::runListener().enableDisableGenerateFiltersButton(enabled);
    }
    void setProgress(int finished, int total) override
    {
        CustomizedFilterPanel::runListener().setProgress(finished, total);
    }
    void setTimeLeft(qint64 milliseconds) override { CustomizedFilterPanel::runListener().setTimeLeft(milliseconds); }

    QStringList takeStatuses()
    {
        std::lock_guard lock(mutex);
        // Hands over the list and leaves an empty one, so a second call returns only what came in
        // since the first.
        return std::exchange(statuses, {});
    }

    bool anyFromGuiThread()
    {
        std::lock_guard lock(mutex);
        return fromGuiThread;
    }

private:
    std::mutex mutex;
    QStringList statuses;
    bool fromGuiThread = false;
};

// The tab on a tool folder with recordings at 44100, whose stand-in DRC
// finds the impulse center.
struct RecordedTab {
    // Members are built in this order and destroyed in reverse, so the order matters: the working
    // directory is entered before the relative "tools" folder is made, and the panel goes first at
    // the end, while the options it was given still exist.
    ScopedWorkingDirectory cwd;
    FakeToolFolder tools{QStringLiteral("tools"), {QStringLiteral("left-print=Impulse center found at sample 2047.")}};
    Options options;
    StatusRecordingPanel panel{prepared(tools, options)};

    // Runs inside the panel's initializer, so the recordings, the tool root and the target points
    // are in place before the panel's constructor sees the options.
    static Options &prepared(FakeToolFolder &tools, Options &options)
    {
        tools.recordImpulses(QStringLiteral("44100"));
        tools.useIn(options);
        options.setPoints(Targets(options).getTarget(TargetNames::Flat));
        return options;
    }
};

} // namespace

TEST(GenerateCustomFilter, PressRunsTheToolsWithTheSlidersValuesAndFreesTheButtonAtTheEnd)
{
    RecordedTab tab;
    FakeToolFolder &tools = tab.tools;
    StatusRecordingPanel &panel = tab.panel;
    QPushButton *button = panel.getBtnGenerateCustomFilter();
    ASSERT_TRUE(button->isEnabled());
    EXPECT_EQ(panel.getLblStatus()->text(), "Status:");

    panel.getSldMaxCorrectionBoost()->setValue(45);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(button->isEnabled());
    // The run took its own copy at the press; this move is not part of it.
    panel.getSldHighFrequencyStrength()->setValue(100);

    // The button coming back is the sign that the run is over. The label is read straight
    // afterwards, so the final status has to be shown before the button is enabled.
    ASSERT_TRUE(waitUntil([&] { return button->isEnabled(); }, 60000));
    EXPECT_EQ(panel.getLblStatus()->text(), "Status: Finished generating filters: Stereo44100CUSTOM_1.wav");
    // Parsing sits between the two channels because the right one needs the center found on the
    // left.
    EXPECT_EQ(panel.takeStatuses(),
              (QStringList{"Generating left channel custom 44100 filter", "Parsing results to find center",
                           "Generating right channel custom 44100 filter", "Generating custom 44100 stereo WAV file",
                           "Finished generating filters: Stereo44100CUSTOM_1.wav"}));
    EXPECT_FALSE(panel.anyFromGuiThread());
    EXPECT_TRUE(QFileInfo::exists(tools.outputFolder() + QStringLiteral("/Stereo44100CUSTOM_1.wav")));

    const auto calls = tools.calls();
    ASSERT_GE(calls.size(), 2u);
    // Position 45 of the boost slider reaches DRC as a gain of 2.4.
    EXPECT_EQ(calls[0].option(QStringLiteral("PLMaxGain")), "2.4");
    // 32 belongs to the high frequency slider's position at the press. Had the later move to 100
    // leaked into this run, the value would be 122, as the second run shows below.
    EXPECT_EQ(calls[0].option(QStringLiteral("MPUpperWindow")), "32");
    // 2047 is the sample number in the line the fake DRC prints for the left channel, so it was
    // parsed from that output and passed on to the right channel's call.
    EXPECT_EQ(calls[1].option(QStringLiteral("BCImpulseCenter")), "2047");

    // The next press replaces the finished run and takes the next number.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(button->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return button->isEnabled(); }, 60000));
    EXPECT_TRUE(QFileInfo::exists(tools.outputFolder() + QStringLiteral("/Stereo44100CUSTOM_2.wav")));
    EXPECT_EQ(tools.calls().back().tool, "sox.exe");
    // Two runs leave six calls, so size() - 3 is index 3, the second run's left DRC. It gets the
    // slider position 100 that the first run had ignored.
    EXPECT_EQ(tools.calls()[tools.calls().size() - 3].option(QStringLiteral("MPUpperWindow")), "122");
}

TEST(GenerateCustomFilter, ARateWithoutRecordingsSaysWhyInsteadOfTheLastRunsWords)
{
    ScopedWorkingDirectory cwd;
    FakeToolFolder tools(QStringLiteral("tools"), {QStringLiteral("left-print=Impulse center found at sample 2047.")});
    tools.recordImpulses(QStringLiteral("44100"));
    Options options;
    tools.useIn(options);
    options.setPoints(Targets(options).getTarget(TargetNames::Flat));
    CustomizedFilterPanel panel(options);
    // A finished run comes first so that the label holds old words which the change of rate has to
    // replace.
    QTest::mouseClick(panel.getBtnGenerateCustomFilter(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !panel.isRunInFlight(); }, 60000));
    ASSERT_EQ(panel.getLblStatus()->text(), "Status: Finished generating filters: Stereo44100CUSTOM_1.wav");

    panel.getCboSamplingRate()->setCurrentText(QStringLiteral("48000"));
    EXPECT_FALSE(panel.getBtnGenerateCustomFilter()->isEnabled());
    EXPECT_EQ(panel.getLblStatus()->text(),
              "Status: No recordings at 48000: record both speakers on the Record Sweep tab first");
    panel.getCboSamplingRate()->setCurrentText(QStringLiteral("44100"));
    EXPECT_TRUE(panel.getBtnGenerateCustomFilter()->isEnabled());
    // Going back to a rate with recordings gives the bare label; the text of the earlier run does
    // not return.
    EXPECT_EQ(panel.getLblStatus()->text(), "Status:");
}

TEST(GenerateCustomFilter, ProgressFromTheWorkerReachesTheBarAndCancelIsUsableOnlyDuringARun)
{
    ScopedWorkingDirectory cwd;
    // The path is absolute, so it names the same file whatever directory a tool is started in.
    const QString go = QDir::current().absoluteFilePath(QStringLiteral("go"));
    FakeToolFolder tools(QStringLiteral("tools"), {QStringLiteral("left-print=Impulse center found at sample 2047."),
                                                   QStringLiteral("wait-for=") + go});
    tools.recordImpulses(QStringLiteral("44100"));
    Options options;
    tools.useIn(options);
    options.setPoints(Targets(options).getTarget(TargetNames::Flat));
    CustomizedFilterPanel panel(options);
    RunProgress *progress = panel.getRunProgress();
    EXPECT_FALSE(progress->getBtnCancel()->isEnabled());

    QTest::mouseClick(panel.getBtnGenerateCustomFilter(), Qt::LeftButton);
    // The fake DRC logs its call and then waits for the file, so the count stays at 1 and the run
    // stays in flight until the test writes it.
    ASSERT_TRUE(waitUntil([&] { return tools.calls().size() == 1; }, 60000));
    EXPECT_TRUE(progress->getBtnCancel()->isEnabled());
    // join() blocks the GUI thread, so setProgress has to return without waiting for that thread,
    // or the test would hang here. The bar therefore changes only later, which is why its value is
    // polled.
    std::thread([&panel] { panel.runListener().setProgress(1, 2); }).join();
    ASSERT_TRUE(waitUntil([&] { return progress->getPrgChannelRuns()->value() == 1; }, 10000))
        << progress->getPrgChannelRuns()->value();
    EXPECT_EQ(progress->getPrgChannelRuns()->maximum(), 2);

    // Creating the file lets the waiting DRC go on and the run come to its normal end.
    tools.writeFile(go);
    ASSERT_TRUE(waitUntil([&] { return !panel.isRunInFlight(); }, 60000));
    EXPECT_FALSE(progress->getBtnCancel()->isEnabled());
    EXPECT_TRUE(panel.getBtnGenerateCustomFilter()->isEnabled());
}

TEST(GenerateCustomFilter, TheRecordBesideTheFilterHoldsWhatMadeIt)
{
    ScopedWorkingDirectory cwd;
    FakeToolFolder tools(QStringLiteral("tools"), {QStringLiteral("left-print=Impulse center found at sample 2047.")});
    tools.recordImpulses(QStringLiteral("44100"));
    // A record without its filter takes no number: only filters count.
    tools.writeFile(tools.outputFolder() + QStringLiteral("/Stereo44100CUSTOM_1.txt"), "left behind\n");
    Options options;
    tools.useIn(options);
    options.setPoints(Targets(options).getTarget(TargetNames::BK));
    CustomizedFilterPanel panel(options);
    // Six different positions, so a record that swaps two sliders or repeats one cannot match.
    const std::pair<QSlider *, int> positions[] = {
        {panel.getSldLowFrequencyStrength(), 11},
        {panel.getSldMidFrequencyStrength(), 22},
        {panel.getSldHighFrequencyStrength(), 33},
        {panel.getSldLowFrequencyPreEchoControlStrength(), 44},
        {panel.getSldMidFrequencyPreEchoControlStrength(), 55},
        {panel.getSldMaxCorrectionBoost(), 66},
    };
    for (const auto &[slider, position] : positions)
        slider->setValue(position);
    QTest::mouseClick(panel.getBtnGenerateCustomFilter(), Qt::LeftButton);
    // Moves after the press are not part of this filter.
    panel.getSldMaxCorrectionBoost()->setValue(99);
    ASSERT_TRUE(waitUntil([&] { return !panel.isRunInFlight(); }, 60000));
    ASSERT_EQ(panel.getLblStatus()->text(), "Status: Finished generating filters: Stereo44100CUSTOM_1.wav");

    const QStringList record =
        QString::fromUtf8(readBytes(tools.outputFolder() + QStringLiteral("/Stereo44100CUSTOM_1.txt")))
            .split(QLatin1Char('\n'));
    // The parts checked below already come to 31 lines: the rate, a heading with 6 sliders, a
    // heading with 18 values, and a heading with at least 3 points.
    ASSERT_GT(record.size(), 30) << record.join('\n').toStdString();
    EXPECT_EQ(record.first(), "Sampling rate: 44100");
    // Each slider with the read-out the tab showed at the press, in the tab's order.
    const QStringList sliders = {
        "Low Frequency Correction Strength: 11 (11 %)",  "Mid Frequency Correction Strength: 22 (22 %)",
        "High Frequency Correction Strength: 33 (33 %)", "Low Frequency Pre-Echo Control: 44 (44 %)",
        "Mid Frequency Pre-Echo Control: 55 (55 %)",     "Maximum Correction Boost: 66 (9.54 dB)",
    };
    const qsizetype slidersAt = record.indexOf(QStringLiteral("Sliders:"));
    // indexOf gives -1 for a missing heading, and the mid() below would then compare lines from
    // the top of the record.
    ASSERT_GE(slidersAt, 0);
    EXPECT_EQ(record.mid(slidersAt + 1, sliders.size()), sliders);

    // The eighteen values exactly as the left channel's DRC got them.
    const auto calls = tools.calls();
    ASSERT_FALSE(calls.empty());
    QStringList given;
    // Keeps the arguments that also stand as whole lines in the record, in the order DRC got them.
    // A recorded value that differs from the one passed is not kept, so the comparison with the 18
    // lines fails, as it does when the order differs.
    for (const QString &argument : calls.front().arguments) {
        if (record.contains(argument))
            given << argument;
    }
    const qsizetype valuesAt = record.indexOf(QStringLiteral("DRC values:"));
    ASSERT_GE(valuesAt, 0);
    EXPECT_EQ(record.mid(valuesAt + 1, 18), given);
    EXPECT_TRUE(given.contains(QStringLiteral("--PLMaxGain=") + calls.front().option(QStringLiteral("PLMaxGain"))));
    // The panel's own entries have followed the slider to 99, while the run still used 66. The two
    // differ only if the run kept its copy from the press.
    EXPECT_NE(calls.front().option(QStringLiteral("PLMaxGain")),
              panel.getConfigEntries().getValue(EntryNames::PLMaxGain));

    // The target points as DRC read them for this rate.
    const qsizetype pointsAt = record.indexOf(QStringLiteral("Target points:"));
    ASSERT_GE(pointsAt, 0);
    QString pointsText =
        QString::fromUtf8(readBytes(tools.drcFolder() + QStringLiteral("/QuilletCustomizedPoints.txt")));
    // The record is split on bare line feeds, so carriage returns must go before the lines can
    // compare equal.
    pointsText.remove(QLatin1Char('\r'));
    const QStringList points = pointsText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GT(points.size(), 2);
    EXPECT_EQ(record.mid(pointsAt + 1, points.size()), points);
}

TEST(GenerateCustomFilter, CancelStopsTheToolsAndKeepsEveryOlderFilter)
{
    ScopedWorkingDirectory cwd;
    const QString go = QDir::current().absoluteFilePath(QStringLiteral("go"));
    FakeToolFolder tools(QStringLiteral("tools"), {QStringLiteral("left-print=Impulse center found at sample 2047.")});
    tools.recordImpulses(QStringLiteral("44100"));
    Options options;
    tools.useIn(options);
    options.setPoints(Targets(options).getTarget(TargetNames::Flat));
    CustomizedFilterPanel panel(options);
    QTest::mouseClick(panel.getBtnGenerateCustomFilter(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !panel.isRunInFlight(); }, 60000));
    const QString older = tools.outputFolder() + QStringLiteral("/Stereo44100CUSTOM_1.wav");
    const QByteArray olderBytes = readBytes(older);
    // A plain WAV header takes 44 bytes, so a larger file holds samples too.
    ASSERT_GT(olderBytes.size(), 44);

    // The stand-in DRC would wait a minute for a file that never comes.
    tools.setConfig({QStringLiteral("wait-for=") + go});
    QTest::mouseClick(panel.getBtnGenerateCustomFilter(), Qt::LeftButton);
    // Three calls from the finished run plus the new run's left DRC, which is now waiting, so the
    // cancel lands while a tool is running.
    ASSERT_TRUE(waitUntil([&] { return tools.calls().size() == 3 + 1; }, 60000));
    QTest::mouseClick(panel.getRunProgress()->getBtnCancel(), Qt::LeftButton);
    // The limit is shorter than the minute the fake DRC would wait, so merely letting it time out
    // does not pass.
    ASSERT_TRUE(waitUntil([&] { return !panel.isRunInFlight(); }, 30000));

    EXPECT_FALSE(QFileInfo::exists(go));
    EXPECT_EQ(panel.getLblStatus()->text(), "Status: Cancelled; finished: none");
    EXPECT_EQ(tools.calls().size(), 4u) << "neither the right channel nor SoX after a cancel";
    EXPECT_EQ(readBytes(older), olderBytes);
    // Only the first run's four files remain; the cancelled run leaves nothing under number 2.
    EXPECT_EQ(folderEntries(tools.outputFolder()),
              (QStringList{"Stereo44100CUSTOM_1.txt", "Stereo44100CUSTOM_1.wav", "rtcLeft44100CUSTOM_1.pcm",
                           "rtcRight44100CUSTOM_1.pcm"}));
    EXPECT_EQ(tools.partialFiles(), QStringList());
    EXPECT_TRUE(panel.getBtnGenerateCustomFilter()->isEnabled());
}

// After a run the tab offers the filter that run made, not the earlier ones.
TEST(GenerateCustomFilter, UseThisFilterOffersTheFilterTheLastRunMade)
{
    RecordedTab tab;
    StatusRecordingPanel &panel = tab.panel;
    UseFilterAction *action = panel.getUseFilterAction();
    QStringList offered;
    for (const char *expected : {"Stereo44100CUSTOM_1.wav", "Stereo44100CUSTOM_2.wav"}) {
        QTest::mouseClick(panel.getBtnGenerateCustomFilter(), Qt::LeftButton);
        // Waits for the list as well as the run, so the check does not depend on which of the two
        // is updated first.
        ASSERT_TRUE(waitUntil(
            [&] { return !panel.isRunInFlight() && action->getCboFilter()->itemText(0) == QLatin1String(expected); },
            60000));
        offered.clear();
        for (int i = 0; i < action->getCboFilter()->count(); ++i)
            offered << action->getCboFilter()->itemText(i);
        // The second time round the first filter is still on disk, yet the list must hold the new
        // one alone.
        EXPECT_EQ(offered, QStringList{QString::fromLatin1(expected)});
        // 1100 ms is more than a full second, so the two times differ even if they are kept in
        // whole seconds.
        QTest::qWait(1100); // this filter's time now lies before the next press
    }
}
