#include "EventWait.h"
#include "ScopedWorkingDirectory.h"
#include "screens/CustomizedFilterPanel.h"
#include "screens/ResultsPanel.h"
#include "screens/StandardFiltersPanel.h"
#include "settings/Options.h"
#include "target/Targets.h"

#include <QCheckBox>
#include <QComboBox>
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

// A tool folder with Debian's DRC and SoX, their soft base files and the
// synthetic room recorded at each of `rates`.
bool makeRealToolFolder(const QString &root, const QStringList &rates)
{
    const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
    const QString sample = root + QStringLiteral("/drc-3.2.0/sample");
    EXPECT_TRUE(QDir().mkpath(sample));
    EXPECT_TRUE(QDir().mkpath(root + QStringLiteral("/ConvolverFilters")));
    EXPECT_TRUE(QDir().mkpath(root + QStringLiteral("/sox-14.3.2")));
    EXPECT_TRUE(QFile::link(sox, root + QStringLiteral("/sox-14.3.2/sox.exe")));
    QStringList arguments{sample};
    for (const QString &rate : rates) {
        // "soft-44.1.drc" for 44100.
        const QString kHz = QString::number(rate.toInt() / 1000.0, 'f', 1);
        EXPECT_TRUE(QFile::copy(QStringLiteral("/usr/share/drc/config/%1 kHz/soft-%1.drc").arg(kHz),
                                sample + QStringLiteral("/soft") + rate + QStringLiteral(".drc")));
        arguments << QStringLiteral("--rate") << rate;
    }
    QProcess room;
    room.start(QStringLiteral(QUILLET_SYNTHROOM_PROGRAM), arguments);
    EXPECT_TRUE(room.waitForFinished(60000));
    for (const QString &rate : rates)
        EXPECT_TRUE(QFileInfo::exists(sample + QStringLiteral("/RightSpeakerImpulseResponse") + rate + ".pcm"));
    return !::testing::Test::HasFailure();
}

// `options` on a real tool folder made at `root` for `rates`, aiming at `target`.
bool useRealToolFolder(Options &options, const QString &root, const QStringList &rates, TargetNames target)
{
    if (!makeRealToolFolder(root, rates))
        return false;
    options.setRoomCorrectionRoot(root);
    options.setPoints(Targets(options).getTarget(target));
    return true;
}

// Leaves only the Soft box ticked, so a standard run makes one filter.
void tickOnlySoft(StandardFiltersPanel &standard)
{
    for (QCheckBox *box :
         {standard.getChkERB(), standard.getChkMinimal(), standard.getChkNormal(), standard.getChkStrong()})
        box->setChecked(false);
}

bool realToolsInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("drc")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty() && QFileInfo::exists(drcBaseFile);
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each test in a working directory of its own; skipped without DRC and SoX.
class GenerateCustomFilterWithRealTools : public testing::Test {
protected:
    void SetUp() override
    {
        if (!realToolsInstalled())
            GTEST_SKIP() << "needs Debian's drc and sox";
    }

    ScopedWorkingDirectory cwd;
    Options options;
};

