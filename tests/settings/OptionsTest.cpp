/*
 * Exercises how Options saves its settings to a file and loads them back, and what it does when
 * that file is missing, damaged, foreign or no regular file. The file has a relative name, so a
 * test that touches it first enters a ScopedWorkingDirectory. It then writes the file with
 * saveOptions or as raw bytes, loads it with initOptions and compares the getters. Messages are
 * collected through the Diagnostics sink, which is shared by the whole process and is reset after
 * the call under test. Tests of the load notice go through startOnSettingsFile, which plays a load
 * followed by a save.
 */
#include "settings/Options.h"
#include "ScopedWorkingDirectory.h"
#include "tools/Diagnostics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/stat.h>
#endif

namespace {

// ASSERT_TRUE returns from the function it stands in, so this helper has to return void. A failed
// open is recorded as a failure, but the calling test runs on.
void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // QFile may buffer these bytes; its destructor closes the file at the end of the helper, so
    // the content is there for the next reader.
    file.write(bytes);
}

// Compares the stored bytes, not the values: 0.0 and -0.0 are equal under == but differ here, so a
// lost sign or a last digit rounded away shows up.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

TEST(Options, NewObjectIsEmpty)
{
    Options options;
    EXPECT_FALSE(options.getRoomCorrectionRoot());
    EXPECT_FALSE(options.getRoomCorrectionRootPath());
    EXPECT_FALSE(options.getDriverType());
    EXPECT_FALSE(options.isUseMicCompensationFile());
    EXPECT_FALSE(options.getMicCompensationFile());
    EXPECT_FALSE(options.getPoints());
}

TEST(Options, RoundTripRestoresEveryValueBitForBit)
{
    ScopedWorkingDirectory cwd;
    auto points = std::make_shared<FrequencyAmplitudePoints>();
    // Three points remain after the removal: 100.9, 100.2 and 22050 Hz. The first two are out of
    // frequency order on purpose, so that sorting on save or load would be noticed.
    points->addFrequencyAmplitudePoint(0, -30);
    points->addFrequencyAmplitudePoint(100.9, 0.1 + 0.2); // not exactly representable in short text
    points->addFrequencyAmplitudePoint(100.2, -1.0 / 3.0);
    points->addFrequencyAmplitudePoint(22050, 5e-324); // a denormal
    points->removePoint(0);                            // bounds keep -30 and 0 Hz

    {
        // The writing object is gone before the loading one is made, so the values can reach the
        // second only through the file.
        Options options;
        options.setRoomCorrectionRoot("/opt/tools/drc");
        options.setDriverType(InterfaceDriverType::DIRECT_SOUND);
        options.setUseMicCompensationFile(true);
        options.setMicCompensationFile("/home/me/mic cal.txt");
        options.setPoints(points);
        options.saveOptions();
    }

    Options restored;
    restored.initOptions();
    EXPECT_EQ(restored.getRoomCorrectionRoot(), QString("/opt/tools/drc"));
    EXPECT_EQ(restored.getRoomCorrectionRootPath(), QString("/opt/tools/drc"));
    EXPECT_EQ(restored.getDriverType(), InterfaceDriverType::DIRECT_SOUND);
    EXPECT_TRUE(restored.isUseMicCompensationFile());
    EXPECT_EQ(restored.getMicCompensationFilePath(), QString("/home/me/mic cal.txt"));
    const auto back = restored.getPoints();
    ASSERT_TRUE(back);
    // Stops the test when the counts differ, as the loop below asks both curves for the same
    // positions. Positions run from 1 up to and including the count.
    ASSERT_EQ(back->getNumberOfFrequencyDataPoints(), points->getNumberOfFrequencyDataPoints());
    for (int i = 1; i <= back->getNumberOfFrequencyDataPoints(); ++i) {
        EXPECT_TRUE(sameBits(back->getFrequencyAmplitudePoint(i)->getFrequency(),
                             points->getFrequencyAmplitudePoint(i)->getFrequency()));
        EXPECT_TRUE(sameBits(back->getFrequencyAmplitudePoint(i)->getAmplitude(),
                             points->getFrequencyAmplitudePoint(i)->getAmplitude()));
    }
    EXPECT_EQ(back->getFrequencyAmplitudePoint(1)->getFrequency(), 100.9); // insertion order kept
    // No remaining point has -30 or 0 Hz, so these bounds come back only if they are stored beside
    // the points. Working them out again from the three points would give -1/3 and 100.2.
    EXPECT_EQ(back->getLowestAmplitude(), -30.0);
    EXPECT_EQ(back->getLowestFrequency(), 0.0);
    EXPECT_EQ(back->getHighestFrequency(), 22050.0);
    EXPECT_TRUE(sameBits(back->getHighestAmplitude(), points->getHighestAmplitude()));
    EXPECT_TRUE(back->isInitialized());
}

