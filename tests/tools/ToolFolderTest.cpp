/*
 * Runs the shell script that builds the tool folder and checks the result through the path
 * constants in ToolFolder, so that script and program must agree on the layout. The constants are
 * written with backslashes and go through fileSystemPath before Qt opens anything. Two tests run
 * the script again on a folder it has already built, with changes made in between, to show what is
 * renewed and what is kept. The last one puts a built folder to use by running drc in it through
 * ScriptRunner. Nothing here is compiled on Windows.
 */
#include "tools/ToolFolder.h"
#include "ScopedWorkingDirectory.h"
#include "SyntheticRoom.h"
#include "tools/CommandInterpreter.h"
#include "tools/ScriptRunner.h"
#include "tools/ScriptText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifndef Q_OS_WIN

namespace {

// The order matters: the copying test pairs each entry with the kHz name at the same index.
const QStringList rates{"44100", "48000", "88200", "96000"};
// A type followed by a rate names a base file, such as soft44100.drc.
const QStringList types{"erb", "minimal", "soft", "normal", "strong"};

// Runs scripts/make-tool-folder.sh; its output goes to the test's log.
int makeToolFolder(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("bash"),
                  QStringList{QStringLiteral(QUILLET_SOURCE_DIR "/scripts/make-tool-folder.sh")} + arguments);
    if (!process.waitForFinished(120000))
        return -1;
    // The exit code means nothing after a crash, so that case becomes -1 and cannot pass for
    // success.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// The marker keeps a missing file apart from an empty one and shows up in the failure message.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// ASSERT_TRUE returns from the function it stands in, so this one has to return void, and a
// failure here is recorded without stopping the calling test. The file is closed and flushed on
// return, before the script or a check reads it.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Asks for the program and its configuration data, as the tests that call this need both.
bool drcInstalled()
{
    return !CommandInterpreter::findProgram(QStringLiteral("drc"), QDir::currentPath()).isEmpty() &&
           QFileInfo::exists(QStringLiteral("/usr/share/drc/config"));
}

} // namespace

TEST(ToolFolder, isBuiltCompleteAndRepairedWithoutTouchingRecordings)
{
    if (!drcInstalled())
        GTEST_SKIP() << "Debian's drc package is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A build folder of our own, so the recorder links can be checked even
    // before the real sweep recorder is built.
    const QString build = dir.filePath("build");
    QDir().mkpath(build + "/recorder/synthroom");
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUILLET_ARGUMENT_RECORDER), build + "/recorder/rec_imp"));
    ASSERT_TRUE(
        QFile::link(QStringLiteral(QUILLET_SYNTHROOM_PROGRAM), build + "/recorder/synthroom/quillet-synthroom"));
    // The space in the name checks that the script quotes its paths.
    const QString root = dir.filePath("My Tools");
    const QString sample = ToolFolder::fileSystemPath(root + ToolFolder::drcSampleFolder);

    ASSERT_EQ(makeToolFolder({"--build-dir", build, root}), 0);
    // Four rates times five types make 20 base files. The size limit rules out empty files and
    // mere stubs.
    for (const QString &rate : rates)
        for (const QString &type : types)
            EXPECT_GT(QFileInfo(sample + "/" + type + rate + ".drc").size(), 1000) << qPrintable(type + rate);
    EXPECT_TRUE(QFileInfo(ToolFolder::fileSystemPath(root + ToolFolder::convolverFilters)).isDir());
    // canonicalFilePath follows links to their end on both sides, so the check holds even where
    // the installed program is itself a link.
    const QString sox = CommandInterpreter::findProgram(QStringLiteral("sox"), root);
    EXPECT_EQ(QFileInfo(ToolFolder::fileSystemPath(root + ToolFolder::soxProgram)).canonicalFilePath(),
              QFileInfo(sox).canonicalFilePath());
    EXPECT_EQ(QFileInfo(sample + "/drc.exe").canonicalFilePath(),
              QFileInfo(CommandInterpreter::findProgram(QStringLiteral("drc"), root)).canonicalFilePath());
    const QString recorders = ToolFolder::fileSystemPath(root + ToolFolder::recorderFolder);
    // Both recorder names must lead to the one recorder in the build folder.
    for (const char *name : {"/rec_impDS.exe", "/rec_impAsio.exe"})
        EXPECT_EQ(QFileInfo(recorders + name).canonicalFilePath(),
                  QFileInfo(build + "/recorder/rec_imp").canonicalFilePath());
    EXPECT_FALSE(QFileInfo::exists(sample + "/LeftSpeakerImpulseResponse44100.pcm")); // no demo asked for

    // The user records at 48000, edits a base file; a link breaks, a base file goes missing.
    writeBytes(sample + "/LeftSpeakerImpulseResponse48000.pcm", "recorded");
    // The edited file is far shorter than the 1000 bytes a fresh one exceeds, yet the second run
    // must not take it for damaged.
    writeBytes(sample + "/strong44100.drc", "# my own strong\n");
    QFile::remove(sample + "/soft96000.drc");
    const QString soxLink = ToolFolder::fileSystemPath(root + ToolFolder::soxProgram);
    // QFile::link does not replace an existing name, so the good link has to go first. Its new
    // target is never created, which leaves a link that exists but leads nowhere.
    QFile::remove(soxLink);
    ASSERT_TRUE(QFile::link(dir.filePath("gone"), soxLink));

    // This run has to fill the gaps and leave the rest alone: one base file and the sox link come
    // back, and the demo recordings are added around the one already there.
    ASSERT_EQ(makeToolFolder({"--demo", "--build-dir", build, root}), 0);
    EXPECT_EQ(readBytes(sample + "/LeftSpeakerImpulseResponse48000.pcm"), "recorded");
    EXPECT_EQ(readBytes(sample + "/strong44100.drc"), "# my own strong\n");
    EXPECT_GT(QFileInfo(sample + "/soft96000.drc").size(), 1000);
    EXPECT_EQ(QFileInfo(soxLink).canonicalFilePath(), QFileInfo(sox).canonicalFilePath());
    for (const QString &rate : rates)
        for (const char *side : {"Left", "Right"})
            EXPECT_TRUE(QFileInfo::exists(sample + "/" + side + "SpeakerImpulseResponse" + rate + ".pcm"));
    // The left recording at this rate was the user's, yet the right one is still generated:
    // keeping is decided for each file, not for each rate.
    EXPECT_EQ(QFileInfo(sample + "/RightSpeakerImpulseResponse48000.pcm").size(),
              qint64(SyntheticRoom::defaultLength(48000) * 4));
}