// The whole path from the tab to the real DRC and SoX on the synthetic room.
TEST_F(GenerateCustomFilterWithRealTools, SoftTemplateAt44100GivesNumberedStereoFilters)
{
    const QString root = cwd.filePath(QStringLiteral("tools"));
    ASSERT_TRUE(useRealToolFolder(options, root, {QStringLiteral("44100")}, TargetNames::Flat));
    CustomizedFilterPanel panel(options);
    QPushButton *button = panel.getBtnGenerateCustomFilter();
    ASSERT_TRUE(button->isEnabled());

    for (const QString &name : {QStringLiteral("Stereo44100CUSTOM_1.wav"), QStringLiteral("Stereo44100CUSTOM_2.wav")}) {
        SCOPED_TRACE(name.toStdString());
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_FALSE(button->isEnabled());
        ASSERT_TRUE(waitUntil([&] { return button->isEnabled(); }, 240000));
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

// Two tabs at once at different rates share nothing: the real DRC reads each
// run's own target end points, so a shared points file would change a filter.
TEST_F(GenerateCustomFilterWithRealTools, BothTabsAtOnceMakeTheFiltersOfRunsMadeAlone)
{
    const QString root = cwd.filePath(QStringLiteral("tools"));
    ASSERT_TRUE(useRealToolFolder(options, root, {QStringLiteral("44100"), QStringLiteral("48000")}, TargetNames::BK));
    StandardFiltersPanel standard(options);
    CustomizedFilterPanel custom(options);
    standard.getCboSamplingRate()->setCurrentText(QStringLiteral("48000"));
    tickOnlySoft(standard);
    const QString filters = root + QStringLiteral("/ConvolverFilters/");

    QTest::mouseClick(standard.getBtnGenerateFilters(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !standard.isRunInFlight(); }, 240000));
    QTest::mouseClick(custom.getBtnGenerateCustomFilter(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !custom.isRunInFlight(); }, 240000));
    const QByteArray soft = readBytes(filters + QStringLiteral("Stereo48000SOFT.wav"));
    const QByteArray alone = readBytes(filters + QStringLiteral("Stereo44100CUSTOM_1.wav"));
    ASSERT_GT(soft.size(), 44);
    ASSERT_GT(alone.size(), 44);
    ASSERT_TRUE(QFile::remove(filters + QStringLiteral("Stereo48000SOFT.wav")));

    // The custom run is pressed while the standard one is inside DRC.
    QTest::mouseClick(standard.getBtnGenerateFilters(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil(
        [&] { return standard.getLblStatus()->text().startsWith(QStringLiteral("Status: Generating ")); }, 60000));
    QTest::mouseClick(custom.getBtnGenerateCustomFilter(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !standard.isRunInFlight() && !custom.isRunInFlight(); }, 240000));

    EXPECT_EQ(standard.getLblStatus()->text(), "Status: Finished generating filters");
    EXPECT_EQ(custom.getLblStatus()->text(), "Status: Finished generating filters: Stereo44100CUSTOM_2.wav");
    EXPECT_TRUE(readBytes(filters + QStringLiteral("Stereo48000SOFT.wav")) == soft);
    EXPECT_TRUE(readBytes(filters + QStringLiteral("Stereo44100CUSTOM_2.wav")) == alone);
}

// Both filter tabs with the real DRC and SoX in a tool folder whose name the
// command interpreter would act on: "&" ends a command, "%" expands a
// variable, "(" opens a block. Each run's scripts carry the name, quoted and
// with "%" doubled, to DRC and SoX and back.
TEST_F(GenerateCustomFilterWithRealTools, BothTabsMakeTheirFiltersInAFolderNamedLikeRAndD)
{
    const QString root = cwd.filePath(QStringLiteral("R&D 100% (a)"));
    ASSERT_TRUE(useRealToolFolder(options, root, {QStringLiteral("44100")}, TargetNames::Flat));
    StandardFiltersPanel standard(options);
    CustomizedFilterPanel custom(options);
    tickOnlySoft(standard);
    ASSERT_TRUE(standard.getBtnGenerateFilters()->isEnabled()) << standard.getLblStatus()->text().toStdString();
    ASSERT_TRUE(custom.getBtnGenerateCustomFilter()->isEnabled()) << custom.getLblStatus()->text().toStdString();

    QTest::mouseClick(standard.getBtnGenerateFilters(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !standard.isRunInFlight(); }, 240000));
    QTest::mouseClick(custom.getBtnGenerateCustomFilter(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !custom.isRunInFlight(); }, 240000));

    EXPECT_EQ(standard.getLblStatus()->text(), "Status: Finished generating filters");
    EXPECT_EQ(custom.getLblStatus()->text(), "Status: Finished generating filters: Stereo44100CUSTOM_1.wav");
    for (const char *name : {"Stereo44100SOFT.wav", "Stereo44100CUSTOM_1.wav"}) {
        const QFileInfo wav(root + QStringLiteral("/ConvolverFilters/") + QLatin1String(name));
        EXPECT_TRUE(wav.isFile()) << name;
        EXPECT_GT(wav.size(), 44) << name;
    }

    // The Results tab reads both filters out of the same folder.
    ResultsPanel results(options);
    results.show();
    ASSERT_TRUE(waitUntil([&] { return !results.isComputing() && results.getBtnExport()->isEnabled(); }, 60000));
    EXPECT_EQ(results.filterNames(), (QStringList{"SOFT", "CUSTOM_1"}));
    EXPECT_EQ(results.getLblFaults()->text(), QString());
}
