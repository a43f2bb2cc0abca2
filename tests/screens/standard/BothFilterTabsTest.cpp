/*
 * Runs the standard and the custom filter tab side by side on one fake tool folder, where they
 * share the recordings, the output folder and the options. One test first makes each filter alone,
 * then presses both tabs while the first run is held inside DRC, and compares the files byte by
 * byte. The other sets the modification times of the recordings and reads what both tabs say about
 * them. Both wait for the workers through waitUntil(), as the runs go on after the click returns.
 */
#include "EventWait.h"
#include "FakeToolFolder.h"
#include "ScopedWorkingDirectory.h"
#include "screens/CustomizedFilterPanel.h"
#include "screens/RunProgress.h"
#include "screens/StandardFiltersPanel.h"
#include "settings/Options.h"
#include "target/Targets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Both filter tabs on one tool folder with recordings at two rates: the
// standard tab makes soft at 96000, the custom tab a filter at 44100.
struct BothTabs {
    // The order of the members matters: the working directory comes before the tool folder, which
    // has a relative name, and the panels come last. They are destroyed in reverse, so both panels
    // are gone before the options and folders they work on.
    ScopedWorkingDirectory cwd;
    FakeToolFolder tools{QStringLiteral("tools")};
    Options options;
    std::unique_ptr<StandardFiltersPanel> standard;
    std::unique_ptr<CustomizedFilterPanel> custom;

    BothTabs()
    {
        // Recordings, tool folder and points are all in place before the panels are built, so that
        // the panels find them from the start.
        tools.setConfig({QStringLiteral("left-print=Impulse center found at sample 2047.")});
        tools.recordImpulses(QStringLiteral("44100"));
        tools.recordImpulses(QStringLiteral("96000"));
        tools.useIn(options);
        options.setPoints(Targets(options).getTarget(TargetNames::BK));
        standard = std::make_unique<StandardFiltersPanel>(options);
        custom = std::make_unique<CustomizedFilterPanel>(options);
        QComboBox *rates = standard->getCboSamplingRate();
        rates->setCurrentIndex(rates->findText(QStringLiteral("96000")));
        // Soft is the one box left out of this list, so it stays ticked and the standard tab makes
        // a single filter.
        for (QCheckBox *box :
             {standard->getChkERB(), standard->getChkMinimal(), standard->getChkNormal(), standard->getChkStrong()})
            box->setChecked(false);
    }
    QString goFile() const { return QDir::current().absoluteFilePath(QStringLiteral("go")); }
    QByteArray filter(const QString &name) const { return readBytes(tools.outputFolder() + QLatin1Char('/') + name); }
};

} // namespace

// Each run must use only its own points file, channel results and test
// convolutions: the filters of two runs at once equal those of each run made
// alone, whichever tab is pressed first.
TEST(BothFilterTabs, RunsAtOnceAtDifferentRatesMakeTheFiltersOfRunsMadeAlone)
{
    // Each order gets a fresh BothTabs, so the numbering of the custom filters starts at 1 again
    // and no file is left over from the other order.
    for (const bool standardFirst : {true, false}) {
        SCOPED_TRACE(standardFirst ? "standard first" : "custom first");
        BothTabs tabs;
        QPushButton *standardButton = tabs.standard->getBtnGenerateFilters();
        QPushButton *customButton = tabs.custom->getBtnGenerateCustomFilter();
        // The reference filters are made strictly one after the other: the second button is
        // pressed only once the first run has ended.
        QTest::mouseClick(standardButton, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !tabs.standard->isRunInFlight(); }, 60000));
        QTest::mouseClick(customButton, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !tabs.custom->isRunInFlight(); }, 60000));
        const QByteArray soft = tabs.filter(QStringLiteral("Stereo96000SOFT.wav"));
        const QByteArray custom = tabs.filter(QStringLiteral("Stereo44100CUSTOM_1.wav"));
        // 44 bytes is the size of a plain WAV header, so anything larger holds samples as well.
        // The two filters must also differ, or a mix-up between the runs could not show in the
        // comparison below.
        ASSERT_GT(soft.size(), 44);
        ASSERT_GT(custom.size(), 44);
        ASSERT_NE(soft, custom);
        // Without this the later comparison could pass on the reference file itself. The custom
        // filter needs no removal, as its next run writes a new number, CUSTOM_2.
        QFile::remove(tabs.tools.outputFolder() + QStringLiteral("/Stereo96000SOFT.wav"));

        // The first run holds inside DRC while the second is pressed.
        tabs.tools.setConfig({QStringLiteral("left-print=Impulse center found at sample 2047."),
                              QStringLiteral("wait-for=") + tabs.goFile()});
        // The calls of the reference runs are counted already, so only a number above this one
        // shows that the first run has reached a tool.
        const std::size_t before = tabs.tools.calls().size();
        QPushButton *first = standardFirst ? standardButton : customButton;
        QPushButton *second = standardFirst ? customButton : standardButton;
        QLabel *secondStatus = standardFirst ? tabs.custom->getLblStatus() : tabs.standard->getLblStatus();
        QTest::mouseClick(first, Qt::LeftButton);
        // The second button must not be pressed earlier, or it would be open which of the two runs
        // has to wait.
        ASSERT_TRUE(waitUntil([&] { return tabs.tools.calls().size() > before; }, 60000));
        QTest::mouseClick(second, Qt::LeftButton);
        ASSERT_TRUE(waitUntil(
            [&] {
                return secondStatus->text() == QStringLiteral("Status: Waiting for the other filter run to finish");
            },
            60000))
            << secondStatus->text().toStdString();
        RunProgress *secondProgress = standardFirst ? tabs.custom->getRunProgress() : tabs.standard->getRunProgress();
        EXPECT_EQ(secondProgress->getPrgChannelRuns()->text(), "Waiting for the other filter run");
        // Creating the file ends the wait of the held DRC calls. The second run can then take its
        // turn, and it meets the same config, with the file already there.
        tabs.tools.writeFile(tabs.goFile());
        ASSERT_TRUE(waitUntil([&] { return !tabs.standard->isRunInFlight() && !tabs.custom->isRunInFlight(); }, 60000));

        EXPECT_EQ(tabs.standard->getLblStatus()->text(), "Status: Finished generating filters");
        EXPECT_EQ(tabs.custom->getLblStatus()->text(), "Status: Finished generating filters: Stereo44100CUSTOM_2.wav");
        EXPECT_EQ(tabs.filter(QStringLiteral("Stereo96000SOFT.wav")), soft);
        EXPECT_EQ(tabs.filter(QStringLiteral("Stereo44100CUSTOM_2.wav")), custom);
        EXPECT_EQ(tabs.tools.partialFiles(), QStringList());
    }
}

