/*
 * Checks what ConvolverSetups writes for the convolvers without running any of them. The fixture
 * puts one filter at two sampling rates into a temporary tool folder; its tests call
 * ConvolverSetups::write() for the 48000 one and read the resulting files back as text or bytes.
 * The remaining tests give the text functions of ConvolverSetups and RunRecord their input
 * directly and need no files. Each test gets a fixture and folder of its own, so the order of the
 * tests does not matter.
 */
#include "analysis/ConvolverSetups.h"
#include "SampleFileWriting.h"
#include "engine/RunRecord.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <map>

namespace {

// The form Equalizer APO reads config.txt in: "Name: value" lines, '#' comments.
std::multimap<QString, QString> equalizerApoCommands(const QString &text)
{
    // A multimap keeps a command that is written twice, so the tests can count that it occurs
    // once.
    std::multimap<QString, QString> commands;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        // Only the first colon separates, so "Convolution: C:\x.wav" gives the value "C:\x.wav"
        // with its own colon intact.
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // No colon gives -1 and a colon at the very start gives 0; neither line has a name, and
        // both are skipped.
        if (colon > 0)
            commands.emplace(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    return commands;
}

// A tool folder whose name holds a space, a quote, a backslash-free
// non-ASCII letter and shell-looking text, with a filter at 48000 and the
// same type at 96000.
class ConvolverSetupsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path() + QStringLiteral("/Tools Ré $(x) 'q'");
        home = dir.path() + QStringLiteral("/home");
        ASSERT_TRUE(QDir().mkpath(home));
        left.assign(300, 0.0);
        right.assign(300, 0.0);
        left[20] = 1.0;
        left[21] = 0.8; // about +5.1 dB at low frequencies: preamp −6.0 dB
        // Quieter than the left at every frequency, so the headroom has to come from the left
        // channel.
        right[20] = 0.5;
        writeFilter(QStringLiteral("48000"));
        writeFilter(QStringLiteral("96000"));
    }
    // Writes the same taps whatever the rate, into `root` as it stands at the call. A test that
    // changes `root` has to call this again.
    void writeFilter(const QString &rate)
    {
        SampleFileWriting::write(folder() + QStringLiteral("/Stereo") + rate + QStringLiteral("SOFT.wav"),
                                 SampleFileWriting::wav(left, right, rate.toInt()));
    }
    QString folder() const { return root + QStringLiteral("/ConvolverFilters"); }
    QString file(const QString &suffix) const { return folder() + QStringLiteral("/Stereo48000SOFT") + suffix; }

    QTemporaryDir dir;
    QString root, home;
    std::vector<double> left, right;
};

