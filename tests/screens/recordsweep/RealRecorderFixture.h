/*
 * Prepares a Record Sweep tab that talks to a real recorder process, and skips the tests where no
 * audio server answers. SetUp() checks the server, has a script build the tool folder, points the
 * options at it and then creates the panel; a test next calls choosePulse() to list the devices
 * and select them by clicking. The free functions wait on the panel through the event loop, so the
 * recorder's output is handled while a test waits. Their fatal assertions end just the function
 * they stand in, so callers that depend on them have to check for a failure themselves.
 */
#pragma once

// A Record Sweep tab on a tool folder with the project's own sweep recorder,
// and the test run's PulseAudio daemon with null sinks, whose monitor source
// hears what is played into the sink.
#include "screens/RecordSweepPanel.h"

#include "ScopedWorkingDirectory.h"
#include "settings/Options.h"

#include <QFileInfo>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace RealRecorder {

inline bool audioServerAnswers()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    // waitForFinished() is also false when pactl could not be started, so a machine without it
    // counts as having no server.
    return pactl.waitForFinished(10 * 1000) && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
}

// Gives the first row whose text equals the name exactly, or -1, which callers must rule out
// before clicking.
inline int rowNamed(QListView *list, const QString &name)
{
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        if (list->model()->index(row, 0).data().toString() == name)
            return row;
    }
    return -1;
}

inline void waitUntilIdle(const RecordSweepPanel &panel, int seconds)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.isBusy(); }, seconds * 1000)) << "the recorder never ended";
}

inline void clickRow(QListView *list, int row)
{
    // The rectangle is in viewport coordinates, hence the click on the viewport. It is invalid for
    // a row that does not exist.
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    ASSERT_TRUE(rect.isValid()) << "row " << row;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

} // namespace RealRecorder

class RecordWithRealRecorder : public testing::Test {
protected:
    RecordWithRealRecorder() = default;
    // Replaces the default folder name "tools". cwd is declared before toolFolder, so it is ready
    // to build the path.
    explicit RecordWithRealRecorder(const QString &folderName) : toolFolder(cwd.filePath(folderName)) {}

    void SetUp() override
    {
        if (!RealRecorder::audioServerAnswers()) {
            // On CI a missing server fails the test, since a skip would let the run pass without
            // having recorded anything.
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                FAIL() << "No PulseAudio server answers; scripts/start-audio-server.sh must start one on CI";
            GTEST_SKIP() << "No PulseAudio server answers (scripts/start-audio-server.sh could not start one)";
        }
        QProcess make;
        // Merges the script's error output into what readAll() returns, so the failure message
        // below shows it.
        make.setProcessChannelMode(QProcess::MergedChannels);
        make.start(QStringLiteral("bash"),
                   {QStringLiteral(QUILLET_SOURCE_DIR "/scripts/make-tool-folder.sh"), QStringLiteral("--build-dir"),
                    QStringLiteral(QUILLET_BINARY_DIR), toolFolder});
        ASSERT_TRUE(make.waitForFinished(120 * 1000));
        ASSERT_EQ(make.exitCode(), 0) << make.readAll().toStdString();
        ASSERT_TRUE(QFileInfo(toolFolder + QStringLiteral("/Rec_imp.win32/rec_impDS.exe")).isExecutable());

        options.setRoomCorrectionRoot(toolFolder);
        options.setDriverType(InterfaceDriverType::DIRECT_SOUND);
        // Built last, once options hold the folder and the driver. It stays null if SetUp()
        // stopped earlier, and gtest then does not run the test body.
        panel = std::make_unique<RecordSweepPanel>(options);
        panel->show();
    }

    // Lists the devices and chooses the server's own in both lists.
    void choosePulse()
    {
        QTest::mouseClick(panel->getBtnInterfaces(), Qt::LeftButton);
        RealRecorder::waitUntilIdle(*panel, 60);
        const int playback = RealRecorder::rowNamed(panel->getLstInterfaces(), QStringLiteral("pulse"));
        const int recording = RealRecorder::rowNamed(panel->getLstRecordingInterfaces(), QStringLiteral("pulse"));
        ASSERT_GE(playback, 0) << "the recorder's list has no playback device named pulse";
        ASSERT_GE(recording, 0) << "the recorder's list has no recording device named pulse";
        RealRecorder::clickRow(panel->getLstInterfaces(), playback);
        RealRecorder::clickRow(panel->getLstRecordingInterfaces(), recording);
    }

    ScopedWorkingDirectory cwd;
    const QString toolFolder = cwd.filePath(QStringLiteral("tools"));
    Options options;
    std::unique_ptr<RecordSweepPanel> panel;
};

