#include "measurement/SoundInterfaceParser.h"

#include "ScopedWorkingDirectory.h"
#include "StandInToolFolder.h"
#include "settings/Options.h"

#include "QtPrinting.h"
#include <QFile>
#include <gtest/gtest.h>

namespace {

// number|name|probe|outputs|inputs|rates
QString summary(const SoundInterface &d)
{
    // Each arg call fills the lowest-numbered marker still left, so a device name in these tests
    // must not contain a percent sign followed by a digit, or the next value would land inside the
    // name.
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(d.getDeviceNumber())
        .arg(d.getName())
        .arg(d.isProbeStatusSuccessful() ? "ok" : "failed")
        .arg(d.getOutputChannels())
        .arg(d.getInputChannels())
        .arg(d.getSupportedSampleRates().join(QLatin1Char(' ')));
}

QStringList summaries(const SoundInterfaces &devices)
{
    QStringList out;
    for (const auto &d : devices)
        out.append(summary(*d));
    return out;
}

QStringList names(const SoundInterfaces &devices)
{
    QStringList out;
    for (const auto &d : devices)
        out.append(d->getName());
    return out;
}

void writeReport(const QByteArray &text)
{
    QFile file(SoundInterfaceParser::reportFileName);
    // The assertion returns from this helper alone: if the file can't be opened the test is marked
    // failed, but parseReport still goes on to parse. The file closes at the end of the scope, so
    // the whole report is written before the parser opens it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Filled by position in parseReport, so the field order matters: swapping out and err would still
// compile and exchange the two streams.
struct Parsed {
    SoundInterfaceParser parser;
    std::string out;
    std::string err;
};

Parsed parseReport(const QByteArray &text)
{
    writeReport(text);
    // Capturing starts after the report is written and ends right after parsing, so the strings
    // hold the parser's output alone. GoogleTest allows one capture per stream at a time, so both
    // must be fetched before the next one starts.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    SoundInterfaceParser parser = SoundInterfaceParser::ofExistingReport();
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    return {std::move(parser), std::move(out), std::move(err)};
}

// The blanks around the name check trimming: the expected name is "Speakers (Realtek)".
const QByteArray speakers = "Device: #0#\n"
                            "  Name = Speakers (Realtek)  \n"
                            "  Probe status = Successful\n"
                            "  Output channels = 2\n"
                            "  Input channels = 0\n"
                            "Supported sample rates = 44100 48000 96000\n";
const QByteArray interfaceAnyRate = "Device: #3#\n"
                                    "  Name = USB Interface\n"
                                    "  Probe status = Successful\n"
                                    "  Output channels = 8\n"
                                    "  Input channels = 2\n"
                                    "Supported sample rates = 100 200000\n";

} // namespace

TEST(SoundInterfaceParser, ReadsTheReportGrammar)
{
    struct Case {
        const char *what;
        QByteArray report;
        QStringList all;
        QStringList playback;
        QStringList recording;
        // True when the parser should write to standard error, as for a malformed or unfinished
        // record, but not for an unsuccessful probe or an empty report.
        bool failure;
    };
    const QString speakersDevice = QStringLiteral("0|Speakers (Realtek)|ok|2|0|44100 48000 96000");
    const QString interfaceDevice = QStringLiteral("3|USB Interface|ok|8|2|44100 48000 88200 96000");
    // In the failure rows the devices read before the bad record stay and those after it are lost:
    // with device 0, a bad device 4 and then device 3, the list holds device 0 alone. An
    // unsuccessful record ends at its probe line, so its channel counts keep the unset -1 and its
    // rates stay empty. In the row about second signs, "#7#9" gives 7, "Line=1" gives Line and "2
    // = x" gives 2.
    const Case cases[] = {
        {"two devices, a 0-input one only plays",
         speakers + "\n\n" + interfaceAnyRate,
         {speakersDevice, interfaceDevice},
         {"Speakers (Realtek)", "USB Interface"},
         {"USB Interface"},
         false},
        {"extra lines before the rates are skipped",
         "Device: #5#\nName = Mic\nStatus = Successful\nOut = 0\nIn = 1\nDefault sample rate = 48000\n"
         "Latency = 10 ms\nSupported sample rates = 96000 32000 44100\n",
         {"5|Mic|ok|0|1|44100 96000"},
         {},
         {"Mic"},
         false},
        {"unsuccessful in capitals",
         "Device: #1#\nName = Broken\nProbe status = UNSUCCESSFUL\n" + speakers,
         {"1|Broken|failed|-1|-1|", speakersDevice},
         {"Speakers (Realtek)"},
         {},
         false},
        {"unsuccessful in small letters",
         "Device: #1#\nName = Broken\nProbe status = unsuccessful \n",
         {"1|Broken|failed|-1|-1|"},
         {},
         {},
         false},
        {"values end at a second \"=\" or \"#\"",
         "Device: #7#9\nName = Line=1\nStatus = ok = yes\nOut = 2 = x\nIn = 2\nSupported sample rates = 48000=x\n",
         {"7|Line|ok|2|2|48000"},
         {"Line"},
         {"Line"},
         false},
        {"\"Device:\" counts only at the first character",
         "  Device: #1#\n" + speakers,
         {speakersDevice},
         {"Speakers (Realtek)"},
         {},
         false},
        {"CR LF and lone CR end lines too",
         "Device: #2#\r\nName = A\r\nStatus = ok\rOut = 1\r\nIn = 1\rSupported sample rates = 44100",
         {"2|A|ok|1|1|44100"},
         {"A"},
         {"A"},
         false},
        {"a trailing blank in the number ends parsing",
         speakers + "Device: #4 \n" + interfaceAnyRate,
         {speakersDevice},
         {"Speakers (Realtek)"},
         {},
         true},
        {"a \"Device:\" line without \"#\"",
         speakers + "Device: 4\n" + interfaceAnyRate,
         {speakersDevice},
         {"Speakers (Realtek)"},
         {},
         true},
        {"a name line without \"=\"",
         speakers + "Device: #4#\nUSB Interface\n",
         {speakersDevice},
         {"Speakers (Realtek)"},
         {},
         true},
        {"a channel count that is no integer",
         speakers + "Device: #4#\nName = X\nStatus = ok\nOut = two\nIn = 1\nSupported sample rates = 44100\n",
         {speakersDevice},
         {"Speakers (Realtek)"},
         {},
         true},
        {"the report ends inside a record",
         speakers + "Device: #4#\nName = X\nStatus = ok\nOut = 2\nIn = 2\nDefault sample rate = 44100\n",
         {speakersDevice},
         {"Speakers (Realtek)"},
         {},
         true},
        {"an empty report", "", {}, {}, {}, false},
    };
    for (const Case &c : cases) {
        ScopedWorkingDirectory cwd;
        const Parsed parsed = parseReport(c.report);
        EXPECT_EQ(summaries(parsed.parser.getAllSoundInterfaces()), c.all) << c.what;
        EXPECT_EQ(names(parsed.parser.getPlaybackInterfaces()), c.playback) << c.what;
        EXPECT_EQ(names(parsed.parser.getRecordingInterfaces()), c.recording) << c.what;
        // Only whether there was error output is compared, not its wording; the text is shown when
        // a row fails.
        EXPECT_EQ(!parsed.err.empty(), c.failure) << c.what << "\nerror output: " << parsed.err;
    }
}

TEST(SoundInterfaceParser, EchoesTheLinesOutsideRecords)
{
    ScopedWorkingDirectory cwd;
    const Parsed parsed = parseReport("PortAudio V19\n   \n" + speakers +
                                      "Device: #1#\nName = Broken\nProbe status = Unsuccessful\n"
                                      "Output channels = 2\nError: device unavailable\n\n" +
                                      interfaceAnyRate + "Done.");
    // The blank lines vanish and the unterminated "Done." gains a line end. "Output channels = 2"
    // is echoed because the unsuccessful probe line has already closed the record of device 1,
    // which leaves the lines after it outside a record.
    EXPECT_EQ(parsed.out, "PortAudio V19\n"
                          "Output channels = 2\n"
                          "Error: device unavailable\n"
                          "Done.\n");
    // The unsuccessful device still counts in the full list, though not in the playback list.
    EXPECT_EQ(parsed.parser.getAllSoundInterfaces().size(), 3);
    EXPECT_EQ(names(parsed.parser.getPlaybackInterfaces()), (QStringList{"Speakers (Realtek)", "USB Interface"}));
}

TEST(SoundInterfaceParser, MissingReportGivesEmptyLists)
{
    ScopedWorkingDirectory cwd;
    testing::internal::CaptureStdout();
    const SoundInterfaceParser parser = SoundInterfaceParser::ofExistingReport();
    // A missing report is told on standard output, while a malformed one goes to standard error.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Input file not found\n");
    EXPECT_TRUE(parser.getAllSoundInterfaces().isEmpty());
    EXPECT_TRUE(parser.getPlaybackInterfaces().isEmpty());
    EXPECT_TRUE(parser.getRecordingInterfaces().isEmpty());
}

TEST(SoundInterfaceParser, ListModeLineNamesTheBuildOfTheDriver)
{
    struct Case {
        std::optional<InterfaceDriverType> driver;
        const char *program;
    };
    const Case cases[] = {
        {InterfaceDriverType::ASIO, "rec_impAsio.exe"},
        {InterfaceDriverType::DIRECT_SOUND, "rec_impDS.exe"},
        {std::nullopt, "rec_impDS.exe"},
    };
    for (const Case &c : cases) {
        Options options;
        options.setRoomCorrectionRoot(QStringLiteral("/tools/R&D room"));
        options.setDriverType(c.driver);
        const QString root = *options.getRoomCorrectionRootPath();
        // The command interpreter strips the first and last quote of such a line, so the outer
        // pair is given up and the inner one still guards a root with blanks or "&". The error
        // stream is redirected after standard output, which sends both into the report; the other
        // order would leave errors out of it.
        EXPECT_EQ(SoundInterfaceParser::listModeInterpreterText(options),
                  "\"\"" + root + "\\Rec_imp.win32\\" + c.program + "\" -l 1>recImpOutput.txt 2>&1\"");
    }
}

TEST(SoundInterfaceParser, RefusesAToolFolderNoCommandLineCanCarry)
{
    // A double quote would end the quoted path early and a line break would cut the command in
    // two, so both roots must be refused.
    for (const char *root : {"/tools/a\"b", "/tools/a\nb"}) {
        ScopedWorkingDirectory cwd;
        Options options;
        options.setRoomCorrectionRoot(QString::fromLatin1(root));
        testing::internal::CaptureStderr();
        EXPECT_FALSE(SoundInterfaceParser::listModeInterpreterText(options)) << root;
        const SoundInterfaceParser parser(options);
        EXPECT_FALSE(testing::internal::GetCapturedStderr().empty()) << root;
        EXPECT_TRUE(parser.getAllSoundInterfaces().isEmpty()) << root;
        // The redirection creates the report as soon as the command runs, so a missing file shows
        // that none was started.
        EXPECT_FALSE(QFile::exists(SoundInterfaceParser::reportFileName)) << "nothing ran for " << root;
    }
    Options noFolder;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SoundInterfaceParser::listModeInterpreterText(noFolder));
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
}

