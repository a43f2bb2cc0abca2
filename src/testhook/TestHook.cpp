/*
 * Plays a file of commands against the live window by setting its widgets and clicking its
 * buttons, and logs an answer for each. Everything runs on the window's own thread from one timer
 * callback. While a command waits, nested event loops keep the window painting and its work
 * moving, so the commands still run strictly one after another. A failed command does not stop the
 * ones after it, but it does change the exit code.
 */
#include "TestHook.h"

#include "app/Quillet.h"
#include "screens/CustomizedFilterPanel.h"
#include "screens/RecordSweepPanel.h"
#include "screens/ResultsPanel.h"
#include "screens/StandardFiltersPanel.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>
#include <functional>

namespace {

// For the commands that start work, ok says that the work ended within its time, not that it went
// well; the window's own status in text tells that.
struct Answer {
    bool ok;
    QString text;
};

// Lets the window work until `done` holds or `seconds` have passed.
bool waitFor(const std::function<bool()> &done, int seconds)
{
    // The condition is tested before the clock, so one that already holds succeeds without a
    // pause, and one that comes true during the last pause still counts. A condition that is
    // constantly false makes this a plain pause, which several commands below use.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > seconds * 1000LL)
            return false;
        QEventLoop loop;
        // The timer ends the loop even when no other event arrives, so the condition is looked at
        // about every 50 ms.
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// The tab that holds `panel`, directly or inside a scroll area.
void showTab(Quillet &window, QWidget *panel)
{
    QTabWidget *tabs = window.getTabbedPaneMain();
    for (int i = 0; i < tabs->count(); ++i) {
        // isAncestorOf() is false for the widget itself, so a panel that is the tab's own page
        // needs the direct comparison.
        if (tabs->widget(i) == panel || tabs->widget(i)->isAncestorOf(panel)) {
            tabs->setCurrentIndex(i);
            return;
        }
    }
}

// The text must match an entry exactly, including its case; otherwise the box keeps its choice and
// the caller reports a failure.
bool chooseText(QComboBox *box, const QString &text)
{
    const int index = box->findText(text);
    if (index < 0)
        return false;
    box->setCurrentIndex(index);
    return true;
}

Answer standard(Quillet &window, const QStringList &words)
{
    StandardFiltersPanel *panel = window.getStandardFiltersPanel();
    showTab(window, panel);
    if (!chooseText(panel->getCboSamplingRate(), words.value(1)))
        return {false, QStringLiteral("no rate ") + words.value(1)};
    const QList<std::pair<QString, QCheckBox *>> boxes{{QStringLiteral("erb"), panel->getChkERB()},
                                                       {QStringLiteral("minimal"), panel->getChkMinimal()},
                                                       {QStringLiteral("soft"), panel->getChkSoft()},
                                                       {QStringLiteral("normal"), panel->getChkNormal()},
                                                       {QStringLiteral("strong"), panel->getChkStrong()}};
    // Types that are not named are unticked, so a run does not inherit ticks from an earlier
    // command. "standard 44100 erb soft" leaves just those two set.
    for (const auto &[name, box] : boxes)
        box->setChecked(words.mid(2).contains(name));
    QPushButton *button = panel->getBtnGenerateFilters();
    // click() does nothing on a disabled button, and the wait would then run for its full time;
    // the status text usually says more.
    if (!button->isEnabled())
        return {false, QStringLiteral("the button is disabled; ") + panel->getLblStatus()->text()};
    button->click();
    // Both conditions must hold, so the next command finds the run over and the button ready
    // again. The limit is 15 minutes.
    const bool ended = waitFor([&] { return !panel->isRunInFlight() && button->isEnabled(); }, 900);
    return {ended, panel->getLblStatus()->text()};
}

Answer custom(Quillet &window, const QStringList &words)
{
    CustomizedFilterPanel *panel = window.getCustomizedFilterPanel();
    showTab(window, panel);
    if (!chooseText(panel->getCboSamplingRate(), words.value(1)))
        return {false, QStringLiteral("no rate ") + words.value(1)};
    QPushButton *button = panel->getBtnGenerateCustomFilter();
    if (!button->isEnabled())
        return {false, QStringLiteral("the button is disabled; ") + panel->getLblStatus()->text()};
    button->click();
    // The first test comes straight after the click, so this relies on the click having disabled
    // the button before it returns.
    const bool ended = waitFor([&] { return button->isEnabled(); }, 600);
    return {ended, panel->getLblStatus()->text()};
}

// Takes the first row whose shown text equals the name; with duplicates the later ones cannot be
// reached.
bool selectRow(QListView *list, const QString &name)
{
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        if (index.data().toString() == name) {
            list->setCurrentIndex(index);
            return true;
        }
    }
    return false;
}

Answer record(Quillet &window, const QStringList &words)
{
    RecordSweepPanel *panel = window.getRecordSweepPanel();
    showTab(window, panel);
    panel->getBtnInterfaces()->click();
    // The rows to select exist only once the listing is over, so the wait must come before
    // selectRow().
    if (!waitFor([&] { return !panel->isBusy(); }, 120))
        return {false, QStringLiteral("the device list never came; ") + panel->getLblStatus()->text()};
    // The playback device is tried first, and if it is not found the recording list is left alone.
    if (!selectRow(panel->getLstInterfaces(), words.value(2)) ||
        !selectRow(panel->getLstRecordingInterfaces(), words.value(3)))
        return {false, QStringLiteral("no device ") + words.value(2) + QStringLiteral(" or ") + words.value(3) +
                           QStringLiteral("; ") + panel->getLblStatus()->text()};
    if (!chooseText(panel->getCboSamplingRate(), words.value(1)))
        return {false, QStringLiteral("no rate ") + words.value(1)};
    if (!panel->getBtnRecord()->isEnabled())
        return {false, QStringLiteral("the button is disabled; ") + panel->getLblStatus()->text()};
    panel->getBtnRecord()->click();
    const bool ended = waitFor([&] { return !panel->isBusy(); }, 600);
    return {ended, panel->getLblStatus()->text() + QStringLiteral(" | ") + panel->getLblLeftChannelPeak()->text() +
                       QStringLiteral(" | ") + panel->getLblRightChannelPeak()->text() + QStringLiteral(" | ") +
                       panel->getLblArrivalDifference()->text()};
}

Answer results(Quillet &window, const QStringList &words)
{
    ResultsPanel *panel = window.getResultsPanel();
    showTab(window, panel);
    if (!chooseText(panel->getCboSamplingRate(), words.value(1)))
        return {false, QStringLiteral("no rate ") + words.value(1)};
    // A computation may start only once the tab has been drawn.
    waitFor([] { return false; }, 1);
    const bool ended = waitFor([&] { return !panel->isComputing(); }, 300);
    return {ended, panel->getLblStatus()->text() + QStringLiteral(" | ") + panel->filterNames().join(QLatin1Char(',')) +
                       QStringLiteral(" | ") + panel->getLblFigures()->text().simplified()};
}

// Missing arguments arrive as empty strings, because value() does not fail on an index past the
// end.
Answer run(Quillet &window, const QStringList &words)
{
    const QString command = words.value(0);
    if (command == QLatin1String("standard"))
        return standard(window, words);
    if (command == QLatin1String("custom"))
        return custom(window, words);
    if (command == QLatin1String("record"))
        return record(window, words);
    if (command == QLatin1String("results"))
        return results(window, words);
    if (command == QLatin1String("tab")) {
        window.getTabbedPaneMain()->setCurrentIndex(words.value(1).toInt());
        waitFor([] { return false; }, 1);
        // The title is read back from the tab now showing, so the log tells where the window
        // really is, even if the number matched no tab.
        return {true, window.getTabbedPaneMain()->tabText(window.getTabbedPaneMain()->currentIndex())};
    }
    if (command == QLatin1String("wait")) {
        waitFor([] { return false; }, words.value(1).toInt());
        return {true, words.value(1) + QStringLiteral(" s")};
    }
    if (command == QLatin1String("shot")) {
        // Gives pending repaints a second to finish before the picture is taken.
        waitFor([] { return false; }, 1);
        // The format is PNG whatever the file's ending. The path cannot hold blanks, since
        // wordsOf() splits at them.
        const bool saved = window.grab().save(words.value(1), "PNG");
        return {saved, words.value(1)};
    }
    return {false, QStringLiteral("unknown command")};
}

// Device names hold spaces: "record 48000 Null Output|Monitor of Null Output"
// splits into rate, playback and recording at the first blank and the bar.
QStringList wordsOf(const QString &line)
{
    if (line.startsWith(QLatin1String("record "))) {
        // 7 is the length of "record " with its blank. Without a bar the recording name comes out
        // empty.
        const QString rest = line.mid(7);
        const qsizetype blank = rest.indexOf(QLatin1Char(' '));
        const QStringList devices = rest.mid(blank + 1).split(QLatin1Char('|'));
        return {QStringLiteral("record"), rest.left(blank), devices.value(0), devices.value(1)};
    }
    return line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

void runAll(Quillet &window, const QString &commands, const QString &logName)
{
    QFile input(commands);
    QFile log(logName);
    if (!input.open(QIODevice::ReadOnly | QIODevice::Text) || !log.open(QIODevice::WriteOnly | QIODevice::Text)) {
        // 3 sets a run that could not open its files apart from one with failed commands, which
        // ends with 1.
        QApplication::exit(3);
        return;
    }
    QTextStream out(&log);
    // Each answer is written before the next command starts, so that a
    // watcher can act on it (take a picture during a "wait").
    out.setEncoding(QStringConverter::Utf8);
    bool allOk = true;
    // The command file is read whole before the first command runs, so later changes to it have no
    // effect.
    for (const QString &line : QString::fromUtf8(input.readAll()).split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        // Returns only when the command has ended or run out of time.
        const Answer answer = run(window, wordsOf(trimmed));
        allOk = allOk && answer.ok;
        out << (answer.ok ? "ok " : "failed ") << trimmed << ": " << answer.text << '\n';
        out.flush();
    }
    out << "done\n";
    out.flush();
    window.close();
    QApplication::exit(allOk ? 0 : 1);
}

} // namespace

// Returns at once. The file names are copied into the callback, but the window is held by
// reference; as the timer's context object it also cancels the callback if it is destroyed first.
void TestHook::start(Quillet &window, const QString &commands, const QString &log)
{
    QTimer::singleShot(500, &window, [&window, commands, log] { runAll(window, commands, log); });
}
