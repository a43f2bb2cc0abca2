/*
 * Runs CustomFilterDrcProcessor against a fake tool folder and checks what it leaves behind: batch
 * scripts, files in the output folder, recorded tool calls and the statuses sent to the listener.
 * A run goes through fixed steps: it checks the parameters, picks a free file number, filters the
 * left channel, reads the impulse center from DRC's output, filters the right channel with that
 * center and merges both into a stereo file with a text record beside it. Each step depends on the
 * one before, so the failure tests check that later steps do not start and that no half-made
 * output stays. Scripts and DRC output are looked up by relative names, which works because
 * RunSetup first moves into a working directory of its own.
 */
#include "engine/CustomFilterDrcProcessor.h"
#include "FakeToolFolder.h"
#include "ScopedWorkingDirectory.h"
#include "engine/ConfigurationEntries.h"
#include "settings/Options.h"
#include "target/Targets.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// The entries of the soft template for 44100 in the order and spelling the command line has to
// use. They are compared as one string, so a changed order or a missing space between two pieces
// of the literal fails as well.
const QString softParameters44100 = QStringLiteral(
    "--BCInitWindow=131072 --EPLowerWindow=1366 --EPPFFinalWindow=1366 --EPUpperWindow=32 --EPWindowExponent=1.0 "
    "--ISPELowerWindow=683 --ISPEUpperWindow=512 --MPLowerWindow=32768 --MPPFFinalWindow=32768 --MPUpperWindow=32 "
    "--MPWindowExponent=1.0 --MSFilterDelay=683 --PLMaxGain=1.8 --RTLowerWindow=32768 --RTOutWindow=32768 "
    "--RTUpperWindow=32 --RTWindowExponent=1.0 --RTWindowGap=32");

// The state a run needs before a processor is made: recordings for 44100, options that point to
// the fake tools, and the points of the flat target. The member order matters, since the working
// directory must be entered before the tool folder is created.
struct RunSetup {
    ScopedWorkingDirectory cwd;
    FakeToolFolder tools;
    Options options;
    RecordingListener listener;

    // The config lines steer the fake tools, for example what they print while working on the left
    // or the right channel.
    explicit RunSetup(const QStringList &config = {}) : tools(QStringLiteral("tools"), config)
    {
        tools.recordImpulses(QStringLiteral("44100"));
        tools.useIn(options);
        options.setPoints(Targets(options).getTarget(TargetNames::Flat));
    }
};

