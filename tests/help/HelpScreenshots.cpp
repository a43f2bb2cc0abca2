// Saves pictures of Quillet's own window for the help pages, so that they show
// the program as it is built today:
//   help_screenshots OUTPUT_FOLDER [HELP_WINDOW_PICTURE]
// The program starts in the working directory it is given, which becomes the
// tool folder as on a first start. With a second argument it also saves the
// help window as it opens, for checking its looks.
#include "app/Quillet.h"
#include "help/HelpWindow.h"
#include "help/HtmlFrame.h"
#include "help/HtmlViewer.h"
#include "screens/CustomizedFilterPanel.h"
#include "screens/FilterVerification.h"
#include "screens/LevelMeter.h"
#include "screens/RecordSweepPanel.h"
#include "screens/ResultsPanel.h"
#include "screens/StandardFiltersPanel.h"
#include "screens/UseFilterAction.h"
#include "screens/UseFilterWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <cstdio>
#include <functional>

namespace {

// Wide enough to sit in the help page's frame without scrolling sideways.
constexpr int pictureWidth = 500;

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// A thin frame sets a picture off from the page around it.
QPixmap framed(QPixmap picture)
{
    QPainter painter(&picture);
    painter.setPen(QColor(150, 150, 150));
    painter.drawRect(0, 0, picture.width() - 1, picture.height() - 1);
    return picture;
}

bool save(const QPixmap &picture, const QString &folder, const QString &name)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    if (!picture.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

QPixmap scaled(const QPixmap &picture)
{
    return picture.width() <= pictureWidth ? picture : picture.scaledToWidth(pictureWidth, Qt::SmoothTransformation);
}

// The window with one menu dropped down, cut to the corner that shows it.
QPixmap withMenu(Quillet &window, QMenu *menu)
{
    QPixmap picture = window.grab();
    QMenuBar *bar = window.menuBar();
    const QPoint corner = bar->mapTo(&window, bar->actionGeometry(menu->menuAction()).bottomLeft());
    menu->ensurePolished();
    menu->adjustSize();
    const QPixmap dropped = menu->grab();
    {
        QPainter painter(&picture);
        painter.drawPixmap(corner, dropped);
    }
    const QRect shown(0, 0, std::min(picture.width(), corner.x() + dropped.width() + 160),
                      std::min(picture.height(), corner.y() + dropped.height() + 40));
    return picture.copy(shown);
}

// Presses a tab's generate button and waits for its run to end, so that the
// picture shows the progress strip of a finished run. Without recordings the
// button stays disabled and the tab is shown as a first start finds it.
void finishRun(QPushButton *generate, QLabel *status)
{
    if (!generate->isEnabled())
        return;
    generate->click();
    QElapsedTimer clock;
    clock.start();
    // The button comes back once the run's final status is shown.
    while (!generate->isEnabled() && clock.elapsed() < 300000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    settle();
    std::printf("%s (%.1f s)\n", qPrintable(status->text()), clock.elapsed() / 1000.0);
}

// Lets the program work until `done` holds or `ms` have passed.
bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    settle();
    return done();
}

// Selects the device named `name` in a device list; false when it is not listed.
bool choose(QListView *list, const QString &name)
{
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        if (index.data().toString() == name) {
            list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            return true;
        }
    }
    return false;
}

// The set-ups window of the first filter the standard run made; nothing when
// the run made none.
bool useFilterPicture(StandardFiltersPanel &tab, const QString &folder)
{
    UseFilterAction *action = tab.getUseFilterAction();
    if (!action->isVisible()) {
        std::fprintf(stderr, "no filter was made: the set-ups picture stays as it is\n");
        return true;
    }
    // EasyEffects' copy goes to a home inside the tool folder, which is a fresh one.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QDir::current().absoluteFilePath(QStringLiteral("home")).toUtf8());
    action->getBtnUseFilter()->click();
    qputenv("HOME", home);
    UseFilterWindow *window = action->window();
    window->resize(640, 560);
    settle();
    std::printf("%s\n", qPrintable(window->getLblStatus()->text()));
    const bool ok = save(framed(scaled(window->grab())), folder, QStringLiteral("UseThisFilter.png"));
    window->close();
    return ok;
}

// The Record Sweep tab during a level check and after a recording, on the
// sound server's "pulse" device, when there is one to play into.
bool recordSweepPictures(Quillet &window, const QString &folder)
{
    RecordSweepPanel *sweep = window.getRecordSweepPanel();
    window.getTabbedPaneMain()->setCurrentWidget(sweep);
    sweep->getBtnInterfaces()->click();
    waitFor([&] { return !sweep->isBusy(); }, 60000);
    if (!choose(sweep->getLstInterfaces(), QStringLiteral("pulse")) ||
        !choose(sweep->getLstRecordingInterfaces(), QStringLiteral("pulse"))) {
        std::fprintf(stderr, "no \"pulse\" device: the level check and recording pictures stay as they are\n");
        return true;
    }
    // The test server's sink runs at 48000 Hz; a stream at its own rate keeps up.
    if (const int rate = sweep->getCboSamplingRate()->findText(QStringLiteral("48000")); rate >= 0)
        sweep->getCboSamplingRate()->setCurrentIndex(rate);
    sweep->getBtnCheckLevels()->click();
    waitFor([&] { return sweep->getLevelMeter()->getLblLevel()->text().startsWith("Left"); }, 20000);
    // A few readings in, the countdown under way.
    waitFor([] { return false; }, 3000);
    bool ok = save(framed(scaled(window.grab())), folder, QStringLiteral("RecordSweepLevelCheck.png"));
    sweep->getBtnCheckLevels()->click();
    waitFor([&] { return !sweep->isBusy(); }, 20000);
    sweep->getBtnRecord()->click();
    waitFor([&] { return !sweep->isBusy(); }, 300000);
    std::printf("%s\n", qPrintable(sweep->getLblStatus()->text()));
    return save(framed(scaled(window.grab())), folder, QStringLiteral("RecordSweepCheck.png")) && ok;
}

// Selects `text` in a box; false when it is not offered.
bool select(QComboBox *box, const QString &text)
{
    const int index = box->findText(text);
    if (index >= 0)
        box->setCurrentIndex(index);
    return index >= 0;
}

// A soft filter made from the recording at 48000 Hz, both speakers measured
// through it, and the Results tab showing the measurement beside the
// prediction: the pictures of measuring through a filter.
bool measureThroughPictures(Quillet &window, const QString &folder)
{
    const QString rate = QStringLiteral("48000");
    StandardFiltersPanel *standard = window.getStandardFiltersPanel();
    window.getTabbedPaneMain()->setCurrentWidget(standard);
    settle();
    if (!select(standard->getCboSamplingRate(), rate)) {
        std::fprintf(stderr, "no recording at 48000 Hz: the pictures of measuring through a filter stay as they are\n");
        return true;
    }
    for (QCheckBox *type : {standard->getChkERB(), standard->getChkMinimal(), standard->getChkSoft(),
                            standard->getChkNormal(), standard->getChkStrong()})
        type->setChecked(type == standard->getChkSoft());
    finishRun(standard->getBtnGenerateFilters(), standard->getLblStatus());

    RecordSweepPanel *sweep = window.getRecordSweepPanel();
    window.getTabbedPaneMain()->setCurrentWidget(sweep);
    settle();
    FilterVerification *verification = sweep->getFilterVerification();
    if (!select(verification->getCboFilter(), QStringLiteral("Stereo48000SOFT.wav")) ||
        !verification->getBtnMeasure()->isEnabled()) {
        std::fprintf(stderr, "no soft filter at 48000 Hz to measure through\n");
        return false;
    }
    verification->getBtnMeasure()->click();
    waitFor([&] { return !sweep->isBusy(); }, 300000);
    std::printf("%s\n", qPrintable(sweep->getLblStatus()->text()));
    bool ok = save(framed(scaled(window.grab())), folder, QStringLiteral("RecordSweepThroughFilter.png"));

    ResultsPanel *results = window.getResultsPanel();
    window.getTabbedPaneMain()->setCurrentWidget(results);
    settle();
    select(results->getCboSamplingRate(), rate);
    waitFor([&] { return !results->isComputing(); }, 120000);
    return save(framed(scaled(window.grab())), folder, QStringLiteral("ResultsThroughFilter.png")) && ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: help_screenshots OUTPUT_FOLDER [HELP_WINDOW_PICTURE]\n");
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(folder));
        return 1;
    }

    auto *window = new Quillet;
    window->show();
    settle();

    bool ok = true;
    QTabWidget *tabs = window->getTabbedPaneMain();
    const struct {
        int tab;
        const char *name;
    } tabPictures[] = {
        {0, "RecordSweepTab.png"},   {1, "TargetDesignerTab.png"}, {2, "StandardFiltersTab.png"},
        {3, "CustomFiltersTab.png"}, {4, "ResultsTab.png"},
    };
    for (const auto &shot : tabPictures) {
        tabs->setCurrentIndex(shot.tab);
        settle();
        if (shot.tab == 2) {
            finishRun(window->getStandardFiltersPanel()->getBtnGenerateFilters(),
                      window->getStandardFiltersPanel()->getLblStatus());
            ok = useFilterPicture(*window->getStandardFiltersPanel(), folder) && ok;
        }
        if (shot.tab == 3)
            finishRun(window->getCustomizedFilterPanel()->getBtnGenerateCustomFilter(),
                      window->getCustomizedFilterPanel()->getLblStatus());
        if (shot.tab == 4)
            waitFor([&] { return !window->getResultsPanel()->isComputing(); }, 120000);
        ok = save(framed(scaled(window->grab())), folder, QString::fromLatin1(shot.name)) && ok;
        if (shot.tab == 1)
            ok = save(framed(scaled(window->grab())), folder, QStringLiteral("QuilletWindow.png")) && ok;
    }
    ok = recordSweepPictures(*window, folder) && ok;
    ok = measureThroughPictures(*window, folder) && ok;
    tabs->setCurrentIndex(0);
    settle();
    ok = save(framed(withMenu(*window, window->getMnuOptions())), folder, QStringLiteral("OptionsMenu.png")) && ok;
    ok = save(framed(withMenu(*window, window->getMnuHelp())), folder, QStringLiteral("HelpMenu.png")) && ok;

    if (argc > 2) {
        const QString helpPicture = QString::fromLocal8Bit(argv[2]);
        auto *help = new HelpWindow(QStringLiteral("Quillet Help"),
                                    HelpWindow::pageLocation(QStringLiteral("HelpFrameset.html")));
        settle();
        ok = save(help->grab(), QFileInfo(helpPicture).absolutePath(), QFileInfo(helpPicture).fileName()) && ok;
        // A few sections as a contents entry shows them.
        HtmlFrame *contents = help->getEditorpane()->frames().constFirst();
        for (const char *anchor : {"options", "targetDesigner", "standardFilters", "customFilters", "convolverCplay"}) {
            for (const HtmlFrame::Link &link : contents->links()) {
                if (link.url.fragment() == QLatin1String(anchor))
                    help->hyperlinkUpdate({link.url, link.target, contents->frameName()});
            }
            settle();
            ok = save(help->grab(), QFileInfo(helpPicture).absolutePath(),
                      QLatin1String(anchor) + u'-' + QFileInfo(helpPicture).fileName()) &&
                 ok;
        }
        auto *about = new HelpWindow(QStringLiteral("About Quillet"),
                                     HelpWindow::pageLocation(QStringLiteral("AboutQuillet.html")));
        settle();
        ok = save(about->grab(), QFileInfo(helpPicture).absolutePath(),
                  QStringLiteral("About-") + QFileInfo(helpPicture).fileName()) &&
             ok;
        delete help;
        delete about;
    }

    // Deleting rather than closing: a close would save the settings file.
    delete window;
    return ok ? 0 : 1;
}
