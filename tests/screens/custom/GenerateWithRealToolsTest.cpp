#include "ScopedWorkingDirectory.h"
#include "screens/CustomizedFilterPanel.h"
#include "settings/Options.h"
#include "target/Targets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString drcBaseFile = QStringLiteral("/usr/share/drc/config/44.1 kHz/soft-44.1.drc");

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The sample number of the first line of `text` that starts with `prefix`.
QString sampleAfter(const QString &text, const QString &prefix)
{
    const auto match = QRegularExpression(QRegularExpression::escape(prefix) + QStringLiteral("(\\d+)")).match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

// The whole path from the tab to the real DRC and SoX on the synthetic room.
TEST(GenerateCustomFilterWithRealTools, SoftTemplateAt44100GivesNumberedStereoFilters)
{
    const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
    if (QStandardPaths::findExecutable(QStringLiteral("drc")).isEmpty() || sox.isEmpty() ||
        !QFileInfo::exists(drcBaseFile))
        GTEST_SKIP() << "needs Debian's drc and sox";

    ScopedWorkingDirectory cwd;
    const QString root = cwd.filePath(QStringLiteral("tools"));
    const QString sample = root + QStringLiteral("/drc-3.2.0/sample");
    ASSERT_TRUE(QDir().mkpath(sample));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/ConvolverFilters")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/sox-14.3.2")));
    ASSERT_TRUE(QFile::link(sox, root + QStringLiteral("/sox-14.3.2/sox.exe")));
    ASSERT_TRUE(QFile::copy(drcBaseFile, sample + QStringLiteral("/soft44100.drc")));
    QProcess room;
    room.start(QStringLiteral(QUILLET_SYNTHROOM_PROGRAM), {sample, QStringLiteral("--rate"), QStringLiteral("44100")});
    ASSERT_TRUE(room.waitForFinished(60000));
    ASSERT_TRUE(QFileInfo::exists(sample + QStringLiteral("/RightSpeakerImpulseResponse44100.pcm")));

    Options options;
    options.setRoomCorrectionRoot(root);
    options.setPoints(Targets(options).getTarget(TargetNames::Flat));
    CustomizedFilterPanel panel(options);
    QPushButton *button = panel.getBtnGenerateCustomFilter();
    ASSERT_TRUE(button->isEnabled());

    for (const QString &name : {QStringLiteral("Stereo44100CUSTOM_1.wav"), QStringLiteral("Stereo44100CUSTOM_2.wav")}) {
        SCOPED_TRACE(name.toStdString());
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_FALSE(button->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 240000);
        EXPECT_EQ(panel.getLblStatus()->text(), QStringLiteral("Status: Finished generating filters: ") + name);
        const QFileInfo wav(root + QStringLiteral("/ConvolverFilters/") + name);
        EXPECT_TRUE(wav.exists());
        EXPECT_GT(wav.size(), 44);
        // The record of what made it lies beside it.
        const QString record = readText(wav.absolutePath() + QLatin1Char('/') + wav.completeBaseName() + ".txt");
        EXPECT_TRUE(record.startsWith(QStringLiteral("Sampling rate: 44100\n"))) << record.toStdString();
    }

    // DRC aligned the right channel on the center it found on the left: the
    // right output echoes the command line DRC got, and DRC did not look for
    // a center of its own there.
    const QString left = readText(QStringLiteral("drcOutputLeft44100custom.txt"));
    const QString right = readText(QStringLiteral("drcOutputRight44100custom.txt"));
    const QString center = sampleAfter(left, QStringLiteral("Impulse center found at sample "));
    ASSERT_FALSE(center.isEmpty()) << left.toStdString();
    EXPECT_TRUE(right.contains(QStringLiteral("--BCImpulseCenterMode=M --BCImpulseCenter=") + center +
                               QStringLiteral(" --BCInitWindow=131072")))
        << right.toStdString();
    EXPECT_EQ(sampleAfter(right, QStringLiteral("Impulse center found at sample ")), QString())
        << "the right channel should not look for its own center";
}