TEST(Options, EmptyFieldsRoundTripAsNone)
{
    ScopedWorkingDirectory cwd;
    {
        Options options;
        // A tool folder is set because saving without one reports diagnostics. The microphone file
        // and the points stay unset and have to come back as none.
        options.setRoomCorrectionRoot("tools");
        options.setDriverType(InterfaceDriverType::ASIO);
        options.saveOptions();
    }
    Options restored;
    restored.initOptions();
    EXPECT_EQ(restored.getDriverType(), InterfaceDriverType::ASIO);
    EXPECT_FALSE(restored.getMicCompensationFile());
    EXPECT_FALSE(restored.getPoints());
}

TEST(Options, RelativeToolFolderStaysRelativeInNormalisedForm)
{
    ScopedWorkingDirectory cwd;
    Options options;
    // The doubled and the trailing slash go, but the path is not made absolute. The getter shows
    // this form before any save, so it does not depend on the trip through the file.
    options.setRoomCorrectionRoot("tools//drc/");
    EXPECT_EQ(options.getRoomCorrectionRootPath(), QString("tools/drc"));
    options.saveOptions();
    Options restored;
    restored.initOptions();
    EXPECT_EQ(restored.getRoomCorrectionRoot(), QString("tools/drc"));
}

namespace {

// A whole, valid record whose only target point is (frequency, amplitude).
QByteArray recordWithPoint(const char *frequency, const char *amplitude)
{
    // Curve numbers are stored as JSON strings, so texts such as nan or inf can stand in a record
    // that is still well-formed JSON.
    return QByteArray("{\"record\":\"QuilletOptions\",\"version\":1,\"roomCorrectionRootPath\":\"/tools\","
                      "\"driverType\":null,\"useMicCompensationFile\":true,\"micCompensationFilePath\":null,"
                      "\"points\":{\"points\":[[\"") +
           frequency + "\",\"" + amplitude +
           "\"]],\"lowestAmplitude\":\"-30\",\"highestAmplitude\":\"0\",\"lowestFrequency\":\"0\","
           "\"highestFrequency\":\"22050\",\"initialized\":true}}";
}

} // namespace

