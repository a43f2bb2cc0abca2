#include "app/Quillet.h"
#include "ScopedWorkingDirectory.h"
#include "screens/CustomizedFilterPanel.h"
#include "screens/StandardFiltersPanel.h"
#include "settings/Options.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << action->text();
    return texts;
}

void closeWindow(Quillet &window)
{
    window.show();
    window.close();
}

// Both impulse files of `rate` in the sample folder of the tool folder `root`.
void recordBoth(const QString &root, const QString &rate)
{
    QDir(root).mkpath("drc-3.2.0/sample");
    for (const QString &side : {QStringLiteral("Left"), QStringLiteral("Right")}) {
        QFile file(root + "/drc-3.2.0/sample/" + side + "SpeakerImpulseResponse" + rate + ".pcm");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
}

// Answers the next "Set DRC Application Directory" chooser once it is up:
// approves `folder`, or cancels when `folder` is empty. `shown` tells whether
// the chooser was really there to answer.
void answerFolderChooser(Quillet &window, const QString &folder, bool &shown)
{
    shown = false;
    QTimer::singleShot(0, &window, [&window, folder, &shown] {
        QFileDialog *dialog = window.getFcDrcDirectory();
        shown = dialog && dialog->isVisible();
        if (!dialog)
            return;
        if (folder.isEmpty()) {
            // A folder picked but not approved must not count.
            dialog->selectFile(QDir::rootPath());
            dialog->reject();
            return;
        }
        dialog->setDirectory(folder);
        dialog->selectFile(folder);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

} // namespace

TEST(Quillet, FirstStartBuildsTheWindowWithDefaults)
{
    ScopedWorkingDirectory cwd;
    testing::internal::CaptureStdout();
    Quillet window;
    testing::internal::GetCapturedStdout();

    EXPECT_EQ(window.windowTitle(), "Quillet");
    EXPECT_EQ(window.size(), QSize(800, 600));
    EXPECT_FALSE(window.windowIcon().isNull());
    const auto menus = window.menuBar()->actions();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), "Options");
    EXPECT_EQ(menus[1]->text(), "Help");
    EXPECT_EQ(menuTexts(window.getMnuOptions()),
              (QStringList{"ASIO", "Direct Sound", "Set DRC Application Directory"}));
    EXPECT_EQ(menuTexts(window.getMnuHelp()), (QStringList{"Quillet Help", "About Quillet"}));

    QTabWidget *tabs = window.getTabbedPaneMain();
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles << tabs->tabText(i);
    EXPECT_EQ(titles,
              (QStringList{"Record Sweep", "Target Designer", "Generate Standard Filters", "Generate Custom Filters"}));
    EXPECT_EQ(tabs->currentIndex(), 0);

    EXPECT_FALSE(window.getMnuRdoAsio()->isChecked());
    EXPECT_FALSE(window.getMnuRdoDirectSound()->isChecked());
    EXPECT_EQ(window.getOptions().getRoomCorrectionRoot(), QDir::currentPath());
}

TEST(Quillet, DriverItemsAreExclusiveAndSetTheDriverType)
{
    ScopedWorkingDirectory cwd;
    testing::internal::CaptureStdout();
    Quillet window;
    testing::internal::GetCapturedStdout();
    window.getMnuRdoAsio()->trigger();
    EXPECT_EQ(window.getOptions().getDriverType(), InterfaceDriverType::ASIO);
    window.getMnuRdoDirectSound()->trigger();
    EXPECT_EQ(window.getOptions().getDriverType(), InterfaceDriverType::DIRECT_SOUND);
    EXPECT_FALSE(window.getMnuRdoAsio()->isChecked());
    EXPECT_TRUE(window.getMnuRdoDirectSound()->isChecked());
}

TEST(Quillet, CloseSavesAndTheNextStartRestores)
{
    const std::pair<InterfaceDriverType, bool> drivers[] = {{InterfaceDriverType::ASIO, true},
                                                            {InterfaceDriverType::DIRECT_SOUND, false}};
    for (const auto &[driver, asio] : drivers) {
        ScopedWorkingDirectory cwd;
        {
            testing::internal::CaptureStdout();
            Quillet window;
            testing::internal::GetCapturedStdout();
            window.getOptions().setDriverType(driver);
            window.getOptions().setRoomCorrectionRoot("/no/such/folder");
            closeWindow(window);
        }
        ASSERT_TRUE(QFileInfo::exists(cwd.filePath("QuilletOptions.data")));
        Quillet again;
        EXPECT_EQ(again.getMnuRdoAsio()->isChecked(), asio);
        EXPECT_EQ(again.getMnuRdoDirectSound()->isChecked(), !asio);
        EXPECT_EQ(again.getOptions().getRoomCorrectionRoot(), QString("/no/such/folder"));
    }
}

TEST(Quillet, SetDrcDirectoryCancelKeepsAndApproveChangesTheFolder)
{
    ScopedWorkingDirectory cwd;
    QDir(cwd.path()).mkdir("chosen");
    testing::internal::CaptureStdout();
    Quillet window;
    testing::internal::GetCapturedStdout();
    const auto before = window.getOptions().getRoomCorrectionRoot();
    bool shown = false;

    answerFolderChooser(window, QString(), shown);
    window.getMnuItmSetDrcDirectory()->trigger();
    EXPECT_TRUE(shown) << "the chooser never came up, so cancelling was not tried";
    EXPECT_EQ(window.getOptions().getRoomCorrectionRoot(), before);

    const QString chosen = cwd.filePath("chosen");
    answerFolderChooser(window, chosen, shown);
    window.getMnuItmSetDrcDirectory()->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(window.getOptions().getRoomCorrectionRoot(), chosen);
}

TEST(Quillet, ChoosingAToolFolderRechecksBothFilterTabs)
{
    ScopedWorkingDirectory cwd;
    const QString recorded = cwd.filePath("recorded");
    recordBoth(recorded, "44100");
    const QString empty = cwd.filePath("empty");
    QDir(cwd.path()).mkdir("empty");
    testing::internal::CaptureStdout();
    Quillet window;
    testing::internal::GetCapturedStdout();
    StandardFiltersPanel *standard = window.getStandardFiltersPanel();
    CustomizedFilterPanel *custom = window.getCustomizedFilterPanel();
    ASSERT_FALSE(standard->getBtnGenerateFilters()->isEnabled());
    ASSERT_FALSE(custom->getBtnGenerateCustomFilter()->isEnabled());

    bool shown = false;
    answerFolderChooser(window, recorded, shown);
    window.getMnuItmSetDrcDirectory()->trigger();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(standard->getBtnGenerateFilters()->isEnabled());
    EXPECT_TRUE(custom->getBtnGenerateCustomFilter()->isEnabled());
    EXPECT_TRUE(custom->getSldLowFrequencyStrength()->isEnabled());
    // As on a first start: the Soft template of 44100 positions the sliders.
    EXPECT_EQ(custom->getSldLowFrequencyStrength()->value(), 19);
    EXPECT_EQ(standard->getLblStatus()->text(), "Status:");

    answerFolderChooser(window, empty, shown);
    window.getMnuItmSetDrcDirectory()->trigger();
    ASSERT_TRUE(shown);
    EXPECT_FALSE(standard->getBtnGenerateFilters()->isEnabled());
    EXPECT_FALSE(custom->getBtnGenerateCustomFilter()->isEnabled());
    const QString why = "Status: No recordings at 44100: record both speakers on the Record Sweep tab first";
    EXPECT_EQ(standard->getLblStatus()->text(), why);
    EXPECT_EQ(custom->getLblStatus()->text(), why);
}

TEST(Quillet, ClosingTheWindowLeavesLaterDialogsWorking)
{
    ScopedWorkingDirectory cwd;
    {
        testing::internal::CaptureStdout();
        Quillet window;
        testing::internal::GetCapturedStdout();
        closeWindow(window);
    }
    // A later window of the same process still gets answers from its chooser.
    testing::internal::CaptureStdout();
    Quillet window;
    testing::internal::GetCapturedStdout();
    bool shown = false;
    QDir(cwd.path()).mkdir("later");
    answerFolderChooser(window, cwd.filePath("later"), shown);
    window.getMnuItmSetDrcDirectory()->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(window.getOptions().getRoomCorrectionRoot(), cwd.filePath("later"));
}

TEST(Quillet, LongStatusTextsWrapInsideTheirTabAndKeepTheWindowsWidth)
{
    ScopedWorkingDirectory cwd;
    testing::internal::CaptureStdout();
    Quillet window;
    testing::internal::GetCapturedStdout();
    window.show();
    QStringList failures;
    for (const QString type : {"erb", "minimal", "soft", "normal", "strong"})
        failures << type + " 44100 (see drcOutputLeft44100" + type + ".txt)";
    const QString status = "Finished generating filters; failed: " + failures.join(", ");

    const std::pair<int, QLabel *> tabs[] = {
        {2, window.getStandardFiltersPanel()->getLblStatus()},
        {3, window.getCustomizedFilterPanel()->getLblStatus()},
    };
    for (const auto &[index, label] : tabs) {
        SCOPED_TRACE(index);
        window.getTabbedPaneMain()->setCurrentIndex(index);
        window.getStandardFiltersPanel()->setStatus(status);
        window.getCustomizedFilterPanel()->setStatus(status);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        EXPECT_EQ(window.width(), 800);
        EXPECT_LE(window.minimumSizeHint().width(), 800);
        EXPECT_EQ(label->text(), "Status: " + status);
        // The whole text is there, on more lines than one, inside the tab.
        EXPECT_LE(label->geometry().right(), label->parentWidget()->width());
        EXPECT_GT(label->height(), 2 * label->fontMetrics().height());
    }
}

TEST(Quillet, FirstStartFindsTheRecordingsOfTheDefaultToolFolder)
{
    ScopedWorkingDirectory cwd;
    QDir(cwd.path()).mkpath("drc-3.2.0/sample");
    for (const char *name : {"LeftSpeakerImpulseResponse44100.pcm", "RightSpeakerImpulseResponse44100.pcm"}) {
        QFile file(cwd.filePath(QStringLiteral("drc-3.2.0/sample/") + QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    testing::internal::CaptureStdout();
    Quillet window;
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(window.getStandardFiltersPanel()->getBtnGenerateFilters()->isEnabled());
    EXPECT_TRUE(window.getCustomizedFilterPanel()->getSldLowFrequencyStrength()->isEnabled());
    EXPECT_TRUE(window.getCustomizedFilterPanel()->getBtnGenerateCustomFilter()->isEnabled());
    // As on any later start: the Soft template of 44100 positions the sliders.
    EXPECT_EQ(window.getCustomizedFilterPanel()->getSldLowFrequencyStrength()->value(), 19);
}