TEST_F(ConvolverSetupsTest, WritesEverySetupBesideTheFilterWithItsPreampAndRates)
{
    const auto outcome = ConvolverSetups::write({root, QStringLiteral("48000"), QStringLiteral("SOFT")}, home);
    ASSERT_TRUE(outcome.failure.isEmpty()) << outcome.failure.toStdString();
    // The neighbouring left taps add up to 1.0 + 0.8 = 1.8 at low frequencies, which is 5.105 dB.
    // Half a decibel more is 5.605, and rounding up to the next half gives the preamp of 6.0 dB.
    EXPECT_NEAR(outcome.headroom.largestGainDb, 20 * std::log10(1.8), 1e-3);
    EXPECT_DOUBLE_EQ(outcome.headroom.peakSample, 1.0);
    EXPECT_DOUBLE_EQ(outcome.headroom.recommendedPreampDb, -6.0);

#ifdef Q_OS_WIN
    // EasyEffects runs on Linux only.
    ASSERT_EQ(outcome.setups.size(), 3);
#else
    ASSERT_EQ(outcome.setups.size(), 4);
#endif
    for (const auto &setup : outcome.setups) {
        EXPECT_TRUE(setup.ok()) << setup.convolver.toStdString() << ": " << setup.failure.toStdString();
        EXPECT_TRUE(setup.instructions.contains(QStringLiteral("48000 Hz"))) << setup.convolver.toStdString();
        // The instructions for the 48000 filter also have to name the file for the other rate that
        // lies beside it.
        EXPECT_TRUE(setup.instructions.contains(QStringLiteral("Stereo96000SOFT.wav")))
            << setup.convolver.toStdString();
        for (const QString &path : setup.files)
            EXPECT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
    }

    const QString pipewire = QString::fromUtf8(SampleFileWriting::read(file(QStringLiteral(".pipewire.conf"))));
    EXPECT_TRUE(pipewire.contains(ConvolverSetups::spaJsonString(file(QStringLiteral(".wav")))));
    // -6.0 dB as an amplitude factor: 10 to the power of -6/20.
    EXPECT_TRUE(pipewire.contains(QStringLiteral("gain = 0.501187234")));
    EXPECT_TRUE(pipewire.contains(QStringLiteral("turned down by 6.0 dB")));
    EXPECT_TRUE(pipewire.contains(QStringLiteral("systemctl --user restart pipewire")));
    // The .pipewire.conf is loaded into a server that already has this module. The trial file is
    // the whole configuration of a separate client and has to load it to reach the server.
    EXPECT_FALSE(pipewire.contains(QStringLiteral("protocol-native")));
    EXPECT_TRUE(SampleFileWriting::read(file(QStringLiteral(".pipewire-trial.conf")))
                    .contains("libpipewire-module-protocol-native"));

    const QString brutefir = QString::fromUtf8(SampleFileWriting::read(file(QStringLiteral(".brutefir"))));
    EXPECT_TRUE(brutefir.contains(QStringLiteral("sampling_rate: 48000;")));
    // BruteFIR takes attenuation as a positive number of decibels, so the preamp of -6.0 appears
    // here without its sign.
    EXPECT_TRUE(brutefir.contains(QStringLiteral("from_inputs: \"left\"/6.0;")));
    EXPECT_TRUE(brutefir.contains(QStringLiteral("device: \"alsa\"")));
    // Each channel on its own, padded to whole partitions.
    const QByteArray leftRaw = SampleFileWriting::read(file(QStringLiteral(".brutefir-left.raw")));
    // 300 taps are filled up to 512, so 212 zero samples of 4 bytes, 848 bytes, follow the filter.
    EXPECT_EQ(leftRaw, SampleFileWriting::rawFloats(left) + QByteArray((512 - 300) * 4, '\0'));

    const auto apo =
        equalizerApoCommands(QString::fromUtf8(SampleFileWriting::read(file(QStringLiteral(".EqualizerAPO.txt")))));
    // Asserted before the lookup, because find() on a missing name gives an end iterator that must
    // not be dereferenced.
    ASSERT_EQ(apo.count(QStringLiteral("Preamp")), 1u);
    EXPECT_EQ(apo.find(QStringLiteral("Preamp"))->second, QStringLiteral("-6.0 dB"));
    ASSERT_EQ(apo.count(QStringLiteral("Convolution")), 1u);
    EXPECT_EQ(apo.find(QStringLiteral("Convolution"))->second, QDir::toNativeSeparators(file(QStringLiteral(".wav"))));

#ifndef Q_OS_WIN
    // The impulse file for EasyEffects is the same WAV byte for byte, under another ending.
    EXPECT_EQ(SampleFileWriting::read(home + QStringLiteral("/.config/easyeffects/irs/Stereo48000SOFT.irs")),
              SampleFileWriting::read(file(QStringLiteral(".wav"))));
#endif

    const QString record = QString::fromUtf8(SampleFileWriting::read(file(QStringLiteral(".txt"))));
    // The record is meant for reading and uses the true minus sign, U+2212, while the Equalizer
    // APO file above has a plain hyphen.
    EXPECT_TRUE(record.contains(QStringLiteral("Recommended preamp: \u22126.0 dB\n"))) << record.toStdString();
    EXPECT_TRUE(record.contains(QStringLiteral("Peak sample: 1.0000")));
}

// The plain folder is the answer as long as the Flatpak one is missing. The Flatpak's easyeffects
// folder is enough to switch; its irs folder need not exist yet.
TEST_F(ConvolverSetupsTest, EasyEffectsFlatpakFolderIsUsedWhenThatInstallationExists)
{
    EXPECT_EQ(ConvolverSetups::easyEffectsImpulseFolder(home), home + QStringLiteral("/.config/easyeffects/irs"));
    const QString flatpak = home + QStringLiteral("/.var/app/com.github.wwmm.easyeffects/config/easyeffects");
    ASSERT_TRUE(QDir().mkpath(flatpak));
    EXPECT_EQ(ConvolverSetups::easyEffectsImpulseFolder(home), flatpak + QStringLiteral("/irs"));
}