TEST(Options, MissingOrDamagedFileClearsToolFolderWithTwoDiagnostics)
{
    // Padding keeps the record valid, so only its size can make it damaged.
    QByteArray oversized = recordWithPoint("1000", "0");
    // The spaces go in just after the opening brace, where JSON allows them. With
    // maxSettingsFileSize of them added to the record's own length, the file is over the limit.
    oversized.insert(1, QByteArray(Options::maxSettingsFileSize, ' '));
    // Each entry has to end in the same state. The 1000001 case is one above the 1000000 that
    // ThePointHelperMakesAValidRecord shows to be accepted, and the last entry has a valid flag
    // ahead of an unreadable point.
    const QByteArray damaged[] = {
        // Points DRC's whole-hertz points file could not carry.
        recordWithPoint("nan", "0"),
        recordWithPoint("inf", "0"),
        recordWithPoint("1e19", "0"),
        recordWithPoint("-1", "0"),
        recordWithPoint("1000001", "0"),
        recordWithPoint("1000", "nan"),
        recordWithPoint("1000", "-inf"),
        oversized,
        QByteArray(),                                                // missing
        QByteArray("{\"record\":\"QuilletOptions\",\"version\":1,"), // cut off
        QByteArray("\x00\x01garbage", 9),
        QByteArray("{\"record\":\"QuilletOptions\",\"version\":1,\"useMicCompensationFile\":true,"
                   "\"points\":{\"points\":[[\"x\",\"1\"]]}}"),
    };
    for (const QByteArray &bytes : damaged) {
        ScopedWorkingDirectory cwd;
        // Empty bytes stand for a missing file, so nothing is written for them.
        if (!bytes.isEmpty())
            writeFile(Options::settingsFileName, bytes);
        Options options;
        // Both values are set against what a wrong load would leave: the folder must be cleared,
        // and the flag must stay false although complete records in the list say true. A loader
        // that assigned fields while still parsing would leave true behind.
        options.setRoomCorrectionRoot("/somewhere");
        options.setUseMicCompensationFile(false);
        QStringList reported;
        // The sink holds a reference to this iteration's list, so it is reset below before the
        // list goes out of scope.
        Diagnostics::setSink([&](const QString &line) { reported << line; });
        options.initOptions();
        Diagnostics::setSink({});
        EXPECT_EQ(reported.size(), 2) << reported.join('\n').toStdString();
        EXPECT_FALSE(options.getRoomCorrectionRoot());
        EXPECT_FALSE(options.getRoomCorrectionRootPath());
        EXPECT_FALSE(options.isUseMicCompensationFile()) << "a damaged record must not be half applied";
    }
}

// Backs up the damaged cases above: since the helper's record loads with a good point, those cases
// fail because of their point or size and not because of the text around it. It also fixes 1000000
// as a frequency that is still accepted.
TEST(Options, ThePointHelperMakesAValidRecord)
{
    ScopedWorkingDirectory cwd;
    writeFile(Options::settingsFileName, recordWithPoint("1000000", "-3.5"));
    Options options;
    options.initOptions();
    EXPECT_EQ(options.getRoomCorrectionRoot(), QString("/tools"));
    ASSERT_TRUE(options.getPoints());
    EXPECT_EQ(options.getPoints()->getPoints().size(), 1u);
}

TEST(Options, AnEmptyStoredToolFolderCountsAsNone)
{
    ScopedWorkingDirectory cwd;
    writeFile(Options::settingsFileName, "{\"record\":\"QuilletOptions\",\"version\":1,\"roomCorrectionRootPath\":\"\","
                                         "\"useMicCompensationFile\":false}");
    Options options;
    options.initOptions();
    EXPECT_FALSE(options.getRoomCorrectionRoot());
    EXPECT_FALSE(options.getRoomCorrectionRootPath());
}

TEST(Options, ForeignRecordIsIgnoredSilently)
{
    ScopedWorkingDirectory cwd;
    writeFile(Options::settingsFileName, "{\"record\":\"SomethingElse\",\"roomCorrectionRootPath\":\"/x\"}");
    Options options;
    // A damaged record clears the folder, but a record with another name leaves the object as it
    // was, so neither /x nor none may appear here. Only Diagnostics stays silent: takeLoadNotice
    // still tells of such a file, as a later test checks.
    options.setRoomCorrectionRoot("/kept");
    QStringList reported;
    Diagnostics::setSink([&](const QString &line) { reported << line; });
    options.initOptions();
    Diagnostics::setSink({});
    EXPECT_EQ(reported, QStringList());
    EXPECT_EQ(options.getRoomCorrectionRoot(), QString("/kept"));
}

