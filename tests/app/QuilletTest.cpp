/*
 * Drives the main window the way a user would and checks what reaches its menus, tabs, status
 * lines and the files it writes. Window tests run in a ScopedWorkingDirectory declared before the
 * window, because the settings file, the geometry file and the default tool folder belong to the
 * current directory, which must outlast the window. Helpers put together fake tool folders and
 * queue an answer for the folder chooser, and that answer has to be queued before the menu item is
 * triggered. Restart tests destroy or close one window and then start another in the same
 * directory.
 */
#include "app/Quillet.h"
#include "ScopedWorkingDirectory.h"
#include "help/HelpWindow.h"
#include "help/HtmlFrame.h"
#include "help/HtmlViewer.h"
#include "screens/CustomizedFilterPanel.h"
#include "screens/RecordSweepPanel.h"
#include "screens/ResultsPanel.h"
#include "screens/StandardFiltersPanel.h"
#include "settings/Options.h"
#include "tools/Diagnostics.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Keeps menu order, so comparing the result with a list pins the order and the number of entries
// as well as their texts.
QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << action->text();
    return texts;
}

// Goes through QWidget::close(), the route by which the tests expect the settings to be written.
// The object stays with the caller, who may still read its state afterwards.
void closeWindow(Quillet &window)
{
    window.show();
    window.close();
}

