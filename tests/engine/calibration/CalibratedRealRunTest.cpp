// A standard run with Debian's real DRC and a vendor's calibration file, on a
// tool folder that scripts/make-tool-folder.sh assembles with the synthetic
// room's impulse responses.
#include "FakeToolFolder.h"
#include "ScopedWorkingDirectory.h"
#include "engine/DrcProcessor.h"
#include "settings/Options.h"
#include "target/Targets.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

TEST(CalibratedRealRun, DrcTakesAVendorsFileWithItsHeaderAndPhase)
{
    if (QStandardPaths::findExecutable(QStringLiteral("drc")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty())
        GTEST_SKIP() << "DRC or SoX is not installed";
    ScopedWorkingDirectory cwd;
    const QString folder = cwd.filePath(QStringLiteral("tools"));
    QProcess script;
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral(QUILLET_SOURCE_DIR "/scripts/make-tool-folder.sh"),
                 {QStringLiteral("--demo"), QStringLiteral("--build-dir"), QStringLiteral(QUILLET_BINARY_DIR), folder});
    ASSERT_TRUE(script.waitForFinished(120000) && script.exitCode() == 0) << script.readAll().toStdString();

    // The shape DRC itself refused as it came: a quoted header line, tabs, a
    // phase column, and neither a 0 Hz nor a 22050 Hz point.
    const QString calibration = cwd.filePath(QStringLiteral("vendor mic.txt"));
    QFile file(calibration);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\"Sens Factor =-1.378dB, AGain =18dB, SERNO: 7012345\"\r\n"
               "10.054\t-3.2031\t12.1\r\n100.0\t-0.4\t3.0\r\n1000.0\t0.0\t0.0\r\n10000\t1.1\t-8.0\r\n"
               "20000\t-1.9\t-20.5\r\n");
    file.close();

    Options options;
    options.setRoomCorrectionRoot(folder);
    options.setPoints(Targets(options).getTarget(TargetNames::Flat));
    options.setUseMicCompensationFile(true);
    options.setMicCompensationFile(calibration);
    RecordingListener listener({FilterType::soft});
    DrcProcessor(options, listener, QStringLiteral("44100")).run();

    EXPECT_EQ(listener.lastStatus(), "Finished generating filters");
    EXPECT_GT(QFileInfo(folder + QStringLiteral("/ConvolverFilters/Stereo44100SOFT.wav")).size(), 500000);
    for (const char *output : {"drcOutputLeft44100soft.txt", "drcOutputRight44100soft.txt"}) {
        const QByteArray text = readBytes(QString::fromLatin1(output));
        EXPECT_TRUE(text.contains("Mic compensation definition file points: 7")) << output << "\n" << text.constData();
    }
}