// A folder for another machine (the Windows one): the given programs are
// copied, not linked, and a newer build replaces them on the next run, while
// the user's edits and recordings stay. The DRC data is a small one of our own,
// so the base files' source is known.
TEST(ToolFolder, copiesGivenProgramsAndRenewsThemWithoutTouchingTheUsersFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.filePath("drc data");
    // The data folders name the rates in kHz while the finished files use Hz, so khz[i] and
    // rates[i] must stay in step.
    const QStringList khz{"44.1", "48.0", "88.2", "96.0"};
    for (int i = 0; i < rates.size(); ++i) {
        QDir().mkpath(data + "/config/" + khz[i] + " kHz");
        QDir().mkpath(data + "/target/" + khz[i] + " kHz");
        // Each base file opens with its type and rate, so soft-44.1.drc begins with "soft44100"
        // and can be recognised under its new name. It also names two points files, one followed
        // by a note that must not end up in the file name.
        for (const QString &type : types)
            writeBytes(
                data + "/config/" + khz[i] + " kHz/" + type + "-" + khz[i] + ".drc",
                (type + rates[i] + "\nMCPointsFile = mic.txt\nPSPointsFile = pa-" + khz[i] + ".txt # note\n").toUtf8());
        writeBytes(data + "/target/" + khz[i] + " kHz/pa-" + khz[i] + ".txt", ("target " + khz[i]).toUtf8());
    }
    QDir().mkpath(data + "/mic");
    writeBytes(data + "/mic/mic.txt", "mic");
    const QString programs = dir.filePath("programs");
    QDir().mkpath(programs);
    const QStringList names{"drc.exe", "sox.exe", "rec_impDS.exe"};
    // Short texts stand in for the programs, since the checks only compare contents: "sox.exe 1"
    // tells both which program was placed and from which build.
    auto writePrograms = [&](const QByteArray &build) {
        for (const QString &name : names)
            writeBytes(programs + "/" + name, name.toUtf8() + " " + build);
    };
    writePrograms("1");
    const QString root = dir.filePath("For Windows");
    const QString sample = ToolFolder::fileSystemPath(root + ToolFolder::drcSampleFolder);
    // Each entry reaches the script as one argument, so the spaces in the data and root paths need
    // no quoting here. The same list serves all three runs.
    const QStringList arguments{"--copy-programs",
                                "--drc-data",
                                data,
                                "--drc",
                                programs + "/drc.exe",
                                "--sox",
                                programs + "/sox.exe",
                                "--recorder",
                                programs + "/rec_impDS.exe",
                                root};
    const QString recorders = ToolFolder::fileSystemPath(root + ToolFolder::recorderFolder);
    // Pairs each place in the folder with the program expected there. Only one recorder is given,
    // so it has to fill both recorder names.
    const QList<std::pair<QString, QString>> placed{
        {sample + "/drc.exe", "drc.exe"},
        {ToolFolder::fileSystemPath(root + ToolFolder::soxProgram), "sox.exe"},
        {recorders + "/rec_impDS.exe", "rec_impDS.exe"},
        {recorders + "/rec_impAsio.exe", "rec_impDS.exe"}};

    ASSERT_EQ(makeToolFolder(arguments), 0);
    for (const auto &[path, program] : placed) {
        EXPECT_FALSE(QFileInfo(path).isSymLink()) << qPrintable(path);
        EXPECT_EQ(readBytes(path), program.toUtf8() + " 1") << qPrintable(path);
    }
    for (int i = 0; i < rates.size(); ++i) {
        // Only the start is compared, which leaves the script free to adapt the lines after it.
        for (const QString &type : types)
            EXPECT_TRUE(readBytes(sample + "/" + type + rates[i] + ".drc").startsWith((type + rates[i]).toUtf8()));
        // The points files must land beside the base files under their bare names, such as
        // pa-44.1.txt without its folder or the note.
        EXPECT_EQ(readBytes(sample + "/pa-" + khz[i] + ".txt"), ("target " + khz[i]).toUtf8());
    }
    EXPECT_EQ(readBytes(sample + "/mic.txt"), "mic");

    writeBytes(sample + "/soft44100.drc", "# my own soft\n");
    writeBytes(sample + "/LeftSpeakerImpulseResponse44100.pcm", "recorded");
    // Same names, new contents: the placed copies must follow, while the two files written just
    // above must not be touched.
    writePrograms("2");
    ASSERT_EQ(makeToolFolder(arguments), 0);
    for (const auto &[path, program] : placed)
        EXPECT_EQ(readBytes(path), program.toUtf8() + " 2") << qPrintable(path);
    EXPECT_EQ(readBytes(sample + "/soft44100.drc"), "# my own soft\n");
    EXPECT_EQ(readBytes(sample + "/LeftSpeakerImpulseResponse44100.pcm"), "recorded");

    // The copies placed by the earlier runs are still in the folder, but they do not make up for
    // the missing source.
    QFile::remove(programs + "/rec_impDS.exe");
    EXPECT_NE(makeToolFolder(arguments), 0) << "a recorder that was asked for but is missing must fail the run";
}