// A refused recording brings the older one back, so the pair on disk can come
// from two sessions; both tabs show when each was made and warn, and the run
// still goes ahead.
TEST(BothFilterTabs, ShowTheRecordingTimesAndWarnOfAPairFromTwoSessions)
{
    BothTabs tabs;
    const QString right = tabs.tools.drcFolder() + QStringLiteral("/RightSpeakerImpulseResponse44100.pcm");
    const QString left = tabs.tools.drcFolder() + QStringLiteral("/LeftSpeakerImpulseResponse44100.pcm");
    const QDateTime leftMade(QDate(2026, 12, 21), QTime(10, 37));
    // The left file gets 10:37 and the right one 47 minutes less, 09:50, which are the times the
    // labels and the warning must show.
    for (const auto &[path, made] : {std::pair{left, leftMade}, {right, leftMade.addSecs(-47 * 60)}}) {
        QFile file(path);
        // setFileTime() needs an open file, and ReadWrite opens it without cutting its content.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(made, QFileDevice::FileModificationTime));
    }
    const QString warning = "Status: Warning: the left and right recordings are 47 minutes apart (10:37 and 09:50), "
                            "so they may not be one session's; record both again for a matching pair";
    // The fixture left this tab at 96000; the first entry is 44100, the rate whose files were
    // changed. The recheck calls then make both tabs look at the new times.
    tabs.standard->getCboSamplingRate()->setCurrentIndex(0);
    tabs.standard->recheckToolFolder();
    tabs.custom->recheckToolFolder();
    for (QLabel *times : {tabs.standard->getLblRecordings(), tabs.custom->getLblRecordings()})
        EXPECT_EQ(times->text(), "Recordings: left 10:37, right 09:50");
    EXPECT_EQ(tabs.standard->getLblStatus()->text(), warning);
    EXPECT_EQ(tabs.custom->getLblStatus()->text(), warning);
    EXPECT_TRUE(tabs.standard->getBtnGenerateFilters()->isEnabled());
    EXPECT_TRUE(tabs.custom->getBtnGenerateCustomFilter()->isEnabled());

    // A pair of one session has its times and no warning.
    QFile file(right);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The right file is now one minute older than the left, 10:36 against 10:37, which counts as
    // one session.
    ASSERT_TRUE(file.setFileTime(leftMade.addSecs(-60), QFileDevice::FileModificationTime));
    file.close();
    tabs.standard->recheckToolFolder();
    EXPECT_EQ(tabs.standard->getLblRecordings()->text(), "Recordings: left 10:37, right 10:36");
    EXPECT_EQ(tabs.standard->getLblStatus()->text(), "Status:");
}