#ifdef Q_OS_UNIX
TEST(Options, FailedSaveKeepsThePreviousFile)
{
    ScopedWorkingDirectory cwd;
    {
        Options options;
        options.setRoomCorrectionRoot("/first");
        options.saveOptions();
    }
    // A file-size limit makes the save fail part-way through its write, as a
    // full disk would, for any user (a read-only folder does not stop root).
    struct rlimit previous {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write returns an error that saveOptions can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = previous;
    // Sixteen bytes are fewer than any record needs. Only the soft limit is lowered; the hard
    // limit stays, so the old value can be put back without special rights.
    tiny.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    {
        Options options;
        options.setRoomCorrectionRoot("/second");
        // Not captured: the limit would cut the capture file short as well.
        options.saveOptions();
    }
    // The limit holds for the whole process, so it is lifted before anything else writes a file,
    // and only then is the signal handler put back.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);

    Options restored;
    restored.initOptions();
    EXPECT_EQ(restored.getRoomCorrectionRoot(), QString("/first"));
    EXPECT_EQ(QDir(cwd.path()).entryList(QDir::Files), QStringList{"QuilletOptions.data"}) << "no temporary left";
}
#endif

TEST(Options, SaveWithoutToolFolderStillWritesTheFile)
{
    ScopedWorkingDirectory cwd;
    Options options;
    options.setDriverType(InterfaceDriverType::ASIO);
    QStringList reported;
    Diagnostics::setSink([&](const QString &line) { reported << line; });
    options.saveOptions();
    // Reset before the load below, so that the count covers the messages of the save alone.
    Diagnostics::setSink({});
    EXPECT_EQ(reported.size(), 2) << reported.join('\n').toStdString();
    Options restored;
    restored.initOptions();
    EXPECT_EQ(restored.getDriverType(), InterfaceDriverType::ASIO);
}

TEST(Options, CopyPointsIsIndependentOfTheLiveCurve)
{
    Options options;
    auto points = std::make_shared<FrequencyAmplitudePoints>();
    points->addFrequencyAmplitudePoint(20, 0);
    options.setPoints(points);
    auto copy = options.copyPoints();
    // Changes the point object in place instead of replacing it, so a copy that shared its points
    // with the live curve would show -6 too. Index 0 here is the point that
    // getFrequencyAmplitudePoint calls 1.
    options.editPoints([](FrequencyAmplitudePoints &live) { live.getPoints()[0]->setAmplitude(-6); });
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getFrequencyAmplitudePoint(1)->getAmplitude(), 0.0);
    EXPECT_EQ(options.getPoints()->getFrequencyAmplitudePoint(1)->getAmplitude(), -6.0);
}

TEST(Options, TimingReferenceChoiceIsKeptAndOlderFilesLoadWithoutIt)
{
    {
        ScopedWorkingDirectory cwd;
        Options options;
        EXPECT_FALSE(options.isUseLeftSpeakerAsTimingReference());
        options.setRoomCorrectionRoot("/tools");
        options.setUseLeftSpeakerAsTimingReference(true);
        options.saveOptions();
        Options restored;
        restored.initOptions();
        EXPECT_TRUE(restored.isUseLeftSpeakerAsTimingReference());
    }
    const QByteArray older("{\"record\":\"QuilletOptions\",\"version\":1,\"roomCorrectionRootPath\":\"/tools\","
                           "\"driverType\":\"ASIO\",\"useMicCompensationFile\":true,"
                           "\"micCompensationFilePath\":null,\"points\":null}");
    // A record without the key loads and reads as false. A key of the wrong type, here a string,
    // makes the whole record fail, unlike the sweep fields and the position count tested below,
    // which cost only themselves.
    const struct {
        QByteArray bytes;
        bool loads;
        bool timingReference;
    } cases[] = {
        {older, true, false},
        {QByteArray(older).replace("\"points\":null", "\"points\":null,\"leftSpeakerTimingReference\":\"yes\""), false,
         false},
    };
    for (const auto &c : cases) {
        ScopedWorkingDirectory cwd;
        writeFile(Options::settingsFileName, c.bytes);
        Options options;
        // Set to true first, so that the false expected from the older record must come from the
        // load and cannot be left over from a new object.
        options.setUseLeftSpeakerAsTimingReference(true);
        QStringList reported;
        Diagnostics::setSink([&](const QString &line) { reported << line; });
        options.initOptions();
        Diagnostics::setSink({});
        // One flag covers both outcomes: a record that loads reports nothing and yields its tool
        // folder, one that fails reports something and leaves no folder.
        EXPECT_EQ(reported.isEmpty(), c.loads) << reported.join('\n').toStdString();
        EXPECT_EQ(options.getRoomCorrectionRoot().has_value(), c.loads);
        if (c.loads) {
            EXPECT_EQ(options.getDriverType(), InterfaceDriverType::ASIO);
            EXPECT_TRUE(options.isUseMicCompensationFile());
            EXPECT_EQ(options.isUseLeftSpeakerAsTimingReference(), c.timingReference);
        }
    }
}