QStringList scriptLines(const QString &name)
{
    // Splitting at CR LF makes the line ends part of the test: a script written with a bare LF
    // would come back as one long line.
    QStringList lines = QString::fromUtf8(readBytes(name)).split(QStringLiteral("\r\n"));
    // A file that ends with a line break gives an empty last piece, which is not a line of the
    // script.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

TEST(CustomFilterDrcProcessor, NextFreeFileNumber)
{
    struct Case {
        QStringList present;
        int number;
    };
    // The lowest unused number wins, so a gap is filled: with just number 2 present the answer is
    // 1. Sampling rates are numbered separately, and letter case is ignored, as Windows would take
    // both spellings for the same file.
    const Case cases[] = {
        {{}, 1},
        {{"Stereo44100CUSTOM_1.wav", "Stereo44100CUSTOM_2.wav"}, 3},
        {{"Stereo44100CUSTOM_2.wav"}, 1},
        {{"Stereo48000CUSTOM_1.wav"}, 1},
        {{"stereo44100custom_1.WAV", "STEREO44100CUSTOM_2.wav"}, 3},
        // Only the stereo file decides.
        {{"LeftSpeaker44100CUSTOM_1.pcm", "RightSpeaker44100CUSTOM_1.pcm"}, 1},
        {{"Stereo44100CUSTOM_1.txt", "rtcLeft44100CUSTOM_1.pcm", "Stereo44100CUSTOM_1.wav.partial"}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.present.join(' ').toStdString());
        // A new folder for each case, so files of an earlier one cannot take a number.
        RunSetup s;
        for (const QString &name : c.present)
            s.tools.writeFile(s.tools.outputFolder() + QLatin1Char('/') + name);
        CustomFilterDrcProcessor processor(s.options, s.listener, QStringLiteral("44100"),
                                           ConfigurationEntries(FilterType::soft, SamplingRate::_44100));
        // Has to come before the number is read; it is what looks through the output folder.
        processor.calculateCustomFileNumber();
        EXPECT_EQ(processor.getCustomFileNumber(), c.number);
    }
}

TEST(CustomFilterDrcProcessor, ParametersInAlphabeticalOrder)
{
    RunSetup s;
    ConfigurationEntries entries(FilterType::soft, SamplingRate::_44100);
    CustomFilterDrcProcessor processor(s.options, s.listener, QStringLiteral("44100"), entries);
    // Available without a run, straight from the entries given to the constructor.
    EXPECT_EQ(processor.getCommandLineParameters(), softParameters44100);
}

TEST(CustomFilterDrcProcessor, RightChannelIsAlignedOnTheLeftCenter)
{
    // The channels report different centers so the test can tell them apart: the right command
    // line must carry 2047 from the left run, and the 5 must have no effect.
    RunSetup s({QStringLiteral("left-print=Impulse center found at sample 2047."),
                QStringLiteral("right-print=Impulse center found at sample 5.")});
    s.options.setUseMicCompensationFile(true);
    const QString chosen = QDir::current().absoluteFilePath(QStringLiteral("cal.txt"));
    s.tools.writeFile(chosen, "* mic\n10 -2\n20000 1\n");
    s.options.setMicCompensationFile(chosen);
    // Occupies number 1, so the run has to take 2 for its files and leave this one untouched.
    s.tools.writeFile(s.tools.outputFolder() + QStringLiteral("/Stereo44100CUSTOM_1.wav"), "earlier");
    ConfigurationEntries entries(FilterType::soft, SamplingRate::_44100);
    CustomFilterDrcProcessor processor(s.options, s.listener, QStringLiteral("44100"), entries);
    // The run works from the values the set held when it was made.
    entries.setValue(EntryNames::PLMaxGain, QStringLiteral("9.9"));
    processor.run();

    const QString root = s.tools.root();
    // The script gives up when the folder cannot be entered; otherwise DRC and the move would run
    // in whatever folder the script was started from.
    const QString cd =
        QStringLiteral("cd /d \"") + root + QStringLiteral("\\drc-3.2.0\\sample\" & if errorlevel 1 exit /b 1");
    const QString drc = QStringLiteral("drc.exe --MCFilterType=M --MCPointsFile=\"") + root +
                        QStringLiteral("\\drc-3.2.0\\sample\\QuilletMicCalibration44100.txt\" --PSPointsFile=\"") +
                        root + QStringLiteral("\\drc-3.2.0\\sample\\QuilletCustomizedPoints.txt\" ");
    const QString move = QStringLiteral(" \"") + root + QStringLiteral("\\ConvolverFilters\"");
    // The left script names no impulse center, because this is the run that finds it. Its
    // parameters still hold PLMaxGain=1.8, not the 9.9 set after construction.
    EXPECT_EQ(scriptLines(QStringLiteral("drcWrapperRunDRCLeftcustom_44100.bat")),
              (QStringList{cd,
                           drc +
                               QStringLiteral("--BCInFile=LeftSpeakerImpulseResponse44100.pcm "
                                              "--PSOutFile=LeftSpeaker44100CUSTOM_2.pcm "
                                              "--TCOutFile=rtcLeft44100CUSTOM_2.pcm ") +
                               softParameters44100 + QStringLiteral(" soft44100.drc"),
                           QStringLiteral("move /y LeftSpeaker44100CUSTOM_2.pcm") + move}));
    // Differs from the left script in its file names and in the two center options, which tie the
    // right filter to the left channel's center and so keep the channels aligned in time.
    EXPECT_EQ(
        scriptLines(QStringLiteral("drcWrapperRunDRCRightcustom_44100.bat")),
        (QStringList{cd,
                     drc +
                         QStringLiteral(
                             "--BCInFile=RightSpeakerImpulseResponse44100.pcm "
                             "--PSOutFile=RightSpeaker44100CUSTOM_2.pcm "
                             "--TCOutFile=rtcRight44100CUSTOM_2.pcm --BCImpulseCenterMode=M --BCImpulseCenter=2047 ") +
                         softParameters44100 + QStringLiteral(" soft44100.drc"),
                     QStringLiteral("move /y RightSpeaker44100CUSTOM_2.pcm") + move}));
    EXPECT_TRUE(readBytes(QStringLiteral("drcOutputLeft44100custom.txt")).contains("2047"));
    EXPECT_TRUE(readBytes(QStringLiteral("drcOutputRight44100custom.txt")).contains("DRC stand-in"));

    // The button goes off before the first status and comes back on after the last, so the whole
    // run lies between the two.
    EXPECT_EQ(
        s.listener.events(),
        (QStringList{"button off", "status: Generating left channel custom 44100 filter",
                     "status: Parsing results to find center", "status: Generating right channel custom 44100 filter",
                     "status: Generating custom 44100 stereo WAV file",
                     "status: Finished generating filters: Stereo44100CUSTOM_2.wav", "button on"}));
    EXPECT_EQ(processor.getImpulseCenter(), "2047");
    // The two channel filters that the scripts moved here are gone after the merge; the stereo
    // file, its record and the rtc files remain.
    EXPECT_EQ(folderEntries(s.tools.outputFolder()),
              (QStringList{"Stereo44100CUSTOM_1.wav", "Stereo44100CUSTOM_2.txt", "Stereo44100CUSTOM_2.wav",
                           "rtcLeft44100CUSTOM_2.pcm", "rtcRight44100CUSTOM_2.pcm"}));
    EXPECT_EQ(readBytes(s.tools.outputFolder() + QStringLiteral("/Stereo44100CUSTOM_1.wav")), "earlier");
    ASSERT_EQ(s.tools.calls().size(), 3u);
    EXPECT_EQ(s.tools.calls()[1].option(QStringLiteral("BCImpulseCenter")), "2047");
}

TEST(CustomFilterDrcProcessor, NoUsableLeftCenterSkipsTheRightChannel)
{
    // The second text does name a sample, but more than digits follows it. The center is written
    // into the right channel's batch script, where an ampersand would begin another command, so
    // the value is refused as a whole instead of being shortened to 1.
    for (const QString &print : {QStringLiteral("print=no center here"),
                                 QStringLiteral("left-print=Impulse center found at sample 1 & del x.")}) {
        SCOPED_TRACE(print.toStdString());
        RunSetup s({print});
        CustomFilterDrcProcessor processor(s.options, s.listener, QStringLiteral("44100"),
                                           ConfigurationEntries(FilterType::soft, SamplingRate::_44100));
        processor.run();

        EXPECT_EQ(s.tools.callSummary(), QStringList{"drc LeftSpeakerImpulseResponse44100.pcm soft44100.drc"});
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("drcWrapperRunDRCRightcustom_44100.bat")));
        // The left filter had already been made, yet it is removed when the run fails.
        EXPECT_TRUE(folderEntries(s.tools.outputFolder()).isEmpty());
        EXPECT_EQ(s.listener.statuses(),
                  (QStringList{"Generating left channel custom 44100 filter", "Parsing results to find center",
                               "Finished generating filters; failed: custom 44100: no impulse center in "
                               "drcOutputLeft44100custom.txt"}));
        EXPECT_EQ(s.listener.events().last(), "button on");
    }
}