// The interpreter would expand a "%" on its own line, so such a folder lists
// its devices through a one-line script of the same command instead.
TEST(SoundInterfaceParser, ListsTheDevicesOfAFolderWithAPercentSign)
{
    for (const char *name : {"R&D 100% (a)", "%PATH%"}) {
        SCOPED_TRACE(name);
        ScopedWorkingDirectory cwd;
        StandInToolFolder tools(QString::fromUtf8(name));
        tools.setReport(speakers + interfaceAnyRate);
        Options options;
        options.setRoomCorrectionRoot(tools.path());
        testing::internal::CaptureStderr();
        EXPECT_FALSE(SoundInterfaceParser::listModeInterpreterText(options));
        testing::internal::GetCapturedStderr();

        const SoundInterfaceParser parser(options);
        // A single logged call shows that the constructor ran the recorder once; the build is
        // rec_impDS.exe because no driver was set.
        EXPECT_EQ(tools.calls(), QStringList{"rec_impDS.exe -l"});
        EXPECT_EQ(names(parser.getPlaybackInterfaces()), (QStringList{"Speakers (Realtek)", "USB Interface"}));
        EXPECT_EQ(names(parser.getRecordingInterfaces()), QStringList{"USB Interface"});
        EXPECT_TRUE(QFile::exists(cwd.filePath(SoundInterfaceParser::reportFileName)));
        EXPECT_TRUE(QFile::exists(cwd.filePath(SoundInterfaceParser::listScriptName)));
    }
}

