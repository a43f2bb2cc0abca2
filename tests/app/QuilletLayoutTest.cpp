#include "ScopedWorkingDirectory.h"
#include "StandInToolFolder.h"
#include "app/Quillet.h"
#include "screens/ImpulsePlot.h"
#include "screens/RecordSweepPanel.h"
#include "screens/ResultsPanel.h"
#include "settings/Options.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QByteArray duplex()
{
    return "Device: #0#\n  Name = Duplex\n  Probe status = Successful\n  Output channels = 2\n"
           "  Input channels = 2\nSupported sample rates = 44100\n\n";
}

// The controls a user reads or works, as opposed to the panels that hold them.
bool isControl(const QWidget *widget)
{
    return qobject_cast<const QLabel *>(widget) || qobject_cast<const QAbstractButton *>(widget) ||
           qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractItemView *>(widget) ||
           qobject_cast<const QAbstractSlider *>(widget) || qobject_cast<const QProgressBar *>(widget) ||
           qobject_cast<const QChartView *>(widget);
}

// Where `widget` shows on `tab`: its rectangle cut to what each of its
// parents lets through, so a label scrolled out of its area takes no room.
QRect shownRect(const QWidget *widget, const QWidget *tab)
{
    QRect rect(widget->mapTo(tab, QPoint(0, 0)), widget->size());
    for (const QWidget *parent = widget->parentWidget(); parent && parent != tab; parent = parent->parentWidget())
        rect &= QRect(parent->mapTo(tab, QPoint(0, 0)), parent->size());
    return rect & tab->rect();
}

// Every pair of visible controls of `tab` that share pixels, by their texts or class names.
QStringList overlaps(QWidget *tab)
{
    std::vector<QWidget *> controls;
    for (QWidget *widget : tab->findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(tab) || !isControl(widget) || shownRect(widget, tab).isEmpty())
            continue;
        // A combo box's own parts, a list's scroll bars, a chart's inside.
        bool inner = false;
        for (QWidget *up = widget->parentWidget(); up && up != tab; up = up->parentWidget())
            inner = inner || isControl(up);
        if (!inner)
            controls.push_back(widget);
    }
    const auto name = [](const QWidget *widget) {
        if (const auto *label = qobject_cast<const QLabel *>(widget))
            return QStringLiteral("label \"") + label->text().left(30) + QLatin1Char('"');
        if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            return QStringLiteral("button \"") + button->text() + QLatin1Char('"');
        return QString::fromLatin1(widget->metaObject()->className());
    };
    QStringList found;
    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j)
            if (shownRect(controls[i], tab).intersects(shownRect(controls[j], tab)))
                found << name(controls[i]) + QStringLiteral(" over ") + name(controls[j]);
    return found;
}

} // namespace

// At the first start's 800 by 600, after a recording of both speakers with
// every line the check can show, no tab draws one control over another and
// the window keeps its size.
TEST(QuilletLayout, NothingOverlapsAt800By600AndTheWindowNeverGrowsByItself)
{
    ScopedWorkingDirectory cwd;
    StandInToolFolder tools;
    testing::internal::CaptureStdout();
    Quillet window;
    testing::internal::GetCapturedStdout();
    window.getOptions().setRoomCorrectionRoot(tools.path());
    window.getOptions().setDriverType(InterfaceDriverType::DIRECT_SOUND);
    window.resize(800, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    RecordSweepPanel *sweep = window.getRecordSweepPanel();
    tools.setReport(duplex());
    QTest::mouseClick(sweep->getBtnInterfaces(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sweep->isBusy(); }, 60 * 1000));
    for (QListView *list : {sweep->getLstInterfaces(), sweep->getLstRecordingInterfaces()})
        list->selectionModel()->setCurrentIndex(list->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
    tools.setConsole("LeftSpeakerImpulseResponse44100.pcm", "Peak Mic level ( -6.02 dB)\nClock drift: +20.8 ppm\n");
    tools.setConsole("RightSpeakerImpulseResponse44100.pcm",
                     "Peak Mic level ( -20.0 dB)\n@delay 13\n@peak 0.0158\n@noise -70\n");
    QTest::mouseClick(sweep->getBtnRecord(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sweep->isBusy(); }, 60 * 1000));
    ASSERT_TRUE(sweep->getPltRightImpulse()->isVisible()) << sweep->getLblStatus()->text().toStdString();
    QTest::qWait(50);

    QTabWidget *tabs = window.getTabbedPaneMain();
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        // The Results tab computes its curves once it is shown.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.getResultsPanel()->isComputing(); }, 60 * 1000));
        QTest::qWait(100);
        SCOPED_TRACE(tabs->tabText(i).toStdString());
        EXPECT_EQ(window.size(), QSize(800, 600));
        EXPECT_LE(window.minimumSizeHint().height(), 600);
        const QStringList found = overlaps(tabs->widget(i));
        EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
    }
}
