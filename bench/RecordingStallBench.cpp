// How long the GUI thread stalls at worst while the Record Sweep tab lists the
// sound devices and records both speakers on the audio server (the test
// one: scripts/start-audio-server.sh), measured as the lateness of a 10 ms
// timer, from the button's click on, so the click's own work counts too.
// Goal: at most 100 ms in both. Exits 1 above it, 2 when it cannot measure:
// among others when the tab made no recording, which would stall nothing.
//
//   recording_stall_bench
#include "PairedTiming.h"
#include "screens/RecordSweepPanel.h"
#include "settings/Options.h"
#include "tools/ToolFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int tickMilliseconds = 10;
constexpr qint64 goalMilliseconds = 100;

// Clicks `button` from inside a running event loop, as a user's click comes,
// and runs the loop until the tab is idle again; the worst lateness of the
// ticks meanwhile, or -1 when the tab never got idle.
qint64 worstStallAfterClick(const RecordSweepPanel &panel, QPushButton *button, int seconds)
{
    qint64 worst = 0;
    QElapsedTimer clock;
    QElapsedTimer whole;
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(tickMilliseconds);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        worst = std::max(worst, clock.restart() - tickMilliseconds);
        if (!panel.isBusy() || whole.elapsed() > seconds * 1000)
            loop.quit();
    });
    clock.start();
    whole.start();
    tick.start();
    QTimer::singleShot(0, button, &QPushButton::click);
    loop.exec();
    return panel.isBusy() ? -1 : worst;
}

bool choose(QListView *list, const QString &name)
{
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        if (index.data().toString() == name) {
            list->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir work;
    const QString tools = PairedTiming::makeToolFolder(work.filePath(QStringLiteral("tools")));
    if (tools.isEmpty() || !QDir::setCurrent(work.path()))
        return 2;
    Options options;
    options.setRoomCorrectionRoot(tools);
    options.setDriverType(InterfaceDriverType::DIRECT_SOUND);
    RecordSweepPanel panel(options);
    panel.show();

    const qint64 discovery = worstStallAfterClick(panel, panel.getBtnInterfaces(), 60);
    if (discovery < 0 || !choose(panel.getLstInterfaces(), QStringLiteral("pulse")) ||
        !choose(panel.getLstRecordingInterfaces(), QStringLiteral("pulse"))) {
        std::fprintf(stderr, "no device named pulse: is the test audio server running?\n");
        return 2;
    }
    // The null sink's monitor hears an output channel only on the same input channel.
    panel.getCboRightOutputChannel()->setCurrentIndex(0);
    // The server's own rate, which it keeps without resampling.
    panel.getCboSamplingRate()->setCurrentIndex(panel.getCboSamplingRate()->findText(QStringLiteral("48000")));
    // The demo folder's recordings go first, so only this run's can be found after it.
    const QString rate = QStringLiteral("48000");
    for (const ToolFolder::Speaker speaker : ToolFolder::speakers)
        QFile::remove(ToolFolder::fileSystemPath(ToolFolder::impulseFile(tools, speaker, rate)));
    const qint64 recording = worstStallAfterClick(panel, panel.getBtnRecord(), 300);
    if (recording < 0) {
        std::fprintf(stderr, "the recording never ended\n");
        return 2;
    }
    // A tab that refused or failed at once stalls nothing: no figure without both recordings.
    const QString status = panel.getLblStatus()->text();
    if (status != QStringLiteral("Status: Left speaker recorded. Right speaker recorded (%1 Hz)").arg(rate) ||
        !ToolFolder::hasBothImpulseFiles(tools, rate)) {
        std::fprintf(stderr, "no recording of both speakers to measure: %s\n", qPrintable(status));
        return 2;
    }
    std::printf("worst GUI thread stall: %lld ms listing the devices, %lld ms recording both speakers (goal: at "
                "most %lld ms)\n",
                static_cast<long long>(discovery), static_cast<long long>(recording),
                static_cast<long long>(goalMilliseconds));
    return std::max(discovery, recording) <= goalMilliseconds ? 0 : 1;
}