TEST(SoundInterfaceParser, RunsTheRecorderOfTheDriverAndLeavesItsReport)
{
    for (const auto driver : {InterfaceDriverType::ASIO, InterfaceDriverType::DIRECT_SOUND}) {
        ScopedWorkingDirectory cwd;
        // The blanks, "&", parentheses and "^" in this name are special to the interpreter outside
        // quotes, so the run succeeds only if the path stays quoted.
        StandInToolFolder tools(QStringLiteral("R&D (room) ^x"));
        tools.setReport(speakers + interfaceAnyRate);
        Options options;
        options.setRoomCorrectionRoot(tools.path());
        options.setDriverType(driver);

        const SoundInterfaceParser parser(options);
        const QString build = driver == InterfaceDriverType::ASIO ? "rec_impAsio.exe" : "rec_impDS.exe";
        EXPECT_EQ(tools.calls(), QStringList{build + " -l"});
        EXPECT_EQ(names(parser.getPlaybackInterfaces()), (QStringList{"Speakers (Realtek)", "USB Interface"}));
        EXPECT_EQ(names(parser.getRecordingInterfaces()), QStringList{"USB Interface"});
        EXPECT_TRUE(QFile::exists(cwd.filePath(SoundInterfaceParser::reportFileName)));
    }
}
