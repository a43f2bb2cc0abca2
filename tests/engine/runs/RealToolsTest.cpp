// The runs with Debian's real DRC and SoX on a tool folder assembled by
// scripts/make-tool-folder.sh with the synthetic room's impulse responses.
#include "FakeToolFolder.h"
#include "ScopedWorkingDirectory.h"
#include "engine/ConfigurationEntries.h"
#include "engine/CustomFilterDrcProcessor.h"
#include "engine/DrcProcessor.h"
#include "engine/ImpulseCenter.h"
#include "settings/Options.h"
#include "target/Targets.h"
#include "tools/ScriptRunner.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtEndian>
#include <cmath>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#ifndef Q_OS_WIN
#include <sys/resource.h>
#endif
#include <vector>

namespace {

// A default Wav, all zeros and no samples, is what readWav returns for bytes that do not start as
// a RIFF/WAVE file, so the checks on format and channels then fail.
struct Wav {
    int format = 0;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    std::vector<float> samples; // interleaved
};

// Walks the RIFF chunks after the 12-byte file header, picks up "fmt " and "data" in whatever
// order they come and steps over the others. The data is taken as 32-bit values without looking at
// the format, so the samples mean something only if format is 3 and bits is 32.
Wav readWav(const QString &path)
{
    Wav wav;
    const QByteArray bytes = readBytes(path);
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return wav;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const auto size = static_cast<qsizetype>(qFromLittleEndian<quint32>(bytes.constData() + at + 4));
        const char *body = bytes.constData() + at + 8;
        if (id == "fmt ") {
            wav.format = qFromLittleEndian<quint16>(body);
            wav.channels = qFromLittleEndian<quint16>(body + 2);
            wav.rate = static_cast<int>(qFromLittleEndian<quint32>(body + 4));
            wav.bits = qFromLittleEndian<quint16>(body + 14);
            // WAVE_FORMAT_EXTENSIBLE names the real format in its sub-format.
            if (wav.format == 0xFFFE && size >= 26)
                wav.format = qFromLittleEndian<quint16>(body + 24);
        } else if (id == "data") {
            // The size in the header may promise more than the file has, so the count is held to
            // the bytes really there. With 10 bytes left it is 2, and the odd 2 bytes are dropped.
            const qsizetype count = std::min(size, bytes.size() - at - 8) / 4;
            wav.samples.resize(static_cast<size_t>(count));
            std::memcpy(wav.samples.data(), body, static_cast<size_t>(count) * 4);
        }
        // RIFF pads chunks to an even length without counting the pad byte in the size: a chunk of
        // size 5 takes 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    return wav;
}

// A raw channel has no header, so its length in samples is the file size divided by 4. A file that
// is empty gives an empty vector, which channelHolds then turns down.
std::vector<float> readRaw(const QString &path)
{
    const QByteArray bytes = readBytes(path);
    std::vector<float> samples(static_cast<size_t>(bytes.size() / 4));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 4);
    return samples;
}

// Whether channel `channel` of `wav` holds `raw`. SoX carries samples as
// 32-bit integers inside, so floats come back within about half an ulp of
// full scale.
bool channelHolds(const Wav &wav, int channel, const std::vector<float> &raw)
{
    // Two empty inputs must not pass as a match. The factor 2 ties this check to stereo files and
    // demands equal length, so a padded or shortened WAV file fails too.
    if (raw.empty() || wav.samples.size() != raw.size() * 2)
        return false;
    for (size_t n = 0; n < raw.size(); ++n) {
        // Interleaved stereo puts sample n of a channel at n * 2 + channel: sample 3 of the right
        // channel is at index 7.
        if (std::abs(wav.samples[n * 2 + static_cast<size_t>(channel)] - raw[n]) > 1e-7f)
            return false;
    }
    return true;
}

// Lines of a script in the current directory. The text ends in CR LF, which makes split() return
// one empty string more; it is removed so that the size is the real number of lines: "a\r\nb\r\n"
// gives 2.
QStringList scriptLinesOf(const QString &name)
{
    QStringList lines = QString::fromUtf8(readBytes(name)).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Names of channel results still lying in DRC's sample folder or among the filters; a finished run
// should leave none. The room's impulse responses match the same patterns but are input, so they
// are passed over. The test convolutions start with "rtc" and are not seen here.
QStringList rawResults(const QString &root)
{
    QStringList found;
    for (const QString &folder :
         {root + QStringLiteral("/drc-3.2.0/sample"), root + QStringLiteral("/ConvolverFilters")})
        for (const QString &name : QDir(folder).entryList(
                 {QStringLiteral("LeftSpeaker*.pcm"), QStringLiteral("RightSpeaker*.pcm")}, QDir::Files))
            if (!name.contains(QStringLiteral("ImpulseResponse")))
                found << name;
    return found;
}

// Every file of `folder` by name.
std::map<QString, QByteArray> filesOf(const QString &folder, const QStringList &patterns = {})
{
    // Keyed by name, so comparing two of these maps with == compares both the set of files and
    // every byte in them.
    std::map<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList(patterns, QDir::Files))
        files[name] = readBytes(folder + QLatin1Char('/') + name);
    return files;
}

