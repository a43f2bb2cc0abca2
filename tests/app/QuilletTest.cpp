#include "app/Quillet.h"
#include "ScopedWorkingDirectory.h"
#include "screens/CustomizedFilterPanel.h"
#include "screens/StandardFiltersPanel.h"
#include "settings/Options.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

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

    QTimer::singleShot(0, [&window] { window.getFcDrcDirectory()->reject(); });
    window.getMnuItmSetDrcDirectory()->trigger();
    EXPECT_EQ(window.getOptions().getRoomCorrectionRoot(), before);

    const QString chosen = cwd.filePath("chosen");
    QTimer::singleShot(0, [&window, chosen] {
        QFileDialog *dialog = window.getFcDrcDirectory();
        dialog->setDirectory(chosen);
        dialog->selectFile(chosen);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    window.getMnuItmSetDrcDirectory()->trigger();
    EXPECT_EQ(window.getOptions().getRoomCorrectionRoot(), chosen);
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

namespace {

// Help windows free themselves on close; a test closes what it opened.
QList<QWidget *> openHelpWindows()
{
    QList<QWidget *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("HelpWindow") && widget->isVisible())
            windows << widget;
    }
    return windows;
}

// A window started without the settings loader's lines on standard output.
std::unique_ptr<Quillet> quietlyStarted()
{
    testing::internal::CaptureStdout();
    auto window = std::make_unique<Quillet>();
    testing::internal::GetCapturedStdout();
    return window;
}

} // namespace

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

    window.getOptions().setDriverType(InterfaceDriverType::ASIO);
    QTest::keyClick(inside, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(window.isVisible());
    ASSERT_TRUE(QFileInfo::exists(cwd.filePath("QuilletOptions.data"))) << "Ctrl+Q must save the settings";
    Quillet again;
    EXPECT_TRUE(again.getMnuRdoAsio()->isChecked());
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
        ASSERT_EQ(first->geometry(), QRect(37, 41, 780, 540));
        first->close();
    }
    ASSERT_TRUE(QFileInfo::exists(cwd.filePath(Quillet::windowGeometryFileName)));
    {
        const auto second = quietlyStarted();
        EXPECT_EQ(second->geometry(), QRect(37, 41, 780, 540));
        second->show();
        EXPECT_EQ(second->geometry(), QRect(37, 41, 780, 540));
        second->close();
    }

    // A damaged file is no reason to start oddly sized.
    for (const QByteArray &damaged :
         {QByteArray("[General]\ngeometry=@ByteArray(garbage)\n"), QByteArray("\xff\xfe")}) {
        QFile file(cwd.filePath(Quillet::windowGeometryFileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
        file.close();
        EXPECT_EQ(quietlyStarted()->size(), QSize(800, 600)) << damaged.constData();
    }
}
