/*
 * Runs DrcProcessor from end to end against a folder of fake tools and compares what it leaves
 * behind: batch scripts, tool calls, listener events, filters and records. A test sets up a
 * working directory and the fake tools, points Options at them, and gives RecordingListener the
 * filter types that count as ticked. The run then writes its scripts to the working directory, has
 * DRC make one raw file per channel, and has SoX merge the pair into a stereo WAV. The scripts and
 * captured tool output are read by relative name, so the working directory has to be in place
 * before the run. The rate passed to recordImpulses must match the one given to DrcProcessor,
 * because the recordings carry it in their names.
 */
#include "engine/DrcProcessor.h"
#include "FakeToolFolder.h"
#include "ScopedWorkingDirectory.h"
#include "settings/Options.h"
#include "target/Targets.h"
#include "tools/ToolFolder.h"

#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A set, since it only answers which types are ticked. It does not keep the order of
// FilterTypes::all, so a test that cares about order walks FilterTypes::all itself.
const std::set<FilterType> allTypes(FilterTypes::all.begin(), FilterTypes::all.end());

// The target is looked up through the same options it is then stored in; the tests call this after
// the tool folder has been set there.
void useFlatTarget(Options &options)
{
    options.setPoints(Targets(options).getTarget(TargetNames::Flat));
}

// A script as the runner writes it: CR LF after each line, "%" doubled.
QByteArray scriptBytes(const QStringList &lines)
{
    QByteArray bytes;
    // Each line is copied because replace() edits in place and the list is const. A folder "R&D
    // 100% (a)" becomes "R&D 100%% (a)" in the expected bytes, which cmd reads back as a single
    // "%".
    for (QString line : lines)
        bytes += line.replace(QStringLiteral("%"), QStringLiteral("%%")).toUtf8() + "\r\n";
    return bytes;
}

QStringList wavFiles(const QString &folder)
{
    // Gives bare names sorted by name, so expected lists must be sorted too. A half-made
    // "Stereo88200SOFT.wav.partial" does not match "*.wav", which is why the tests ask for partial
    // files separately.
    return QDir(folder).entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name);
}

QStringList pcmFiles(const QString &folder)
{
    // Used on the DRC folder after a run: once the channel results have been moved out, just the
    // recordings should be left there.
    return QDir(folder).entryList({QStringLiteral("*.pcm")}, QDir::Files, QDir::Name);
}

} // namespace