TEST(Options, RecordSweepChoiceAndLastRateAreKeptAndOlderOrDamagedOnesReadAsNone)
{
    const SweepSettings::Choice chosen{"Scarlett 2i2 USB", "Scarlett 2i2 USB (in)", 2, 3, 1, "96000"};
    {
        ScopedWorkingDirectory cwd;
        Options options;
        EXPECT_EQ(options.getSweepSettings(), SweepSettings());
        options.setRoomCorrectionRoot("/tools");
        options.setSweepChoice(chosen);
        options.setLastRate("48000");
        options.saveOptions();
        Options restored;
        restored.initOptions();
        EXPECT_EQ(restored.getSweepSettings().choice, chosen);
        EXPECT_EQ(restored.getSweepSettings().lastRate, "48000");
    }
    const QByteArray older("{\"record\":\"QuilletOptions\",\"version\":1,\"roomCorrectionRootPath\":\"/tools\","
                           "\"driverType\":\"ASIO\",\"useMicCompensationFile\":true,"
                           "\"micCompensationFilePath\":null,\"points\":null}");
    // Puts the given fields in place of the null points entry, so callers repeat that entry to
    // keep it. It works on a copy, as replace changes the array it is called on, and the result
    // owns its bytes after the callers' temporaries are gone.
    const auto with = [&](const char *fields) { return QByteArray(older).replace("\"points\":null", fields); };
    const char *const choice = "\"recordSweepChoice\":{\"playbackDevice\":\"A\",\"recordingDevice\":\"B\","
                               "\"leftChannel\":0,\"rightChannel\":1,\"inputChannel\":0,\"rate\":\"44100\"}";
    // Each field is judged by itself. One channel that is no number drops the whole choice, not
    // just that channel, and 22050 is dropped as a rate although it is well formed, while 88200 is
    // kept.
    const struct {
        const char *what;
        QByteArray bytes;
        bool choice;
        std::optional<QString> lastRate;
    } cases[] = {
        {"written before these existed", older, false, std::nullopt},
        {"both", with((QByteArray("\"points\":null,") + choice + ",\"lastRate\":\"88200\"").constData()), true,
         "88200"},
        {"a rate Quillet does not know", with("\"points\":null,\"lastRate\":\"22050\""), false, std::nullopt},
        {"a channel that is no number",
         with((QByteArray("\"points\":null,") +
               QByteArray(choice).replace("\"inputChannel\":0", "\"inputChannel\":\"x\""))
                  .constData()),
         false, std::nullopt},
    };
    for (const auto &c : cases) {
        ScopedWorkingDirectory cwd;
        writeFile(Options::settingsFileName, c.bytes);
        Options options;
        QStringList reported;
        Diagnostics::setSink([&](const QString &line) { reported << line; });
        options.initOptions();
        Diagnostics::setSink({});
        // The rest of the file loads whatever these hold.
        EXPECT_TRUE(reported.isEmpty()) << c.what << ": " << reported.join('\n').toStdString();
        EXPECT_EQ(options.getDriverType(), InterfaceDriverType::ASIO) << c.what;
        EXPECT_EQ(options.getSweepSettings().choice.has_value(), c.choice) << c.what;
        EXPECT_EQ(options.getSweepSettings().lastRate, c.lastRate) << c.what;
    }
}