TEST(CustomFilterDrcProcessor, MissingParameterRefusesToStart)
{
    RunSetup s;
    ConfigurationEntries entries(FilterType::soft, SamplingRate::_44100);
    ConfigurationEntries partial;
    for (EntryNames name : EntryNameTexts::all) {
        // Two names are left out and the status below mentions just ISPEUpperWindow, so the check
        // stops at the first gap it meets.
        if (name != EntryNames::ISPEUpperWindow && name != EntryNames::RTWindowGap)
            partial.setValue(name, *entries.getValue(name));
    }
    CustomFilterDrcProcessor(s.options, s.listener, QStringLiteral("44100"), partial).run();

    EXPECT_EQ(s.listener.events(),
              (QStringList{"button off", "status: Not started: no value for ISPEUpperWindow", "button on"}));
    EXPECT_TRUE(s.tools.calls().empty());
    // The points file belongs to the preparation of a run, so its absence shows that the check
    // comes before anything is written for DRC.
    EXPECT_FALSE(QFileInfo::exists(s.tools.drcFolder() + QStringLiteral("/QuilletCustomizedPoints.txt")));
}

TEST(CustomFilterDrcProcessor, SecondRunTakesTheNextNumberOnItsOwnThread)
{
    RunSetup s({QStringLiteral("left-print=Impulse center found at sample 300.")});
    const ConfigurationEntries entries(FilterType::normal, SamplingRate::_44100);
    for (int run = 0; run < 2; ++run) {
        CustomFilterDrcProcessor processor(s.options, s.listener, QStringLiteral("44100"), entries);
        processor.start();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The listener gathers events from both runs, so the first pass waits for one "button on"
        // and the second for two. The deadline makes a run that never finishes fail the checks
        // below instead of blocking the test.
        while (s.listener.events().count("button on") <= run && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(QDir(s.tools.outputFolder()).entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name),
              (QStringList{"Stereo44100CUSTOM_1.wav", "Stereo44100CUSTOM_2.wav"}));
    // None of the listener's calls came from the thread that called start(), so a real listener
    // has to expect them from a foreign thread.
    EXPECT_EQ(s.listener.threads().count(std::this_thread::get_id()), 0u);
    EXPECT_EQ(s.listener.lastStatus(), "Finished generating filters: Stereo44100CUSTOM_2.wav");
}

TEST(CustomFilterDrcProcessor, RecordBesideTheFilterSaysWhatMadeIt)
{
    RunSetup s({QStringLiteral("left-print=Impulse center found at sample 300.")});
    ConfigurationEntries entries(FilterType::soft, SamplingRate::_44100);
    // Two decimals are more than a slider would write; the record has to show the value as given
    // and not round it to 2.4.
    entries.setValue(EntryNames::PLMaxGain, QStringLiteral("2.35"));
    CustomFilterDrcProcessor processor(s.options, s.listener, QStringLiteral("44100"), entries);
    // A slider without a read-out gets no empty brackets.
    processor.setSliderRecord({{QStringLiteral("Low Frequency Correction Strength"), 40, QStringLiteral("40 %")},
                               {QStringLiteral("Maximum Correction Boost"), 27, QStringLiteral("5.11 dB")},
                               {QStringLiteral("Unlabelled"), -3, QString()}});
    processor.setTemplateName(QStringLiteral("soft 44100"));
    processor.run();

    ASSERT_EQ(s.listener.lastStatus(), "Finished generating filters: Stereo44100CUSTOM_1.wav");
    // Reads the time from the recordings themselves, so the expected text follows the moment the
    // test created them. The run must leave these files unmodified for the two to agree.
    const auto made = [&](const char *name) {
        return QFileInfo(s.tools.drcFolder() + QLatin1Char('/') + QLatin1String(name))
            .lastModified()
            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    QString expected = QStringLiteral("Sampling rate: 44100\nCalibration file: none\nTemplate: soft 44100\n"
                                      "Recordings:\nLeftSpeakerImpulseResponse44100.pcm, recorded ") +
                       made("LeftSpeakerImpulseResponse44100.pcm") +
                       QStringLiteral("\nRightSpeakerImpulseResponse44100.pcm, recorded ") +
                       made("RightSpeakerImpulseResponse44100.pcm") +
                       QStringLiteral("\n\nSliders:\nLow Frequency Correction Strength: 40 (40 %)\n"
                                      "Maximum Correction Boost: 27 (5.11 dB)\nUnlabelled: -3\n\nDRC values:\n");
    // The record lists the command line's parameters one to a line and in the same order, with the
    // changed gain as the single difference from the template.
    for (const QString &parameter : QString(softParameters44100).replace("PLMaxGain=1.8", "PLMaxGain=2.35").split(' '))
        expected += parameter + QLatin1Char('\n');
    // The points are compared with what DRC was really given; that file uses CR LF, the record a
    // bare LF.
    expected += QStringLiteral("\nTarget points:\n") +
                QString::fromUtf8(readBytes(s.tools.drcFolder() + QStringLiteral("/QuilletCustomizedPoints.txt")))
                    .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(QString::fromUtf8(readBytes(s.tools.outputFolder() + QStringLiteral("/Stereo44100CUSTOM_1.txt"))),
              expected);
}

TEST(CustomFilterDrcProcessor, ACutOffLeftChannelEndsTheRunWithoutAFilter)
{
    // The center is printed as usual, so the short output is the one thing that can end this run.
    // DRC itself does not report a failure here; the fault shows in the length, 32768 samples
    // where 65536 are expected.
    RunSetup s({QStringLiteral("left-print=Impulse center found at sample 300."),
                QStringLiteral("cut-output-for=LeftSpeaker44100CUSTOM")});
    CustomFilterDrcProcessor processor(s.options, s.listener, QStringLiteral("44100"),
                                       ConfigurationEntries(FilterType::soft, SamplingRate::_44100));
    processor.run();

    EXPECT_EQ(s.listener.lastStatus(), "Finished generating filters; failed: custom 44100: DRC wrote a cut-off left "
                                       "channel (32768 of 65536 samples) (see drcOutputLeft44100custom.txt)");
    EXPECT_EQ(s.tools.callSummary(), QStringList{"drc LeftSpeakerImpulseResponse44100.pcm soft44100.drc"});
    EXPECT_TRUE(folderEntries(s.tools.outputFolder()).isEmpty());
    EXPECT_TRUE(s.tools.partialFiles().isEmpty());
    // Progress still reaches 2/2 although the right channel never ran, so a display does not stop
    // half way after a failure.
    EXPECT_EQ(s.listener.progress(), (QStringList{"0/2", "1/2", "2/2"}));
}
