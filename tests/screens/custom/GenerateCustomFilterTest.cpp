#include "FakeToolFolder.h"
#include "ScopedWorkingDirectory.h"
#include "screens/CustomizedFilterPanel.h"
#include "settings/Options.h"
#include "target/Targets.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <mutex>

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