TEST(Options, MicrophonePositionsAreKeptAndOlderOrDamagedCountsReadAsOne)
{
    const QByteArray older("{\"record\":\"QuilletOptions\",\"version\":1,\"roomCorrectionRootPath\":\"/tools\","
                           "\"driverType\":\"ASIO\",\"useMicCompensationFile\":true,"
                           "\"micCompensationFilePath\":null,\"points\":null}");
    {
        ScopedWorkingDirectory cwd;
        writeFile(Options::settingsFileName, older);
        Options options;
        options.initOptions();
        EXPECT_EQ(options.getSweepSettings().microphonePositions, 1);
        // Saved with one position, the file holds no more than before.
        options.saveOptions();
        QFile saved(Options::settingsFileName);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_FALSE(saved.readAll().contains("microphonePositions"));
    }
    // Two is the lowest count that differs from the default, and nine is the highest the setter
    // lets through.
    for (const int count : {2, 9}) {
        ScopedWorkingDirectory cwd;
        Options options;
        options.setRoomCorrectionRoot("/tools");
        options.setMicrophonePositions(count);
        options.saveOptions();
        Options restored;
        restored.initOptions();
        EXPECT_EQ(restored.getSweepSettings().microphonePositions, count);
    }
    // A stored count outside 1 to 9 is not moved to the nearest limit but read as 1, so 10 gives 1
    // and not 9. A fraction is not rounded, and a number in quotes does not count as a number.
    const struct {
        const char *stored;
        int reads;
    } cases[] = {{"5", 5}, {"0", 1}, {"10", 1}, {"-3", 1}, {"2.5", 1}, {"\"3\"", 1}, {"null", 1}};
    for (const auto &c : cases) {
        ScopedWorkingDirectory cwd;
        writeFile(Options::settingsFileName,
                  QByteArray(older).replace("\"points\":null",
                                            QByteArray("\"points\":null,\"microphonePositions\":") + c.stored));
        Options options;
        options.initOptions();
        // A damaged count costs only itself: the rest of the record loads.
        EXPECT_EQ(options.getDriverType(), InterfaceDriverType::ASIO) << c.stored;
        EXPECT_EQ(options.getSweepSettings().microphonePositions, c.reads) << c.stored;
    }
    Options options;
    // The setter, unlike the loader, moves a value to the nearest limit: 12 becomes 9 and 0
    // becomes 1.
    options.setMicrophonePositions(12);
    EXPECT_EQ(options.getSweepSettings().microphonePositions, 9);
    options.setMicrophonePositions(0);
    EXPECT_EQ(options.getSweepSettings().microphonePositions, 1);
}

namespace {

// What a start on a settings file in the working directory leaves behind.
struct StartOn {
    // Empty when the load gave no notice.
    QString notice;
    QStringList files;
    // Content of QuilletOptions.data.damaged; empty if there is no such file or if it is not a
    // regular one.
    QByteArray kept;
};

// Runs makeFile in a fresh directory, loads, takes the notice, then changes a setting and saves.
// The directory is read only after that save, because the save is what would overwrite a bad file
// still lying under the settings name.
StartOn startOnSettingsFile(const std::function<void()> &makeFile)
{
    ScopedWorkingDirectory cwd;
    makeFile();
    StartOn seen;
    {
        Options options;
        // Keeps what the load prints out of the test output; the captured text is dropped.
        testing::internal::CaptureStderr();
        options.initOptions();
        testing::internal::GetCapturedStderr();
        seen.notice = options.takeLoadNotice().value_or(QString());
        EXPECT_FALSE(options.takeLoadNotice()) << "the notice is given once";
        options.setRoomCorrectionRoot("/after");
        options.saveOptions();
    }
    QDir here(cwd.path());
    // QDir::System is needed to list pipes and devices, which QDir::Files alone leaves out.
    // Sorting by name gives a fixed order to compare with.
    seen.files = here.entryList(QDir::Files | QDir::System, QDir::Name);
    QFile kept(here.filePath("QuilletOptions.data.damaged"));
    // The file set aside may be a pipe or a link to a device. Opening a pipe with no writer would
    // block and reading /dev/zero would never end, so only a regular file is read.
    if (QFileInfo(kept).isFile() && kept.open(QIODevice::ReadOnly))
        seen.kept = kept.readAll();
    return seen;
}

} // namespace