#ifndef Q_OS_WIN
// A file-size limit for this process and the tools it starts, as a disk
// that fills up during the run leaves files; SIGXFSZ is ignored so that a
// write past the limit fails as on a full disk instead of ending the writer.
class FileSizeLimit {
public:
    // The signal is ignored before the limit is lowered, so no write can meet the limit with the
    // default action in place. Both the limit and an ignored signal pass on to child processes,
    // which is how they reach DRC.
    explicit FileSizeLimit(rlim_t bytes) : previousHandler(std::signal(SIGXFSZ, SIG_IGN))
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        struct rlimit limited = saved;
        // Only the soft limit goes down. An unprivileged process cannot raise a lowered hard limit
        // again, and the destructor has to put the old value back.
        limited.rlim_cur = bytes;
        applied = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    // Undoes the constructor in reverse: first the limit, then the signal handler. The checks
    // after the run need this to have happened, so the object lives in a block of its own.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    // Says whether setrlimit() succeeded. The test has to check it, since without the limit DRC
    // would simply finish its files.
    bool applied = false;

private:
    struct rlimit saved {};
    void (*previousHandler)(int);
};
#endif

// Gives each test a fresh tool folder and options that point to it with the flat target. When the
// folder cannot be made, SetUp skips with the reason and the test body does not run, so the tests
// may take root as valid.
class RealTools : public testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        root = makeDemoToolFolder(&why);
        if (root.isEmpty())
            GTEST_SKIP() << why.toStdString();
        options.setRoomCorrectionRoot(root);
        options.setPoints(Targets(options).getTarget(TargetNames::Flat));
    }

    // Declared first, so it is constructed before the other members and before SetUp runs, and
    // destroyed last. The tests read a run's scripts and outputs by bare name from the current
    // directory.
    ScopedWorkingDirectory cwd;
    Options options;
    QString root;
};

} // namespace

TEST_F(RealTools, SoftAt44100EndToEnd)
{
    RecordingListener listener({FilterType::soft});
    {
        // The block destroys the processor before the first check. This test calls start() where
        // the others call run(), and everything below needs the run to be over.
        DrcProcessor processor(options, listener, QStringLiteral("44100"));
        processor.start();
    }
    EXPECT_EQ(listener.lastStatus(), "Finished generating filters");
    EXPECT_EQ(listener.events().last(), "button on");
    for (const char *name : {"drcWrapperRunDRCLeftsoft_44100.bat", "drcWrapperRunDRCRightsoft_44100.bat",
                             "drcOutputLeft44100soft.txt", "drcOutputRight44100soft.txt"})
        EXPECT_TRUE(QFile::exists(QString::fromUtf8(name))) << name;
    EXPECT_TRUE(readBytes(QStringLiteral("drcOutputLeft44100soft.txt")).contains(ImpulseCenter::linePrefix.toUtf8()));
    EXPECT_EQ(
        QDir(root + QStringLiteral("/ConvolverFilters")).entryList(QDir::Files, QDir::Name),
        (QStringList{"Stereo44100SOFT.txt", "Stereo44100SOFT.wav", "rtcLeft44100soft.pcm", "rtcRight44100soft.pcm"}));
    // Has to come before the scripts run again below, because they put the two channel files back
    // into ConvolverFilters.
    EXPECT_TRUE(rawResults(root).isEmpty()) << rawResults(root).join(' ').toStdString();

    const Wav wav = readWav(root + QStringLiteral("/ConvolverFilters/Stereo44100SOFT.wav"));
    EXPECT_EQ(wav.format, 3); // IEEE float
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.rate, 44100);
    EXPECT_EQ(wav.bits, 32);

    // DRC is deterministic: the scripts the run left, run once more, give the
    // channel results the WAV file must hold, left first.
    for (const QString &side : {QStringLiteral("Left"), QStringLiteral("Right")})
        ASSERT_TRUE(ScriptRunner::runScript(
            QStringLiteral("again") + side + QStringLiteral(".bat"),
            scriptLinesOf(QStringLiteral("drcWrapperRunDRC") + side + QStringLiteral("soft_44100.bat")),
            QStringLiteral("again") + side + QStringLiteral(".txt")));
    const auto left = readRaw(root + QStringLiteral("/ConvolverFilters/LeftSpeaker44100SOFT.pcm"));
    const auto right = readRaw(root + QStringLiteral("/ConvolverFilters/RightSpeaker44100SOFT.pcm"));
    // channelHolds is false for an empty channel, so without this the last check would also pass
    // if the second run had made nothing.
    ASSERT_FALSE(left.empty());
    EXPECT_TRUE(channelHolds(wav, 0, left));
    EXPECT_TRUE(channelHolds(wav, 1, right));
    // Were both channels alike, the two checks above could not notice a swap of left and right.
    EXPECT_FALSE(channelHolds(wav, 1, left)) << "the two channels should differ";
}