TEST(ToolFolder, realDrcRunsThroughTheRunnerAndItsResultLandsInTheFilterFolder)
{
    if (!drcInstalled())
        GTEST_SKIP() << "Debian's drc package is not installed";
    ScopedWorkingDirectory work;
    // Named so that an unquoted path or an undoubled "%" would go wrong.
    const QString root = work.filePath("R&D 100% tools");
    // --demo supplies the left recording at 44100 that drc reads below.
    ASSERT_EQ(makeToolFolder({"--demo", "--build-dir", QStringLiteral(QUILLET_BINARY_DIR), root}), 0);
    const QString drcFolder = root + ToolFolder::drcSampleFolder;
    // The points file lies at a path of its own, handed over in full on the command line, so that
    // drc depends on the quoting of that path.
    const QString points = root + ToolFolder::pointsFile;
    ASSERT_TRUE(
        QFile::copy(ToolFolder::fileSystemPath(drcFolder + "\\pa-44.1.txt"), ToolFolder::fileSystemPath(points)));

    // The order matters: drc and move use bare file names, which resolve only after the change of
    // folder. The optionals can be dereferenced because the paths contain neither a double quote
    // nor a line break, the inputs for which quotedForScript gives nothing.
    const QStringList lines{
        "cd /d " + *ScriptText::quotedForScript(drcFolder),
        "drc.exe --PSPointsFile=" + *ScriptText::quotedForScript(points) +
            " --BCInFile=LeftSpeakerImpulseResponse44100.pcm --PSOutFile=LeftSpeaker44100SOFT.pcm soft44100.drc",
        "move /y LeftSpeaker44100SOFT.pcm " + *ScriptText::quotedForScript(root + ToolFolder::convolverFilters),
    };
    ASSERT_TRUE(ScriptRunner::runScript(QStringLiteral("drcWrapperRunDRCLeftsoft_44100.bat"), lines,
                                        QStringLiteral("drcOutputLeft44100soft.txt")));

    const QString result =
        ToolFolder::fileSystemPath(root + ToolFolder::convolverFiltersSlash + "LeftSpeaker44100SOFT.pcm");
    // A missing file has size 0 and fails here too. The limit is 131072 bytes, or 32768 samples of
    // 4 bytes, and the remainder check rules out a sample cut short.
    const qint64 size = QFileInfo(result).size();
    EXPECT_GT(size, 65536 * 2);
    EXPECT_EQ(size % 4, 0);
    // The result must have been moved, not copied.
    EXPECT_FALSE(QFileInfo::exists(ToolFolder::fileSystemPath(drcFolder + "\\LeftSpeaker44100SOFT.pcm")));
    const QString output = QString::fromUtf8(readBytes(work.filePath("drcOutputLeft44100soft.txt")));
    // drc has to find the peak where the generator put it, which for the left channel is the
    // direct sound without the right channel's delay. The closing "." keeps a longer number with
    // the same first digits from matching.
    const QString centerLine =
        "\nImpulse center found at sample " + QString::number(SyntheticRoom::directSoundSample(44100)) + ".";
    EXPECT_TRUE(output.contains(centerLine)) << qPrintable(output);
    EXPECT_TRUE(output.contains("        1 file(s) moved."));
    EXPECT_FALSE(output.contains("Not run"));
    // The script's "cd" must not change the folder of the process that ran it.
    EXPECT_EQ(QDir::currentPath(), work.path());
}

#endif
