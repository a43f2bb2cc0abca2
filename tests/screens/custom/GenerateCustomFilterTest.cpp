#include "FakeToolFolder.h"
#include "ScopedWorkingDirectory.h"
#include "screens/CustomizedFilterPanel.h"
#include "screens/RunProgress.h"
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
class StatusRecordingPanel : public CustomizedFilterPanel {
public:
    using CustomizedFilterPanel::CustomizedFilterPanel;

    void setStatus(const QString &text) override
    {
        {
            std::lock_guard lock(mutex);
            statuses << text;
            fromGuiThread = fromGuiThread || QThread::currentThread() == thread();
        }
        CustomizedFilterPanel::setStatus(text);
    }

    QStringList takeStatuses()
    {
        std::lock_guard lock(mutex);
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

} // namespace

TEST(GenerateCustomFilter, PressRunsTheToolsWithTheSlidersValuesAndFreesTheButtonAtTheEnd)
{
    ScopedWorkingDirectory cwd;
    FakeToolFolder tools(QStringLiteral("tools"), {QStringLiteral("left-print=Impulse center found at sample 2047.")});
    tools.recordImpulses(QStringLiteral("44100"));
    Options options;
    tools.useIn(options);
    options.setPoints(Targets(options).getTarget(TargetNames::Flat));
    StatusRecordingPanel panel(options);
    QPushButton *button = panel.getBtnGenerateCustomFilter();
    ASSERT_TRUE(button->isEnabled());
    EXPECT_EQ(panel.getLblStatus()->text(), "Status:");

    panel.getSldMaxCorrectionBoost()->setValue(45);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(button->isEnabled());
    // The run took its own copy at the press; this move is not part of it.
    panel.getSldHighFrequencyStrength()->setValue(100);

    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 60000);
    EXPECT_EQ(panel.getLblStatus()->text(), "Status: Finished generating filters: Stereo44100CUSTOM_1.wav");
    EXPECT_EQ(panel.takeStatuses(),
              (QStringList{"Generating left channel custom 44100 filter", "Parsing results to find center",
                           "Generating right channel custom 44100 filter", "Generating custom 44100 stereo WAV file",
                           "Finished generating filters: Stereo44100CUSTOM_1.wav"}));
    EXPECT_FALSE(panel.anyFromGuiThread());
    EXPECT_TRUE(QFileInfo::exists(tools.outputFolder() + QStringLiteral("/Stereo44100CUSTOM_1.wav")));

    const auto calls = tools.calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].option(QStringLiteral("PLMaxGain")), "2.4");
    EXPECT_EQ(calls[0].option(QStringLiteral("MPUpperWindow")), "32");
    EXPECT_EQ(calls[1].option(QStringLiteral("BCImpulseCenter")), "2047");

    // The next press replaces the finished run and takes the next number.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(button->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 60000);
    EXPECT_TRUE(QFileInfo::exists(tools.outputFolder() + QStringLiteral("/Stereo44100CUSTOM_2.wav")));
    EXPECT_EQ(tools.calls().back().tool, "sox.exe");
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
    QTest::mouseClick(panel.getBtnGenerateCustomFilter(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!panel.isRunInFlight(), 60000);
    ASSERT_EQ(panel.getLblStatus()->text(), "Status: Finished generating filters: Stereo44100CUSTOM_1.wav");

    panel.getCboSamplingRate()->setCurrentText(QStringLiteral("48000"));
    EXPECT_FALSE(panel.getBtnGenerateCustomFilter()->isEnabled());
    EXPECT_EQ(panel.getLblStatus()->text(),
              "Status: No recordings at 48000: record both speakers on the Record Sweep tab first");
    panel.getCboSamplingRate()->setCurrentText(QStringLiteral("44100"));
    EXPECT_TRUE(panel.getBtnGenerateCustomFilter()->isEnabled());
    EXPECT_EQ(panel.getLblStatus()->text(), "Status:");
}

TEST(GenerateCustomFilter, ProgressFromTheWorkerReachesTheBarAndCancelIsUsableOnlyDuringARun)
{
    ScopedWorkingDirectory cwd;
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
    QTRY_VERIFY_WITH_TIMEOUT(tools.calls().size() == 1, 60000);
    EXPECT_TRUE(progress->getBtnCancel()->isEnabled());
    std::thread([&panel] { panel.setProgress(1, 2); }).join();
    QTRY_COMPARE_WITH_TIMEOUT(progress->getPrgChannelRuns()->value(), 1, 10000);
    EXPECT_EQ(progress->getPrgChannelRuns()->maximum(), 2);

    tools.writeFile(go);
    QTRY_VERIFY_WITH_TIMEOUT(!panel.isRunInFlight(), 60000);
    EXPECT_FALSE(progress->getBtnCancel()->isEnabled());
    EXPECT_TRUE(panel.getBtnGenerateCustomFilter()->isEnabled());
}