TEST(Options, AnUnreadableSettingsFileIsSetAsideNotWrittenOver)
{
    QByteArray good;
    {
        ScopedWorkingDirectory cwd;
        Options options;
        options.setRoomCorrectionRoot("/home/me/Quillet");
        options.setMicCompensationFile("/home/me/mic.txt");
        options.saveOptions();
        QFile file(Options::settingsFileName);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        good = file.readAll();
    }
    // One stray comma in a hand edit, at the end of the second line.
    QByteArray strayComma = good;
    strayComma.insert(strayComma.indexOf('\n', strayComma.indexOf('\n') + 1), ',');
    const QByteArray cutOff = good.left(good.size() / 2);
    const QByteArray foreign = "{\"record\":\"SomethingElse\"}";
    // The cause is matched only as the start of the text in brackets. For the cut-off file it
    // stops at "line ", since the line number depends on where half of the record ends.
    const struct {
        const char *name;
        QByteArray bytes;
        const char *cause;
    } cases[] = {
        {"stray comma", strayComma, "line 2: "},
        {"cut off", cutOff, "line "},
        {"foreign", foreign, "it is no Quillet settings record"},
    };
    for (const auto &c : cases) {
        const StartOn seen = startOnSettingsFile([&] { writeFile(Options::settingsFileName, c.bytes); });
        EXPECT_TRUE(seen.notice.startsWith(QStringLiteral("The settings file could not be read (") + c.cause))
            << c.name << ": " << seen.notice.toStdString();
        EXPECT_TRUE(seen.notice.endsWith("; it is kept as QuilletOptions.data.damaged; defaults are in use"))
            << c.name << ": " << seen.notice.toStdString();
        EXPECT_EQ(seen.kept, c.bytes) << c.name;
        EXPECT_EQ(seen.files, QStringList({"QuilletOptions.data", "QuilletOptions.data.damaged"})) << c.name;
    }

    // A second damaged file does not replace the first one kept.
    const StartOn again = startOnSettingsFile([&] {
        writeFile("QuilletOptions.data.damaged", "older");
        writeFile(Options::settingsFileName, cutOff);
    });
    // The plain .damaged name is taken, so the new file gets the suffix .2. The helper reads the
    // plain name, which must still hold the older bytes.
    EXPECT_TRUE(again.notice.contains("kept as QuilletOptions.data.damaged.2;")) << again.notice.toStdString();
    EXPECT_EQ(again.kept, "older");

    // A good file and a missing one give no notice.
    EXPECT_EQ(startOnSettingsFile([&] { writeFile(Options::settingsFileName, good); }).notice, QString());
    EXPECT_EQ(startOnSettingsFile([] {}).notice, QString());
}

#ifdef Q_OS_UNIX
// Reading from a pipe without a writer can wait for ever, and /dev/zero has no end, so the kind of
// file has to be known before its content is read. Such an entry is moved aside like a damaged
// file, which frees the name for the next save.
TEST(Options, APipeOrADeviceAsSettingsFileNeitherHangsTheStartNorFillsTheMemory)
{
    const struct {
        const char *name;
        std::function<void()> make;
        const char *cause;
    } cases[] = {
        {"pipe", [] { ASSERT_EQ(::mkfifo("QuilletOptions.data", 0600), 0); }, "it is a named pipe, not a file"},
        {"link to /dev/zero", [] { ASSERT_TRUE(QFile::link("/dev/zero", Options::settingsFileName)); },
         "it is a device, not a file"},
        {"folder", [] { ASSERT_TRUE(QDir().mkdir(Options::settingsFileName)); }, "it is a folder, not a file"},
    };
    for (const auto &c : cases) {
        const StartOn seen = startOnSettingsFile(c.make);
        // The closing bracket is part of the match, so here the cause must be the whole text and
        // not just its beginning.
        EXPECT_TRUE(seen.notice.startsWith(QStringLiteral("The settings file could not be read (") + c.cause + ")"))
            << c.name << ": " << seen.notice.toStdString();
        EXPECT_TRUE(seen.notice.contains("kept as QuilletOptions.data.damaged;")) << c.name;
        EXPECT_TRUE(seen.files.contains("QuilletOptions.data")) << c.name << ": the session's settings are saved";
    }
}
#endif