// Pins the exact bytes of both channel scripts, then checks through the call log that the quoting
// survives the shell and reaches DRC as whole arguments.
TEST(DrcProcessor, ScriptLinesForSoftAt48000)
{
    struct Case {
        const char *name;
        const char *folder;
        bool useCalibration;
        QString calibrationFile; // empty: none chosen; made in the working directory when on the line
        // Kept apart from useCalibration because ticking the option is not enough: with no file
        // chosen, the script must carry no calibration options.
        bool calibrationOnLine;
    };
    // The first row has a path but the option off, so the path must not show up. The last row puts
    // spaces, "&", "%", quotes and parentheses into the tool folder and the calibration file name,
    // which cmd would otherwise act on.
    const Case cases[] = {
        {"no calibration", "tools", false, QStringLiteral("/mic/cal.txt"), false},
        {"calibration file", "tools", true, QStringLiteral("my cal.txt"), true},
        {"calibration on but no file chosen", "tools", true, QString(), false},
        {"characters a script would act on", "R&D 100% (a)", true, QStringLiteral("50% & \"more\".txt"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedWorkingDirectory cwd;
        // The left channel reports a center, yet neither script expected below has a center
        // option.
        FakeToolFolder tools(QString::fromUtf8(c.folder),
                             {QStringLiteral("left-print=Impulse center found at sample 2047.")});
        tools.recordImpulses(QStringLiteral("48000"));
        Options options;
        tools.useIn(options);
        useFlatTarget(options);
        options.setUseMicCompensationFile(c.useCalibration);
        // The file is created only when the run is expected to read it. With the option off,
        // "/mic/cal.txt" is set but not made here, and the run must still finish without a
        // failure.
        if (c.calibrationOnLine) {
            const QString chosen = cwd.filePath(c.calibrationFile);
            // A sensitivity header, tabs and CR LF line ends, none of which may survive into the
            // copy DRC gets.
            tools.writeFile(chosen, "\"Sens Factor =-1.5dB\"\r\n20\t-1\r\n1000\t0\r\n");
            options.setMicCompensationFile(chosen);
        } else if (!c.calibrationFile.isEmpty()) {
            options.setMicCompensationFile(c.calibrationFile);
        }

        RecordingListener listener({FilterType::soft});
        DrcProcessor(options, listener, QStringLiteral("48000")).run();

        // DRC gets the chosen file in its own form for the run's rate; the
        // user's path never stands in the script.
        const QString root = tools.root();
        // Scripts hold paths with backslashes; ToolFolder::fileSystemPath turns such a path into
        // one this test can open.
        const QString converted = root + QStringLiteral("\\drc-3.2.0\\sample\\QuilletMicCalibration48000.txt");
        // The closing space belongs to the option text, so leaving the calibration out does not
        // leave a double space after "drc.exe", which the byte comparison would catch.
        const QString calibration = c.calibrationOnLine ? QStringLiteral("--MCFilterType=M --MCPointsFile=\"") +
                                                              converted + QStringLiteral("\" ")
                                                        : QString();
        if (c.calibrationOnLine) {
            // The header is gone and the curve is stretched to cover 0 Hz up to half the rate. The
            // first value, -1.0 at 20 Hz, is repeated at 0, and the last, 0.0 at 1000 Hz, is
            // repeated at 24000, which is 48000 / 2.
            EXPECT_EQ(readBytes(ToolFolder::fileSystemPath(converted)),
                      "0.0 -1.0\n20.0 -1.0\n1000.0 0.0\n24000.0 0.0\n");
        }
        const QString points = QStringLiteral("--PSPointsFile=\"") + root +
                               QStringLiteral("\\drc-3.2.0\\sample\\QuilletCustomizedPoints.txt\" ");
        // "/d" also changes the drive, which a plain cd would not. The script stops when the
        // folder cannot be entered; otherwise drc.exe and the relative file names after it would
        // be looked up in the wrong place.
        const QString cd =
            QStringLiteral("cd /d \"") + root + QStringLiteral("\\drc-3.2.0\\sample\" & if errorlevel 1 exit /b 1");
        const QString move = QStringLiteral(" \"") + root + QStringLiteral("\\ConvolverFilters\"");
        // The two output names differ in case: the filter half is "48000SOFT" and the test
        // convolution "48000soft". Both spellings matter where file names are case-sensitive.
        EXPECT_EQ(
            readBytes(QStringLiteral("drcWrapperRunDRCLeftsoft_48000.bat")),
            scriptBytes({cd,
                         QStringLiteral("drc.exe ") + calibration + points +
                             QStringLiteral("--BCInFile=LeftSpeakerImpulseResponse48000.pcm "
                                            "--PSOutFile=LeftSpeaker48000SOFT.pcm --TCOutFile=rtcLeft48000soft.pcm "
                                            "soft48000.drc"),
                         QStringLiteral("move /y LeftSpeaker48000SOFT.pcm") + move}));
        // The same script for the other channel, with no trace of the center that the left channel
        // printed.
        EXPECT_EQ(
            readBytes(QStringLiteral("drcWrapperRunDRCRightsoft_48000.bat")),
            scriptBytes({cd,
                         QStringLiteral("drc.exe ") + calibration + points +
                             QStringLiteral("--BCInFile=RightSpeakerImpulseResponse48000.pcm "
                                            "--PSOutFile=RightSpeaker48000SOFT.pcm --TCOutFile=rtcRight48000soft.pcm "
                                            "soft48000.drc"),
                         QStringLiteral("move /y RightSpeaker48000SOFT.pcm") + move}));
        // The fake DRC prints this on every call, so finding it shows that each channel's console
        // output went to its own file.
        EXPECT_TRUE(readBytes(QStringLiteral("drcOutputLeft48000soft.txt")).contains("DRC stand-in"));
        EXPECT_TRUE(readBytes(QStringLiteral("drcOutputRight48000soft.txt")).contains("DRC stand-in"));

        // DRC itself ran in its folder and got every path as one argument.
        auto calls = tools.calls();
        // Two DRC calls and one SoX call. This must be an ASSERT, because the lines below index
        // into the list.
        ASSERT_EQ(calls.size(), 3u);
        // Both channels run at once, so either may have started first.
        if (calls[0].option(QStringLiteral("BCInFile")).startsWith(QStringLiteral("Right")))
            std::swap(calls[0], calls[1]);
        // Compared as QDir rather than as text, so another spelling of the same folder still
        // counts as equal.
        EXPECT_EQ(QDir(calls[0].workingDirectory), QDir(tools.drcFolder()));
        // The arguments as the tool received them: the quotes are gone, each doubled "%" is single
        // again, and a path with spaces is still one list entry.
        QStringList arguments;
        if (c.calibrationOnLine)
            arguments << QStringLiteral("--MCFilterType=M")
                      << QStringLiteral("--MCPointsFile=") + ToolFolder::fileSystemPath(converted);
        arguments << QStringLiteral("--PSPointsFile=") +
                         ToolFolder::fileSystemPath(root +
                                                    QStringLiteral("\\drc-3.2.0\\sample\\QuilletCustomizedPoints.txt"))
                  << QStringLiteral("--BCInFile=LeftSpeakerImpulseResponse48000.pcm")
                  << QStringLiteral("--PSOutFile=LeftSpeaker48000SOFT.pcm")
                  << QStringLiteral("--TCOutFile=rtcLeft48000soft.pcm") << QStringLiteral("soft48000.drc");
        EXPECT_EQ(calls[0].arguments, arguments);

        // Each channel's predicted response and the run's record stay beside the filter.
        EXPECT_EQ(folderEntries(tools.outputFolder()), (QStringList{"Stereo48000SOFT.txt", "Stereo48000SOFT.wav",
                                                                    "rtcLeft48000soft.pcm", "rtcRight48000soft.pcm"}));
        // lastStatus() gives the bare text; the "status: " prefix appears only in events().
        EXPECT_EQ(listener.lastStatus(), "Finished generating filters");
    }
}

TEST(DrcProcessor, OneTypeReportsEachStepAndAsksForEveryType)
{
    ScopedWorkingDirectory cwd;
    // The channels report different centers, 2000 and 7, so the value kept at the end shows which
    // one was used.
    FakeToolFolder tools(QStringLiteral("tools"), {QStringLiteral("left-print=Impulse center found at sample 2000."),
                                                   QStringLiteral("right-print=Impulse center found at sample 7.")});
    tools.recordImpulses(QStringLiteral("44100"));
    Options options;
    tools.useIn(options);
    useFlatTarget(options);

    RecordingListener listener({FilterType::soft});
    DrcProcessor processor(options, listener, QStringLiteral("44100"));
    // With one channel at a time the events come in a fixed order and can be compared as a whole
    // list. The limit has to be set before run().
    processor.setChannelLimit(1);
    processor.run();

    // The boxes are read once, before any tool starts.
    EXPECT_EQ(
        listener.events(),
        (QStringList{"button off", "check erb", "check minimal", "check soft", "check normal", "check strong",
                     "status: Generating left channel soft 44100 filter", "status: Parsing results to find center",
                     "status: Generating right channel soft 44100 filter", "status: Generating 44100 stereo WAV file",
                     "status: Finished generating filters", "button on"}));
    // Progress counts channels, not types: one type makes two steps, and the first report comes
    // before either is done.
    EXPECT_EQ(listener.progress(), (QStringList{"0/2", "1/2", "2/2"}));
    // The center comes from the left channel only.
    EXPECT_EQ(processor.getImpulseCenter(), "2000");
    // The center is kept for the caller to read but is not handed to the right channel's DRC.
    EXPECT_FALSE(readBytes(QStringLiteral("drcWrapperRunDRCRightsoft_44100.bat")).contains("BCImpulseCenter"));
}

TEST(DrcProcessor, OneChannelAtATimeRunsTheTypesInOrderLeftBeforeRight)
{
    ScopedWorkingDirectory cwd;
    FakeToolFolder tools;
    tools.recordImpulses(QStringLiteral("88200"));
    Options options;
    tools.useIn(options);
    useFlatTarget(options);

    RecordingListener listener(allTypes);
    DrcProcessor processor(options, listener, QStringLiteral("88200"));
    processor.setChannelLimit(1);
    processor.run();

    // For each type this expects left DRC, right DRC, then SoX, before the next type begins. SoX
    // writes to a ".partial" name, so the final name appears only once the file is finished.
    QStringList expected;
    QStringList wavs;
    for (FilterType type : FilterTypes::all) {
        const QString base = FilterTypes::name(type) + QStringLiteral("88200.drc");
        expected << QStringLiteral("drc LeftSpeakerImpulseResponse88200.pcm ") + base
                 << QStringLiteral("drc RightSpeakerImpulseResponse88200.pcm ") + base
                 << QStringLiteral("sox.exe Stereo88200") + FilterTypes::upperName(type) +
                        QStringLiteral(".wav.partial");
        wavs << QStringLiteral("Stereo88200") + FilterTypes::upperName(type) + QStringLiteral(".wav");
    }
    EXPECT_EQ(tools.callSummary(), expected);
    // Collected in run order, while wavFiles() sorts by name: "NORMAL" comes before "SOFT" there,
    // whatever the order of the types.
    wavs.sort();
    EXPECT_EQ(wavFiles(tools.outputFolder()), wavs);
    EXPECT_TRUE(tools.partialFiles().isEmpty()) << tools.partialFiles().join(' ').toStdString();
    // Only the recordings remain, so all channel results were moved out or cleaned up.
    EXPECT_EQ(pcmFiles(tools.drcFolder()),
              (QStringList{"LeftSpeakerImpulseResponse88200.pcm", "RightSpeakerImpulseResponse88200.pcm"}));
    EXPECT_EQ(listener.lastStatus(), "Finished generating filters");
}

// No impulses are recorded here, so this also shows that missing recordings are no failure when
// nothing is to be made.
TEST(DrcProcessor, NoTypeSelectedWritesOnlyThePointsFile)
{
    ScopedWorkingDirectory cwd;
    FakeToolFolder tools;
    Options options;
    tools.useIn(options);
    useFlatTarget(options);

    RecordingListener listener;
    DrcProcessor(options, listener, QStringLiteral("96000")).run();

    // Each type is still asked about, and the button is still switched back on after an empty run.
    EXPECT_EQ(listener.events(), (QStringList{"button off", "check erb", "check minimal", "check soft", "check normal",
                                              "check strong", "status: Finished generating filters", "button on"}));
    // The points file is written even so, and it depends on the rate: at 96000 the target ends at
    // 48000, half the rate, with the same -30.0 as at 0.
    const QByteArray points = readBytes(tools.drcFolder() + QStringLiteral("/QuilletCustomizedPoints.txt"));
    EXPECT_TRUE(points.startsWith("0 -30.0")) << points.toStdString();
    EXPECT_TRUE(points.contains("48000 -30.0")) << points.toStdString();
    EXPECT_TRUE(tools.calls().empty());
    EXPECT_TRUE(QDir().entryList({QStringLiteral("*.bat")}, QDir::Files).isEmpty());
}

// Soft and normal at 44100, with an older soft filter in place: whatever
// goes wrong, the older filter stays byte for byte, nothing half made stays
// behind, and the final status says what failed and why.
TEST(DrcProcessor, FailedTypesKeepTheOlderFilterAndAreNamedInTheFinalStatus)
{
    const QString failed = QStringLiteral("Finished generating filters; failed: ");
    struct Case {
        const char *name;
        QStringList config;
        // Damages the setup just before the run, after the older filter is in place; left empty
        // when the config alone causes the failure.
        std::function<void(const FakeToolFolder &)> prepare;
        // Only the beginning of the final status, since the row with the unwritable script ends in
        // a reason from the system that is not spelled out here.
        QString status;
        // In name order, as wavFiles() returns them. "Stereo44100SOFT.wav" is in each row because
        // it is the older filter, not one made by the run.
        QStringList wavs;
        // Two types times two channels. The last row gives 3: a directory with the script's name
        // stops soft's left channel from starting, while its right channel and both of normal's
        // still run.
        int drcCalls = 4;
    };
    // The fault settings match any argument that holds their text, so "soft44100.drc" hits both
    // soft channels, yet the status names just the left one. The cut-off counts follow from the
    // fake's 65536 samples at 44100, halved to 32768.
    const Case cases[] = {
        {"DRC writes nothing for soft",
         {QStringLiteral("skip-output-for=soft44100.drc")},
         {},
         failed + "soft 44100: DRC wrote no left channel (see drcOutputLeft44100soft.txt)",
         {"Stereo44100NORMAL.wav", "Stereo44100SOFT.wav"}},
        {"DRC writes nothing for either right channel",
         {QStringLiteral("skip-output-for=RightSpeakerImpulseResponse")},
         {},
         failed + "soft 44100: DRC wrote no right channel (see drcOutputRight44100soft.txt), normal 44100: DRC wrote "
                  "no right channel (see drcOutputRight44100normal.txt)",
         {"Stereo44100SOFT.wav"}},
        {"a stale channel result does not pass for this run's",
         {QStringLiteral("skip-output-for=soft44100.drc")},
         [](const FakeToolFolder &t) {
             // One leftover sits where DRC writes and one where the script moves results to. If
             // either were taken as fresh, the missing output would go unnoticed or be reported
             // differently.
             t.writeFile(t.drcFolder() + QStringLiteral("/LeftSpeaker44100SOFT.pcm"), "stale");
             t.writeFile(t.outputFolder() + QStringLiteral("/RightSpeaker44100SOFT.pcm"), "stale");
         },
         failed + "soft 44100: DRC wrote no left channel (see drcOutputLeft44100soft.txt)",
         {"Stereo44100NORMAL.wav", "Stereo44100SOFT.wav"}},
        {"DRC writes an empty left channel",
         {QStringLiteral("empty-output-for=LeftSpeaker44100SOFT")},
         {},
         failed + "soft 44100: DRC wrote an empty left channel (see drcOutputLeft44100soft.txt)",
         {"Stereo44100NORMAL.wav", "Stereo44100SOFT.wav"}},
        {"DRC writes a cut-off right channel",
         {QStringLiteral("cut-output-for=RightSpeaker44100SOFT")},
         {},
         failed + "soft 44100: DRC wrote a cut-off right channel (32768 of 65536 samples) (see "
                  "drcOutputRight44100soft.txt)",
         {"Stereo44100NORMAL.wav", "Stereo44100SOFT.wav"}},
        // Whole and well-formed, yet no filter: it would silence the speaker or blow it up.
        {"DRC makes a silent left channel",
         {QStringLiteral("silent-output-for=LeftSpeaker44100SOFT")},
         {},
         failed + "soft 44100: DRC made a silent left channel (its peak is -70 dBFS) (see drcOutputLeft44100soft.txt)",
         {"Stereo44100NORMAL.wav", "Stereo44100SOFT.wav"}},
        {"DRC writes a sample that is not a number",
         {QStringLiteral("nan-output-for=RightSpeaker44100SOFT")},
         {},
         failed + "soft 44100: DRC wrote a right channel with samples that are not numbers (see "
                  "drcOutputRight44100soft.txt)",
         {"Stereo44100NORMAL.wav", "Stereo44100SOFT.wav"}},
        {"DRC cut off by a full disk",
         {QStringLiteral("cut-output-for=soft44100.drc"),
          QStringLiteral("print=Error writing output file: No space left on device")},
         {},
         failed + "soft 44100: the disk is full (see drcOutputLeft44100soft.txt)",
         {"Stereo44100NORMAL.wav", "Stereo44100SOFT.wav"}},
        {"SoX writes nothing",
         {QStringLiteral("sox-writes=none")},
         {},
         failed + "soft 44100: SoX wrote no file, normal 44100: SoX wrote no file",
         {"Stereo44100SOFT.wav"}},
        {"SoX writes an empty file",
         {QStringLiteral("sox-writes=empty")},
         {},
         failed + "soft 44100: SoX wrote an empty file, normal 44100: SoX wrote an empty file",
         {"Stereo44100SOFT.wav"}},
        {"SoX writes a cut-off file",
         {QStringLiteral("sox-writes=cut")},
         {},
         failed + "soft 44100: SoX wrote a cut-off file, normal 44100: SoX wrote a cut-off file",
         {"Stereo44100SOFT.wav"}},
        {"SoX writes one channel",
         {QStringLiteral("sox-writes=mono")},
         {},
         failed + "soft 44100: SoX wrote no two-channel 32-bit float WAV file at 44100 Hz, normal 44100: SoX wrote "
                  "no two-channel 32-bit float WAV file at 44100 Hz",
         {"Stereo44100SOFT.wav"}},
        {"no SoX",
         {},
         [](const FakeToolFolder &t) { QFile::remove(t.root() + QStringLiteral("/sox-14.3.2/sox.exe")); },
         failed + "soft 44100: SoX could not be started, normal 44100: SoX could not be started",
         {"Stereo44100SOFT.wav"}},
        {"the left script of soft cannot be written",
         {},
         [](const FakeToolFolder &) { QDir().mkdir(QStringLiteral("drcWrapperRunDRCLeftsoft_44100.bat")); },
         failed + "soft 44100: could not write drcWrapperRunDRCLeftsoft_44100.bat: ",
         {"Stereo44100NORMAL.wav", "Stereo44100SOFT.wav"},
         3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedWorkingDirectory cwd;
        FakeToolFolder tools(QStringLiteral("tools"), c.config);
        tools.recordImpulses(QStringLiteral("44100"));
        // Seven bytes that no tool would write, so any replacement or rewrite of the older filter
        // shows up in the comparison below.
        tools.writeFile(tools.outputFolder() + QStringLiteral("/Stereo44100SOFT.wav"), "earlier");
        // What lies beside the older filter stays with it.
        tools.writeFile(tools.outputFolder() + QStringLiteral("/rtcLeft44100SOFT.pcm"), "earlier test convolution");
        // An empty std::function throws when called, hence the check.
        if (c.prepare)
            c.prepare(tools);
        Options options;
        tools.useIn(options);
        useFlatTarget(options);

        RecordingListener listener({FilterType::soft, FilterType::normal});
        // Keeps what a failing run prints to stderr out of the test output. The text is dropped,
        // but the capture must still be ended before the next row starts another.
        testing::internal::CaptureStderr();
        DrcProcessor(options, listener, QStringLiteral("44100")).run();
        testing::internal::GetCapturedStderr();

        EXPECT_TRUE(listener.lastStatus().startsWith(c.status)) << listener.lastStatus().toStdString();
        EXPECT_EQ(listener.events().last(), "button on");
        int drcCalls = 0;
        // The log also holds SoX calls, so only drc.exe is counted. Even with sox.exe removed the
        // count stays at 4, as the failure comes after the channels are done.
        for (const auto &call : tools.calls())
            drcCalls += call.tool == QStringLiteral("drc.exe") ? 1 : 0;
        EXPECT_EQ(drcCalls, c.drcCalls);
        EXPECT_EQ(wavFiles(tools.outputFolder()), c.wavs);
        EXPECT_TRUE(tools.partialFiles().isEmpty()) << tools.partialFiles().join(' ').toStdString();
        EXPECT_EQ(readBytes(tools.outputFolder() + QStringLiteral("/Stereo44100SOFT.wav")), "earlier");
        EXPECT_EQ(readBytes(tools.outputFolder() + QStringLiteral("/rtcLeft44100SOFT.pcm")),
                  "earlier test convolution");
        // Failed channels count as done too, so progress reaches the end even when a script could
        // not be written.
        EXPECT_EQ(listener.progress().last(), "4/4");
    }
}

TEST(DrcProcessor, AMissingOutputFolderIsMadeFirst)
{
    ScopedWorkingDirectory cwd;
    FakeToolFolder tools;
    tools.recordImpulses(QStringLiteral("44100"));
    // Removed after the fake folder is set up, so the run has to make it. Without the folder,
    // Windows "move" would take "ConvolverFilters" as a new file name, and "/y" would let the
    // second channel overwrite the first.
    QDir(tools.outputFolder()).removeRecursively();
    Options options;
    tools.useIn(options);
    useFlatTarget(options);

    RecordingListener listener({FilterType::soft});
    DrcProcessor(options, listener, QStringLiteral("44100")).run();

    EXPECT_EQ(listener.lastStatus(), "Finished generating filters");
    EXPECT_EQ(wavFiles(tools.outputFolder()), QStringList{"Stereo44100SOFT.wav"});
}

// The tool folder stands inside double quotes in each script. A quote in its name would end that
// quoting early, so the run must refuse the folder before it writes or starts anything.
TEST(DrcProcessor, PathsThatCannotBeMadeSafeRunNothing)
{
    struct Case {
        const char *name;
        const char *folder;
        QString calibrationFile;
    };
    const Case cases[] = {
        {"tool folder with a double quote", "to\"ols", QString()},
        // A calibration file's own name never reaches a script: DRC gets a
        // converted copy (see ScriptLinesForSoftAt48000).
        // "move" would take these as wildcards, after DRC had run for nothing.
        {"tool folder with a star", "to*ols", QString()},
        {"tool folder with a question mark", "to?ols", QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedWorkingDirectory cwd;
        FakeToolFolder tools(QString::fromUtf8(c.folder));
        tools.recordImpulses(QStringLiteral("44100"));
        Options options;
        tools.useIn(options);
        useFlatTarget(options);
        if (!c.calibrationFile.isEmpty()) {
            options.setUseMicCompensationFile(true);
            options.setMicCompensationFile(c.calibrationFile);
        }

        RecordingListener listener({FilterType::soft});
        testing::internal::CaptureStderr();
        DrcProcessor(options, listener, QStringLiteral("44100")).run();
        // The refusal is also reported on stderr, so here the captured text is checked and not
        // just dropped.
        EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());

        EXPECT_TRUE(tools.calls().empty());
        // Not even a script file may be left behind; the refusal comes before the first one is
        // written.
        EXPECT_TRUE(QDir().entryList({QStringLiteral("*.bat")}, QDir::Files).isEmpty());
        // The beginning and the reason are checked separately, which leaves the wording between
        // them open.
        EXPECT_TRUE(listener.lastStatus().startsWith("Finished generating filters; failed: soft 44100: the "))
            << listener.lastStatus().toStdString();
        EXPECT_TRUE(listener.lastStatus().contains("cannot be used in a script"))
            << listener.lastStatus().toStdString();
    }
}

TEST(DrcProcessor, StartRunsOnANewThreadAndTheOwnerWaitsForIt)
{
    ScopedWorkingDirectory cwd;
    FakeToolFolder tools;
    tools.recordImpulses(QStringLiteral("44100"));
    Options options;
    tools.useIn(options);
    useFlatTarget(options);

    // Declared outside the block below so that it outlives the processor, whose threads report to
    // it.
    RecordingListener listener({FilterType::erb});
    {
        // The block sets the processor's lifetime: it is destroyed at the closing brace, before
        // the events and files are checked.
        DrcProcessor processor(options, listener, QStringLiteral("44100"));
        processor.start();
        // A limit of 60 seconds, so a run that never reports back fails the checks below instead
        // of polling forever. The steady clock is not affected by changes to the system time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!listener.events().contains("button on") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(listener.events().first(), "button off");
    EXPECT_EQ(listener.events().last(), "button on");
    // The channels report from threads of their own, never from the caller's.
    EXPECT_EQ(listener.threads().count(std::this_thread::get_id()), 0u);
    EXPECT_EQ(wavFiles(tools.outputFolder()), QStringList{"Stereo44100ERB.wav"});
}

// Every filter the run makes gets a record beside it, as a custom filter
// does: the target it was made for, the calibration file and the recordings.
TEST(DrcProcessor, EveryFilterMadeGetsARecordOfWhatMadeIt)
{
    ScopedWorkingDirectory cwd;
    // Normal's left channel is cut off, so that type fails while soft succeeds; one run covers
    // both a filter with a record and a type without one.
    FakeToolFolder tools(QStringLiteral("tools"), {QStringLiteral("left-print=Impulse center found at sample 2047."),
                                                   QStringLiteral("cut-output-for=LeftSpeaker44100NORMAL")});
    tools.recordImpulses(QStringLiteral("44100"));
    Options options;
    tools.useIn(options);
    // A target with a shape of its own, so the points in the record can be told from the flat one
    // used elsewhere.
    options.setPoints(Targets(options).getTarget(TargetNames::BK));
    const QString chosen = cwd.filePath(QStringLiteral("mic.txt"));
    tools.writeFile(chosen, "20\t-1\r\n1000\t0\r\n");
    options.setUseMicCompensationFile(true);
    options.setMicCompensationFile(chosen);

    RecordingListener listener({FilterType::soft, FilterType::normal});
    DrcProcessor(options, listener, QStringLiteral("44100")).run();

    // Reads a recording's modification time from disk and formats it as the record does, to the
    // second, so the expected text needs no fixed date.
    const auto made = [&](const char *name) {
        return QFileInfo(tools.drcFolder() + QLatin1Char('/') + QLatin1String(name))
            .lastModified()
            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    // The record names the calibration file the user chose, not the converted copy that DRC reads.
    // The target points end at 22050, half of 44100.
    const QString expected =
        QStringLiteral("Sampling rate: 44100\nFilter type: soft\nCalibration file: ") +
        QDir::toNativeSeparators(chosen) +
        QStringLiteral("\nRecordings:\nLeftSpeakerImpulseResponse44100.pcm, recorded ") +
        made("LeftSpeakerImpulseResponse44100.pcm") +
        QStringLiteral("\nRightSpeakerImpulseResponse44100.pcm, recorded ") +
        made("RightSpeakerImpulseResponse44100.pcm") +
        QStringLiteral("\n\nTarget points:\n0 -30.0\n10 -10.0\n20 0.0\n400 0.0\n12800 -5.0\n20000 -6.0\n21000 -10.0\n"
                       "22050 -30.0\n");
    EXPECT_EQ(QString::fromUtf8(readBytes(tools.outputFolder() + QStringLiteral("/Stereo44100SOFT.txt"))), expected);
    // A type that made no filter leaves no record to be mistaken for one.
    EXPECT_FALSE(QFileInfo::exists(tools.outputFolder() + QStringLiteral("/Stereo44100NORMAL.txt")));
    // The record and the filter go together: the failed type leaves neither.
    EXPECT_FALSE(QFileInfo::exists(tools.outputFolder() + QStringLiteral("/Stereo44100NORMAL.wav")));
}