// One convolver's refusal stays in its own entry: the overall failure is empty, the other setups
// are written, and no BruteFIR file is left behind.
TEST_F(ConvolverSetupsTest, AFolderBruteFirCannotNameIsRefusedInWordsWhileTheOthersAreWritten)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows file names cannot hold a double quote, so no folder there trips BruteFIR's strings.";
#endif
    root = dir.path() + QStringLiteral("/say \"hi\" #1");
    writeFilter(QStringLiteral("48000"));
    const auto outcome = ConvolverSetups::write({root, QStringLiteral("48000"), QStringLiteral("SOFT")}, home);
    ASSERT_TRUE(outcome.failure.isEmpty());
    for (const auto &setup : outcome.setups) {
        if (setup.convolver == QStringLiteral("BruteFIR")) {
            EXPECT_TRUE(setup.failure.contains(QStringLiteral("double quote"))) << setup.failure.toStdString();
            EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral(".brutefir"))));
        } else {
            EXPECT_TRUE(setup.ok()) << setup.convolver.toStdString();
        }
    }
    // The quote reaches PipeWire escaped, so the path stays one string.
    EXPECT_TRUE(SampleFileWriting::read(file(QStringLiteral(".pipewire.conf"))).contains("say \\\"hi\\\" #1"));
}

TEST_F(ConvolverSetupsTest, AFilterThatCannotBeReadWritesNothingAndSaysWhy)
{
    // Thirty bytes end before any sample, so the file can no longer be read as a filter.
    QFile::resize(file(QStringLiteral(".wav")), 30);
    const auto outcome = ConvolverSetups::write({root, QStringLiteral("48000"), QStringLiteral("SOFT")}, home);
    EXPECT_TRUE(outcome.failure.startsWith(QStringLiteral("Stereo48000SOFT.wav: "))) << outcome.failure.toStdString();
    EXPECT_TRUE(outcome.setups.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral(".pipewire.conf"))));
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral(".txt"))));
}

TEST(ConvolverSetupTexts, SpaJsonStringsKeepAnyPathOneString)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("/a b/c.wav"), QStringLiteral("\"/a b/c.wav\"")},
        {QStringLiteral("/q\"x"), QStringLiteral("\"/q\\\"x\"")},
        {QStringLiteral("C:\\Tools"), QStringLiteral("\"C:\\\\Tools\"")},
        {QStringLiteral("/a\nb"), QStringLiteral("\"/a\\u000ab\"")},
        {QStringLiteral("/Ré } ]"), QStringLiteral("\"/Ré } ]\"")},
    };
    for (const auto &[text, quoted] : cases)
        EXPECT_EQ(ConvolverSetups::spaJsonString(text), quoted) << text.toStdString();
}

TEST(ConvolverSetupTexts, EqualizerApoRefusesOnlyALineBreak)
{
    // Written out, this path would put a second Preamp command on a line of its own.
    EXPECT_FALSE(ConvolverSetups::equalizerApoText(QStringLiteral("/a\nPreamp: 20 dB"), -3.0));
    const auto text = ConvolverSetups::equalizerApoText(QStringLiteral("/x # y: z.wav"), -7.5);
    ASSERT_TRUE(text);
    const auto commands = equalizerApoCommands(*text);
    EXPECT_EQ(commands.find(QStringLiteral("Preamp"))->second, QStringLiteral("-7.5 dB"));
}

TEST(RunRecordHeadroom, HeadroomLinesGoAheadOfTheTargetAndReplaceEarlierOnes)
{
    // 6.94 is shown with one decimal as 6.9, and a peak of 0.5 is 20·log10(0.5), about -6.02 dBFS.
    const QString headroom = RunRecord::headroomText(6.94, 0.5, -7.5);
    EXPECT_EQ(headroom, QStringLiteral("Largest gain: 6.9 dB (20 Hz to 20 kHz, the louder channel)\n"
                                       "Peak sample: 0.5000 (\u22126.0 dBFS)\n"
                                       "Recommended preamp: \u22127.5 dB\n"));
    const QString record = QStringLiteral("Sampling rate: 48000\nFilter type: soft\n\nTarget points:\n20 0\n");
    const QString once = RunRecord::withHeadroom(record, headroom);
    // The lines go in before the blank line that precedes the target, so targetOf() still finds
    // the points unchanged.
    EXPECT_EQ(once, QStringLiteral("Sampling rate: 48000\nFilter type: soft\n") + headroom +
                        QStringLiteral("\nTarget points:\n20 0\n"));
    EXPECT_EQ(RunRecord::targetOf(once), QStringLiteral("20 0\n"));
    // Adding the same headroom again replaces the earlier lines, so repeated runs do not pile them
    // up.
    EXPECT_EQ(RunRecord::withHeadroom(once, headroom), once);
    EXPECT_EQ(RunRecord::withHeadroom(QString(), headroom), headroom);
}

} // namespace