TEST_F(RealTools, CustomSoftTemplateAt44100AlignsTheRightChannelOnTheLeftCenter)
{
    RecordingListener listener;
    CustomFilterDrcProcessor processor(options, listener, QStringLiteral("44100"),
                                       ConfigurationEntries(FilterType::soft, SamplingRate::_44100));
    processor.run();

    EXPECT_EQ(listener.lastStatus(), "Finished generating filters: Stereo44100CUSTOM_1.wav");
    EXPECT_EQ(QDir(root + QStringLiteral("/ConvolverFilters")).entryList(QDir::Files, QDir::Name),
              (QStringList{"Stereo44100CUSTOM_1.txt", "Stereo44100CUSTOM_1.wav", "rtcLeft44100CUSTOM_1.pcm",
                           "rtcRight44100CUSTOM_1.pcm"}));
    EXPECT_TRUE(rawResults(root).isEmpty());
    const Wav wav = readWav(root + QStringLiteral("/ConvolverFilters/Stereo44100CUSTOM_1.wav"));
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.format, 3);

    const QString center = processor.getImpulseCenter();
    // The center becomes part of the strings expected below, so a result that is no number has to
    // stop the test here.
    ASSERT_TRUE(ImpulseCenter::isSampleNumber(center)) << center.toStdString();
    const QStringList right = scriptLinesOf(QStringLiteral("drcWrapperRunDRCRightcustom_44100.bat"));
    // Guards the index below: the second of the three lines is the one that carries DRC's options.
    ASSERT_EQ(right.size(), 3);
    EXPECT_TRUE(right[1].contains(QStringLiteral(" --BCImpulseCenterMode=M --BCImpulseCenter=") + center +
                                  QStringLiteral(" --BCInitWindow=131072 ")));
    // Given a center, DRC takes it instead of searching for one of its own:
    // the left output reports the center found, the right one reports none.
    EXPECT_TRUE(readBytes(QStringLiteral("drcOutputLeft44100custom.txt"))
                    .contains((ImpulseCenter::linePrefix + center + QLatin1Char('.')).toUtf8()));
    const QByteArray output = readBytes(QStringLiteral("drcOutputRight44100custom.txt"));
    EXPECT_TRUE(output.contains("Parsing completed.")) << output.left(2000).toStdString();
    EXPECT_FALSE(output.contains(ImpulseCenter::linePrefix.toUtf8())) << output.left(2000).toStdString();
}

TEST_F(RealTools, BaseFilesHoldTheTemplateValues)
{
    // The custom filters start from the templates, so the templates must be
    // DRC's own presets letter for letter.
    for (FilterType type : {FilterType::minimal, FilterType::soft, FilterType::normal, FilterType::strong}) {
        for (SamplingRate rate : SamplingRates::all) {
            const QString file = root + QStringLiteral("/drc-3.2.0/sample/") + FilterTypes::name(type) +
                                 SamplingRates::text(rate) + QStringLiteral(".drc");
            QMap<QString, QString> values;
            for (const QString &line : QString::fromUtf8(readBytes(file)).split(QLatin1Char('\n'))) {
                // Cuts off the comment, then splits at the first "=" only, so a value may hold
                // further ones. "BCInitWindow = 131072 # text" gives the name BCInitWindow and the
                // value 131072. Trimming also takes a CR left by the split at LF.
                const QString setting = line.section(QLatin1Char('#'), 0, 0);
                if (setting.contains(QLatin1Char('=')))
                    values[setting.section(QLatin1Char('='), 0, 0).trimmed()] =
                        setting.section(QLatin1Char('='), 1).trimmed();
            }
            const ConfigurationEntries entries(type, rate);
            // A name the file does not set reads as an empty string, and so does an entry without
            // a value; the two count as equal.
            for (EntryNames name : EntryNameTexts::all)
                EXPECT_EQ(values.value(EntryNameTexts::name(name)), entries.getValue(name).value_or(QString()))
                    << file.toStdString() << " " << EntryNameTexts::name(name).toStdString();
        }
    }
}