// Both impulse files of `rate` in the sample folder of the tool folder `root`.
void recordBoth(const QString &root, const QString &rate)
{
    // QFile::open creates no folders, so the path comes first. mkpath also succeeds on an existing
    // path, which lets a test add a second rate to the same root.
    QDir(root).mkpath("drc-3.2.0/sample");
    for (const QString &side : {QStringLiteral("Left"), QStringLiteral("Right")}) {
        QFile file(root + "/drc-3.2.0/sample/" + side + "SpeakerImpulseResponse" + rate + ".pcm");
        // Opening for writing creates an empty file, and its presence is enough for these tests. A
        // failed ASSERT leaves only this helper; the calling test would carry on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
}

// The programs a tool folder holds, as empty stand-ins: enough for the
// folder to count as one when it is chosen.
void placeTools(const QString &root)
{
    for (const char *tool : {"drc-3.2.0/sample/drc.exe", "sox-14.3.2/sox.exe", "Rec_imp.win32/rec_impDS.exe"}) {
        const QString path = root + QLatin1Char('/') + QLatin1String(tool);
        // Each program sits in its own subfolder, so the parent is made for each one, e.g.
        // sox-14.3.2 before sox.exe.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
}

// Answers the next "Set DRC Application Directory" chooser once it is up:
// approves `folder`, or cancels when `folder` is empty. `shown` tells whether
// the chooser was really there to answer.
void answerFolderChooser(Quillet &window, const QString &folder, bool &shown)
{
    // Cleared on each call, so a variable reused for a second choice cannot carry over the answer
    // of the first.
    shown = false;
    // The trigger that follows returns only after the chooser is answered, so the answer is queued
    // beforehand and runs inside the dialog's event loop. `folder` is copied, but `shown` is a
    // reference and must outlive the timer. With the window as context, the call is dropped if the
    // window goes first.
    QTimer::singleShot(0, &window, [&window, folder, &shown] {
        QFileDialog *dialog = window.getFcDrcDirectory();
        shown = dialog && dialog->isVisible();
        // `shown` is already false here, so the caller's check reports the missing dialog.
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
        // accept() is protected in QFileDialog, so it is called by name through the meta-object
        // system.
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

} // namespace

TEST(Quillet, FirstStartBuildsTheWindowWithDefaults)
{
    ScopedWorkingDirectory cwd;
    // GoogleTest allows one capture of standard output at a time, so each capture is ended before
    // the next begins. The text is dropped; it would only clutter the test log.
    testing::internal::CaptureStdout();
    Quillet window;
    testing::internal::GetCapturedStdout();

    EXPECT_EQ(window.windowTitle(), "Quillet");
    EXPECT_EQ(window.size(), QSize(800, 600));
    EXPECT_FALSE(window.windowIcon().isNull());
    const auto menus = window.menuBar()->actions();
    // An ASSERT, because the next lines index into the list.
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
    EXPECT_EQ(titles, (QStringList{"Record Sweep", "Target Designer", "Generate Standard Filters",
                                   "Generate Custom Filters", "Results"}));
    EXPECT_EQ(tabs->currentIndex(), 0);

    // Without a settings file neither driver is preselected; the user has to choose one.
    EXPECT_FALSE(window.getMnuRdoAsio()->isChecked());
    EXPECT_FALSE(window.getMnuRdoDirectSound()->isChecked());
    // The default tool folder is the directory the program was started in.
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
    // Choosing the second driver must also clear the first, which the two checks below confirm.
    window.getMnuRdoDirectSound()->trigger();
    EXPECT_EQ(window.getOptions().getDriverType(), InterfaceDriverType::DIRECT_SOUND);
    EXPECT_FALSE(window.getMnuRdoAsio()->isChecked());
    EXPECT_TRUE(window.getMnuRdoDirectSound()->isChecked());
}

TEST(Quillet, CloseSavesAndTheNextStartRestores)
{
    // The bool is the expected state of the ASIO item after the restart; the Direct Sound item is
    // expected to be its opposite. Trying both drivers shows that the restored choice comes from
    // the file and not from a fixed default.
    const std::pair<InterfaceDriverType, bool> drivers[] = {{InterfaceDriverType::ASIO, true},
                                                            {InterfaceDriverType::DIRECT_SOUND, false}};
    for (const auto &[driver, asio] : drivers) {
        ScopedWorkingDirectory cwd;
        {
            // The first window lives in its own block, so it is closed and destroyed before the
            // second one reads the file.
            testing::internal::CaptureStdout();
            Quillet window;
            testing::internal::GetCapturedStdout();
            window.getOptions().setDriverType(driver);
            // The folder does not exist on purpose: it must come back unchanged, not be replaced
            // by the default.
            window.getOptions().setRoomCorrectionRoot("/no/such/folder");
            closeWindow(window);
        }
        ASSERT_TRUE(QFileInfo::exists(cwd.filePath("QuilletOptions.data")));
        // Starts in the same working directory and so picks up the file just written.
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

    // An empty folder name makes the helper cancel the dialog.
    answerFolderChooser(window, QString(), shown);
    window.getMnuItmSetDrcDirectory()->trigger();
    EXPECT_TRUE(shown) << "the chooser never came up, so cancelling was not tried";
    EXPECT_EQ(window.getOptions().getRoomCorrectionRoot(), before);

    const QString chosen = cwd.filePath("chosen");
    // The same variable serves both choices, since the helper resets it first.
    answerFolderChooser(window, chosen, shown);
    window.getMnuItmSetDrcDirectory()->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(window.getOptions().getRoomCorrectionRoot(), chosen);
}

TEST(Quillet, ChoosingAToolFolderRechecksBothFilterTabs)
{
    ScopedWorkingDirectory cwd;
    const QString recorded = cwd.filePath("recorded");
    // Both folders get the tools and only this one gets recordings, so a difference between the
    // two choices below can come only from the recordings.
    recordBoth(recorded, "44100");
    placeTools(recorded);
    const QString empty = cwd.filePath("empty");
    QDir(cwd.path()).mkdir("empty");
    placeTools(empty);
    testing::internal::CaptureStdout();
    Quillet window;
    testing::internal::GetCapturedStdout();
    StandardFiltersPanel *standard = window.getStandardFiltersPanel();
    CustomizedFilterPanel *custom = window.getCustomizedFilterPanel();
    // The window starts on the working directory itself, which holds no recordings at its top
    // level, so neither tab can generate yet.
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

    // Moving to a folder without recordings must switch the buttons off again, not leave them as
    // the earlier choice set them.
    answerFolderChooser(window, empty, shown);
    window.getMnuItmSetDrcDirectory()->trigger();
    ASSERT_TRUE(shown);
    EXPECT_FALSE(standard->getBtnGenerateFilters()->isEnabled());
    EXPECT_FALSE(custom->getBtnGenerateCustomFilter()->isEnabled());
    const QString why = "Status: No recordings at 44100: record both speakers on the Record Sweep tab first";
    EXPECT_EQ(standard->getLblStatus()->text(), why);
    EXPECT_EQ(custom->getLblStatus()->text(), why);
}

TEST(Quillet, AChosenFolderThatIsNoToolFolderIsSaidAtOnceWithWhatItLacks)
{
    ScopedWorkingDirectory cwd;
    const QString notes = cwd.filePath("notes");
    QDir().mkpath(notes + "/sox-14.3.2");
    // Only one of the three programs is present, so the message has to name exactly the other two.
    // The temporary QFile creates the file and closes it at the end of the statement.
    QFile(notes + "/sox-14.3.2/sox.exe").open(QIODevice::WriteOnly);
    testing::internal::CaptureStdout();
    Quillet window;
    testing::internal::GetCapturedStdout();

    bool shown = false;
    answerFolderChooser(window, notes, shown);
    window.getMnuItmSetDrcDirectory()->trigger();
    ASSERT_TRUE(shown);
    // The expected text is built with the platform's own separator, so the same test holds on
    // Windows and on Unix.
    const QString sep = QDir::separator();
    const QString said = "Status: " + QDir::toNativeSeparators(notes) + " is not a tool folder: it lacks drc-3.2.0" +
                         sep + "sample" + sep + "drc.exe and Rec_imp.win32" + sep +
                         "rec_impDS.exe; quillet-tool-folder \"" + QDir::toNativeSeparators(notes) +
                         "\" makes one there";
    EXPECT_EQ(window.getRecordSweepPanel()->getLblStatus()->text(), said);
    EXPECT_EQ(window.getStandardFiltersPanel()->getLblStatus()->text(), said);
    EXPECT_EQ(window.getResultsPanel()->getLblStatus()->text(), said);
    // With a separator of / no backslash may occur, and with a backslash no / may occur.
    EXPECT_FALSE(said.contains(sep == "/" ? "\\" : "/")) << "one kind of separator only";

    // The next choice starts where the tool folder is now.
    QString startedAt;
    // Queued ahead of the cancelling answer, so it reads the start directory before that answer's
    // selectFile can move the dialog elsewhere.
    QTimer::singleShot(0, &window, [&window, &startedAt] {
        if (QFileDialog *dialog = window.getFcDrcDirectory())
            startedAt = QFileInfo(dialog->directory().absolutePath()).canonicalFilePath();
    });
    answerFolderChooser(window, QString(), shown);
    window.getMnuItmSetDrcDirectory()->trigger();
    ASSERT_TRUE(shown);
    // Both sides are made canonical, because a temporary folder may be reached through a symbolic
    // link and then have two spellings.
    EXPECT_EQ(startedAt, QFileInfo(notes).canonicalFilePath());
}

TEST(Quillet, TheResultsTabOnShowLooksAtANewToolFolderAndNewRecordingsAtOnce)
{
    ScopedWorkingDirectory cwd;
    const QString recorded = cwd.filePath("recorded");
    recordBoth(recorded, "44100");
    testing::internal::CaptureStdout();
    Quillet window;
    testing::internal::GetCapturedStdout();
    window.show();
    ResultsPanel *results = window.getResultsPanel();
    // Results has to be the tab on show before the folder changes, since the test is about
    // refreshing a tab that is already visible.
    window.getTabbedPaneMain()->setCurrentWidget(results);
    ASSERT_EQ(results->getCboSamplingRate()->count(), 0);

    bool shown = false;
    answerFolderChooser(window, recorded, shown);
    window.getMnuItmSetDrcDirectory()->trigger();
    ASSERT_TRUE(shown);
    // Told by the window, not found later by watching the folder.
    EXPECT_EQ(results->getCboSamplingRate()->count(), 1);

    // Adds a second rate beside 44100, so the list must grow from one entry to two.
    recordBoth(recorded, "48000");
    // Emitted by hand in place of a real recording, to test the window's connection without any
    // audio device.
    emit window.getRecordSweepPanel()->recordingsChanged();
    EXPECT_EQ(results->getCboSamplingRate()->count(), 2);
}

TEST(Quillet, ClosingTheWindowLeavesLaterDialogsWorking)
{
    ScopedWorkingDirectory cwd;
    {
        testing::internal::CaptureStdout();
        Quillet window;
        testing::internal::GetCapturedStdout();
        // The first window is closed and destroyed while the application object lives on, so
        // whatever it changed for the whole process would show in the second window.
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
    // Builds five entries such as "erb 44100 (see drcOutputLeft44100erb.txt)", which together are
    // far too long for one line of an 800 pixel window.
    for (const QString type : {"erb", "minimal", "soft", "normal", "strong"})
        failures << type + " 44100 (see drcOutputLeft44100" + type + ".txt)";
    const QString status = "Finished generating filters; failed: " + failures.join(", ");

    // The numbers are tab positions: 2 is Generate Standard Filters and 3 is Generate Custom
    // Filters. A reordering of the tabs has to be followed here.
    const std::pair<int, QLabel *> tabs[] = {
        {2, window.getStandardFiltersPanel()->getLblStatus()},
        {3, window.getCustomizedFilterPanel()->getLblStatus()},
    };
    for (const auto &[index, label] : tabs) {
        SCOPED_TRACE(index);
        window.getTabbedPaneMain()->setCurrentIndex(index);
        // Both tabs get the long text in each round, because a page that is not on show can also
        // push up the least width of the tab widget.
        window.getStandardFiltersPanel()->runListener().setStatus(status);
        window.getCustomizedFilterPanel()->runListener().setStatus(status);
        // Layout work is posted as events, and a label that wraps can cause another round of it.
        // Several passes let the geometry settle before it is measured.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        EXPECT_EQ(window.width(), 800);
        // The width alone could look right while the layout already asks for more, so the least
        // size is checked too.
        EXPECT_LE(window.minimumSizeHint().width(), 800);
        EXPECT_EQ(label->text(), "Status: " + status);
        // The whole text is there, on more lines than one, inside the tab.
        EXPECT_LE(label->geometry().right(), label->parentWidget()->width());
        // More than twice the font height means the text really wrapped; a single line with some
        // margin would not reach it.
        EXPECT_GT(label->height(), 2 * label->fontMetrics().height());
    }
}

TEST(Quillet, FirstStartFindsTheRecordingsOfTheDefaultToolFolder)
{
    ScopedWorkingDirectory cwd;
    // The recordings go straight into the working directory, which a first start takes as its tool
    // folder. They must be there before the window is built, because nothing tells it to look
    // again.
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

#ifdef Q_OS_UNIX
TEST(Quillet, AnUnreadableWorkingDirectoryLeavesTheToolFolderUnset)
{
    ScopedWorkingDirectory cwd;
    // Deeper than the system's path limit, reached step by step with relative
    // names, so the process can live there but cannot read where it is.
    const QByteArray step(200, 'd');
    // Each step adds 201 characters with its slash, so 25 steps make over 5000, beyond the 4096 of
    // Linux. `depth` lives outside the loop because the clean-up below has to climb the same
    // number of levels.
    int depth = 0;
    for (; depth < 25; ++depth)
        ASSERT_TRUE(::mkdir(step.constData(), 0700) == 0 && ::chdir(step.constData()) == 0);
    ASSERT_TRUE(QDir::currentPath().isEmpty()) << "the path limit was not passed";

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    {
        Quillet window;
        // The root is an optional; with no readable directory it must stay without a value instead
        // of holding an empty path.
        EXPECT_FALSE(window.getOptions().getRoomCorrectionRoot());
        EXPECT_FALSE(window.getOptions().getRoomCorrectionRootPath());
    }
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    // The user is told on standard error why no tool folder is set.
    EXPECT_NE(err.find("working directory cannot be read"), std::string::npos) << err;

    // The window may have saved its settings file here; clear the way back up.
    ::unlink(Options::settingsFileName.toLocal8Bit().constData());
    // rmdir removes only empty directories, so each step first moves up and then removes the level
    // just left.
    for (; depth > 0; --depth)
        ASSERT_TRUE(::chdir("..") == 0 && ::rmdir(step.constData()) == 0);
}
#endif

namespace {

// Help windows free themselves on close; a test closes what it opened.
QList<QWidget *> openHelpWindows()
{
    QList<QWidget *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // The visibility check leaves out windows that are closed but still wait for their
        // deferred deletion.
        if (widget->inherits("HelpWindow") && widget->isVisible())
            windows << widget;
    }
    return windows;
}

// A window started without the settings loader's lines on standard output.
std::unique_ptr<Quillet> quietlyStarted()
{
    // Only standard output is captured, so a test that expects lines on standard error captures
    // those itself around this call. The caller owns the returned window.
    testing::internal::CaptureStdout();
    auto window = std::make_unique<Quillet>();
    testing::internal::GetCapturedStdout();
    return window;
}

} // namespace

TEST(Quillet, F1OpensTheHelpAtTheSectionOfTheTabOnShow)
{
    ScopedWorkingDirectory cwd;
    const std::unique_ptr<Quillet> started = quietlyStarted();
    Quillet &window = *started;
    window.show();
    window.activateWindow();
    // Shortcuts of a window fire only while it is active, so the key press has to wait for
    // activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // In tab order: the loop uses the tab index to pick the anchor. The count check that follows
    // keeps that index inside the array.
    const char *const sections[] = {"recordSweep", "targetDesigner", "standardFilters", "customFilters", "results"};
    ASSERT_EQ(window.getTabbedPaneMain()->count(), int(std::size(sections)));
    for (int tab = 0; tab < window.getTabbedPaneMain()->count(); ++tab) {
        window.getTabbedPaneMain()->setCurrentIndex(tab);
        window.getTabbedPaneMain()->currentWidget()->setFocus();
        QTest::keyClick(window.getTabbedPaneMain()->currentWidget(), Qt::Key_F1);
        const QList<QWidget *> help = openHelpWindows();
        ASSERT_EQ(help.size(), 1) << tab;
        auto *shown = qobject_cast<HelpWindow *>(help.constFirst());
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->getEditorpane()->frame("helpFrame")->source(),
                  QUrl(QStringLiteral("qrc:/help/QuilletHelp.html#") + QLatin1String(sections[tab])));
        // Deleted at once rather than closed, so the next round again finds exactly one help
        // window.
        delete shown;
        // The help window took the activation, and the next F1 needs it back on the main window.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
}

TEST(Quillet, F1OpensHelpAndCtrlQClosesThroughTheNormalClose)
{
    ScopedWorkingDirectory cwd;
    testing::internal::CaptureStdout();
    Quillet window;
    testing::internal::GetCapturedStdout();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // From inside a tab, as a user presses them.
    window.getTabbedPaneMain()->setCurrentIndex(2);
    QWidget *inside = window.getTabbedPaneMain()->currentWidget();
    inside->setFocus();

    QTest::keyClick(inside, Qt::Key_F1);
    const QList<QWidget *> help = openHelpWindows();
    ASSERT_EQ(help.size(), 1);
    EXPECT_EQ(help.constFirst()->windowTitle(), "Quillet Help");
    help.constFirst()->close();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Set only in the options and not through the menu, so a checked ASIO item in the next window
    // proves that the shortcut saved the settings.
    window.getOptions().setDriverType(InterfaceDriverType::ASIO);
    QTest::keyClick(inside, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(window.isVisible());
    ASSERT_TRUE(QFileInfo::exists(cwd.filePath("QuilletOptions.data"))) << "Ctrl+Q must save the settings";
    Quillet again;
    EXPECT_TRUE(again.getMnuRdoAsio()->isChecked());
    // The closed help window still waits to be freed; this carries out that deletion before the
    // test ends.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(Quillet, WindowSizeAndPlaceSurviveARestart)
{
    ScopedWorkingDirectory cwd;
    {
        const auto first = quietlyStarted();
        EXPECT_EQ(first->size(), QSize(800, 600));
        first->show();
        // Smaller than the first start, larger than the tabs' least size.
        first->setGeometry(QRect(37, 41, 780, 540));
        // Makes sure the platform took the geometry as asked; otherwise the comparison after the
        // restart would mean nothing.
        ASSERT_EQ(first->geometry(), QRect(37, 41, 780, 540));
        first->close();
    }
    ASSERT_TRUE(QFileInfo::exists(cwd.filePath(Quillet::windowGeometryFileName)));
    {
        const auto second = quietlyStarted();
        // Checked before and after show(), because showing a window can still move or resize it.
        EXPECT_EQ(second->geometry(), QRect(37, 41, 780, 540));
        second->show();
        EXPECT_EQ(second->geometry(), QRect(37, 41, 780, 540));
        second->close();
    }

    // A damaged file is no reason to start oddly sized.
    for (const QByteArray &damaged :
         {QByteArray("[General]\ngeometry=@ByteArray(garbage)\n"), QByteArray("\xff\xfe")}) {
        // The first content is well-formed but its geometry value is not a saved geometry; the
        // second holds no key at all. Both must lead to the first-start size.
        QFile file(cwd.filePath(Quillet::windowGeometryFileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
        file.close();
        EXPECT_EQ(quietlyStarted()->size(), QSize(800, 600)) << damaged.constData();
    }
}

TEST(Quillet, ADamagedSettingsFileIsNamedOnTheFirstTabAndKept)
{
    ScopedWorkingDirectory cwd;
    {
        const auto first = quietlyStarted();
        // A folder unlike the default, so the check for defaults below can tell the two apart.
        first->getOptions().setRoomCorrectionRoot("/home/me/Quillet");
        closeWindow(*first);
    }
    QFile file(cwd.filePath("QuilletOptions.data"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    // Keeps roughly the first two thirds, e.g. 200 of 300 bytes.
    bytes.chop(bytes.size() / 3); // cut off mid-record
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();

    testing::internal::CaptureStderr();
    const auto window = quietlyStarted();
    testing::internal::GetCapturedStderr();
    const QString status = window->getRecordSweepPanel()->getLblStatus()->text();
    // The line number is left open, because it depends on where the cut falls.
    EXPECT_TRUE(status.startsWith("Status: The settings file could not be read (line ")) << status.toStdString();
    EXPECT_TRUE(status.endsWith("; it is kept as QuilletOptions.data.damaged; defaults are in use"))
        << status.toStdString();
    EXPECT_EQ(window->getOptions().getRoomCorrectionRoot(), QDir::currentPath()) << "defaults are in use";
    // Closing writes a new settings file, which must not touch the copy kept aside.
    closeWindow(*window);
    QFile kept(cwd.filePath("QuilletOptions.data.damaged"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), bytes) << "the user's file is kept as it was";
    EXPECT_TRUE(QFileInfo::exists(cwd.filePath("QuilletOptions.data"))) << "a new file is written at close";
}

TEST(Quillet, WhatTheCoreReportsReachesTheWindow)
{
    ScopedWorkingDirectory cwd;
    const auto window = quietlyStarted();
    testing::internal::CaptureStderr();
    // From a worker thread, as a filter run reports.
    std::thread([] {
        // The thread is joined before the check, so the report has been made by then.
        Diagnostics::report("Could not remove drcOutputLeft44100soft.txt: it is in use", "The run goes on.");
    }).join();
    testing::internal::GetCapturedStderr();
    // A report from another thread reaches the window through the event loop, so pending events
    // are run before the status bar is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->statusBar()->currentMessage().toStdString(),
              "Could not remove drcOutputLeft44100soft.txt: it is in use The run goes on.");
}

#ifdef Q_OS_UNIX
TEST(Quillet, AFileSizeLimitIsAWriteErrorNotTheEndOfTheProgram)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // --help writes more than the limit allows to a file on standard output.
    QProcess quillet;
    quillet.setStandardOutputFile(dir.filePath("help.txt"));
    // Runs in the child before the program starts, so the test process keeps its own limits. The
    // default action of SIGXFSZ ends a process, so a normal exit shows that the program itself
    // deals with the signal.
    quillet.setChildProcessModifier([] {
        std::signal(SIGXFSZ, SIG_DFL);
        // Soft and hard limit, both 16 bytes.
        struct rlimit tiny {
            16, 16
        };
        setrlimit(RLIMIT_FSIZE, &tiny);
    });
    quillet.start(QUILLET_PROGRAM, {"--help"});
    ASSERT_TRUE(quillet.waitForFinished(30000));
    EXPECT_EQ(quillet.exitStatus(), QProcess::NormalExit) << "ended by signal " << quillet.exitCode();
    // The write that crosses the limit is cut short there, so exactly 16 bytes arrive.
    EXPECT_EQ(QFileInfo(dir.filePath("help.txt")).size(), 16);
}
#endif

TEST(Quillet, AtStartRecordingsSetAsideByAKilledRecordingComeBackUnlessAnotherQuilletHasTheFolder)
{
    const QString sample = "drc-3.2.0/sample/";
    const QString left44 = sample + "LeftSpeakerImpulseResponse44100.pcm";
    const QString right44 = sample + "RightSpeakerImpulseResponse44100.pcm";
    const QString left48 = sample + "LeftSpeakerImpulseResponse48000.pcm";
    // The same files are laid out twice, so the outcome differs only through the other process.
    for (const bool otherOpen : {false, true}) {
        SCOPED_TRACE(otherOpen ? "another Quillet has the folder open" : "alone");
        ScopedWorkingDirectory cwd;
        QDir().mkpath(sample);
        const auto put = [](const QString &name, const QByteArray &bytes) {
            QFile file(name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        // Killed during the 44100 recording: both earlier ones are aside.
        put(left44 + ".previous", "left");
        put(right44 + ".previous", "right");
        // A new recording in place keeps its name; the older copy stays aside.
        put(left48, "new");
        put(left48 + ".previous", "old");
        QProcess other;
        if (otherOpen) {
            // The window may start only once the helper has written something, the sign that it
            // has the folder; starting earlier would be a race.
            other.start(QUILLET_OTHER_QUILLET, {"hold", cwd.path(), "session"});
            ASSERT_TRUE(other.waitForReadyRead(20000));
        }
        const auto window = quietlyStarted();
        const QString status = window->getRecordSweepPanel()->getLblStatus()->text();
        if (otherOpen) {
            EXPECT_EQ(status, "Status: Another Quillet has this tool folder open; a filter run here waits for its runs "
                              "and recordings, and a recording here cannot start during them");
            // Moving files back could disturb a recording in progress, so they stay under their
            // .previous names.
            EXPECT_FALSE(QFileInfo::exists(left44)) << "the other window may be recording";
        } else {
            EXPECT_EQ(status, "Status: The earlier recordings at 44100 are back in place: a recording that did not "
                              "end had set them aside");
            QFile back(left44);
            ASSERT_TRUE(back.open(QIODevice::ReadOnly));
            EXPECT_EQ(back.readAll(), "left");
            EXPECT_TRUE(QFileInfo::exists(right44));
            EXPECT_FALSE(QFileInfo::exists(left44 + ".previous"));
            EXPECT_TRUE(window->getStandardFiltersPanel()->getBtnGenerateFilters()->isEnabled());
        }
        // Holds in both rounds: a newer recording is never overwritten by the copy set aside.
        QFile kept(left48);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "new");
        EXPECT_TRUE(QFileInfo::exists(left48 + ".previous"));
        closeWindow(*window);
        // Ends the helper's input and then waits for it to finish, before the directory it uses is
        // removed. In the round without a helper there is nothing to wait for.
        other.closeWriteChannel();
        other.waitForFinished(20000);
    }
}

TEST(Quillet, AKeptRecordingTakesTheFilterTabsAndResultsToItsRate)
{
    ScopedWorkingDirectory cwd;
    // Without the recording's word the tabs would stay on 44100 and Results take the highest, 96000.
    recordBoth(cwd.path(), "88200");
    recordBoth(cwd.path(), "96000");
    const std::unique_ptr<Quillet> window = quietlyStarted();
    // Stands in for a finished recording. 88200 is neither the default nor the highest rate, so
    // only this signal can explain the choice.
    emit window->getRecordSweepPanel()->recorded("88200");
    EXPECT_EQ(window->getStandardFiltersPanel()->getCboSamplingRate()->currentText(), "88200");
    EXPECT_EQ(window->getCustomizedFilterPanel()->getCboSamplingRate()->currentText(), "88200");
    window->show();
    // Results is brought up only after the signal, so it must remember the rate until it is shown.
    window->getTabbedPaneMain()->setCurrentWidget(window->getResultsPanel());
    EXPECT_EQ(window->getResultsPanel()->getCboSamplingRate()->currentText(), "88200");
}