// The run with one channel at a time is the reference. Its filters, scripts and outputs are kept
// in memory and deleted, then a run with ten channels at once must make the same files again.
TEST_F(RealTools, AllFiveTypesAtOnceMakeWhatOneAfterTheOtherMakes)
{
    const std::set<FilterType> all(FilterTypes::all.begin(), FilterTypes::all.end());
    const QString output = root + QStringLiteral("/ConvolverFilters");
    const QStringList texts{QStringLiteral("*.bat"), QStringLiteral("*.txt")};
    // DRC's own timing line is the one thing two runs may differ in.
    const auto withoutTiming = [](std::map<QString, QByteArray> files) {
        static const QRegularExpression timing(QStringLiteral("Total computing time: [0-9]+ s"));
        for (auto &[name, bytes] : files)
            bytes = QString::fromUtf8(bytes).replace(timing, QStringLiteral("(timing)")).toUtf8();
        return files;
    };

    RecordingListener oneByOne(all);
    DrcProcessor sequential(options, oneByOne, QStringLiteral("44100"));
    sequential.setChannelLimit(1);
    sequential.run();
    ASSERT_EQ(oneByOne.lastStatus(), "Finished generating filters");
    const auto filters = filesOf(output);
    const auto scriptsAndOutputs = withoutTiming(filesOf(QDir::currentPath(), texts));
    ASSERT_EQ(filters.size(), 20u); // five filters, their records and their ten test convolutions
    // With the first run's files gone, whatever is found after the second run was made by it and
    // cannot be a leftover.
    for (const auto &[name, bytes] : filters)
        QFile::remove(output + QLatin1Char('/') + name);
    for (const auto &[name, bytes] : scriptsAndOutputs)
        QFile::remove(name);

    RecordingListener atOnce(all);
    DrcProcessor concurrent(options, atOnce, QStringLiteral("44100"));
    // Five types with two channels each make ten, so no channel has to wait for another.
    concurrent.setChannelLimit(10);
    concurrent.run();
    EXPECT_EQ(atOnce.lastStatus(), "Finished generating filters");
    EXPECT_TRUE(filesOf(output) == filters);
    const auto made = withoutTiming(filesOf(QDir::currentPath(), texts));
    // Equal counts together with the loop below, which looks up each older name, mean that no file
    // is missing and none is extra.
    EXPECT_EQ(made.size(), scriptsAndOutputs.size());
    for (const auto &[name, bytes] : scriptsAndOutputs) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(made.count(name) && made.at(name) == bytes);
    }
    EXPECT_TRUE(rawResults(root).isEmpty()) << rawResults(root).join(' ').toStdString();
}

TEST_F(RealTools, AFileSizeLimitCutsDrcsResultAndTheOlderFilterStays)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows has no file-size limit to make a write fail part way";
#else
    const QString filter = root + QStringLiteral("/ConvolverFilters/Stereo44100SOFT.wav");
    {
        QFile older(filter);
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("an older filter");
    }
    RecordingListener listener({FilterType::soft});
    {
        // Room for the points file, the scripts and DRC's texts, not for a
        // channel of 65536 samples.
        FileSizeLimit limit(200000);
        // The limit is 200000 / 4 = 50000 samples, while a full channel needs 65536 * 4 = 262144
        // bytes. That is where the numbers in the expected status come from.
        ASSERT_TRUE(limit.applied);
        DrcProcessor(options, listener, QStringLiteral("44100")).run();
    }
    EXPECT_EQ(listener.lastStatus(), "Finished generating filters; failed: soft 44100: DRC wrote a cut-off left "
                                     "channel (50000 of 65536 samples) (see drcOutputLeft44100soft.txt)");
    EXPECT_EQ(readBytes(filter), "an older filter");
    EXPECT_EQ(QDir(root + QStringLiteral("/ConvolverFilters")).entryList(QDir::Files),
              QStringList{"Stereo44100SOFT.wav"});
    EXPECT_TRUE(rawResults(root).isEmpty()) << rawResults(root).join(' ').toStdString();
    // rawResults does not look for "rtc" names, so the test convolutions in DRC's folder need a
    // check of their own.
    EXPECT_TRUE(QDir(root + QStringLiteral("/drc-3.2.0/sample")).entryList({QStringLiteral("rtc*")}).isEmpty());
#endif
}
