/*
 * Builds the Debian package with cpack, unpacks it into a temporary folder and checks what a user
 * would get from it, from the declared dependencies to the first start from the launcher.
 * SetUpTestSuite() does the slow part once and leaves the scratch folder and the package's path in
 * static members that the tests share. Each test then runs programs on or from the unpacked tree,
 * mostly through run(). They need the dpkg, desktop-file-validate and appstreamcli tools on the
 * machine, and /proc for the launcher test.
 */
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <gtest/gtest.h>
#include <memory>

namespace {

// exitCode stays -1 unless the program ended normally, so comparing it with 0 also catches a
// failed start, a crash and a timeout. output then carries what there is to explain it.
struct Finished {
    int exitCode = -1;
    QString output;
};

// Runs a program to its end and returns its exit code and merged output;
// a program that does not end in time counts as failed.
Finished run(const QString &program, const QStringList &arguments,
             const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
             const QString &workingDirectory = QString())
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(environment);
    // When empty, the program inherits the working directory of the test.
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    Finished result;
    if (!process.waitForStarted(10000)) {
        result.output = process.errorString();
        return result;
    }
    // After two minutes the program is killed. The second wait lets it end before the process
    // object is destroyed, and what it had printed goes into the result.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished(5000);
        result.output = QStringLiteral("did not finish: ") + QString::fromLocal8Bit(process.readAll());
        return result;
    }
    // QProcess's exit code means something only after a normal exit, so a crash is turned into -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}

// QT_QPA_PLATFORM has to go as well: a value such as "offscreen" in the tester's environment would
// let a window system start without a display and hide the failure these tests look for.
QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

// The package is built and unpacked once per test program.
class Package : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        scratch = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(scratch->isValid());
        // The QUILLET_ macros must be defined by the build as string literals, since
        // QStringLiteral and the joining with "/CPackConfig.cmake" work on literals only.
        const Finished cpack =
            run(QStringLiteral(QUILLET_CPACK), {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                                                QStringLiteral(QUILLET_BINARY_DIR "/CPackConfig.cmake"),
                                                QStringLiteral("-B"), scratch->filePath(QStringLiteral("out"))});
        ASSERT_EQ(cpack.exitCode, 0) << cpack.output.toStdString();
        const QStringList debs =
            QDir(scratch->filePath(QStringLiteral("out"))).entryList({QStringLiteral("*.deb")}, QDir::Files);
        // Exactly one package must come out, so that constFirst() is certain to be the one meant.
        // deb is set only after this check.
        ASSERT_EQ(debs.size(), 1) << cpack.output.toStdString();
        deb = scratch->filePath(QStringLiteral("out/") + debs.constFirst());
        // With -x, dpkg only extracts the files: nothing is installed on the machine, no
        // maintainer script runs and no root rights are needed.
        const Finished unpack = run(QStringLiteral("dpkg"), {QStringLiteral("-x"), deb, root()});
        ASSERT_EQ(unpack.exitCode, 0) << unpack.output.toStdString();
    }
    // Destroying the temporary folder object deletes the folder with everything the tests put in
    // it.
    static void TearDownTestSuite() { scratch.reset(); }

    // A fatal failure here keeps the test body from running, so without a package each test fails
    // with a clear message instead of a puzzling one.
    void SetUp() override
    {
        if (deb.isEmpty())
            GTEST_FAIL() << "the package was not built";
    }

    static QString root() { return scratch->filePath(QStringLiteral("root")); }
    // Maps a path below /usr to the unpacked tree: "bin/quillet" becomes "usr/bin/quillet" under
    // root().
    static QString installed(const QString &path) { return root() + QStringLiteral("/usr/") + path; }

    static inline std::unique_ptr<QTemporaryDir> scratch;
    static inline QString deb;
};

TEST_F(Package, DeclaresWhatQuilletRunsAndLinks)
{
    const Finished depends = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Depends")});
    ASSERT_EQ(depends.exitCode, 0) << depends.output.toStdString();
    // Entries are separated by commas and may carry a version condition. Only the first word is
    // kept, so "name (>= 1.0)" counts as "name".
    QStringList names;
    for (const QString &entry : depends.output.split(QLatin1Char(',')))
        names << entry.trimmed().section(QLatin1Char(' '), 0, 0);
    for (const char *needed : {"drc", "sox", "libqt6widgets6", "libportaudio2", "libfftw3-double3"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(needed))) << needed << " in " << depends.output.toStdString();
}

TEST_F(Package, InstalledProgramAnswersVersionAndHelpWithoutADisplay)
{
    const Finished version =
        run(installed(QStringLiteral("bin/quillet")), {QStringLiteral("--version")}, withoutDisplay());
    EXPECT_EQ(version.exitCode, 0);
    // The whole merged output is compared, so a stray warning on the error stream fails the test
    // too.
    EXPECT_EQ(version.output, QStringLiteral("Quillet " QUILLET_VERSION_TEXT "\n"));
    const Finished help = run(installed(QStringLiteral("bin/quillet")), {QStringLiteral("--help")}, withoutDisplay());
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.output.startsWith(QStringLiteral("Usage: quillet"))) << help.output.toStdString();
    EXPECT_TRUE(help.output.contains(QStringLiteral("--from-launcher")));
}

TEST_F(Package, DesktopEntryMetainfoAndIconsPassTheDesktopsChecks)
{
    const QString entry = installed(QStringLiteral("share/applications/org.quillet.Quillet.desktop"));
    const Finished desktop = run(QStringLiteral("desktop-file-validate"), {entry});
    EXPECT_EQ(desktop.exitCode, 0) << desktop.output.toStdString();
    // The validator can print warnings and still exit with 0, so its output has to be empty as
    // well.
    EXPECT_TRUE(desktop.output.trimmed().isEmpty()) << desktop.output.toStdString();

    const QString metainfo = installed(QStringLiteral("share/metainfo/org.quillet.Quillet.metainfo.xml"));
    // With --no-net the validation does not fetch the links in the metainfo, so the result does
    // not hang on a connection.
    const Finished appstream =
        run(QStringLiteral("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo});
    EXPECT_EQ(appstream.exitCode, 0) << appstream.output.toStdString();
    QFile xml(metainfo);
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    const QByteArray metainfoText = xml.readAll();
    // Raising the version without adding a matching release entry to the metainfo fails here.
    EXPECT_TRUE(metainfoText.contains("<release version=\"" QUILLET_VERSION_TEXT "\""));
    // The declared licence and the text that comes with the package agree.
    EXPECT_TRUE(metainfoText.contains("<project_license>GPL-3.0-or-later</project_license>"));
    QFile copyright(installed(QStringLiteral("share/doc/quillet/copyright")));
    ASSERT_TRUE(copyright.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copyright.readAll().contains("GNU GENERAL PUBLIC LICENSE\n                       Version 3"));

    // A PNG's width and height are big-endian words at bytes 16 and 20.
    for (int size : {16, 32, 48, 64, 128, 256}) {
        QFile icon(installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/org.quillet.Quillet.png").arg(size)));
        ASSERT_TRUE(icon.open(QIODevice::ReadOnly)) << size;
        // 24 bytes reach just to the end of the height, which fills bytes 20 to 23. The size is
        // asserted first because the reads below would otherwise run past the data.
        const QByteArray head = icon.read(24);
        ASSERT_EQ(head.size(), 24);
        EXPECT_TRUE(head.startsWith("\x89PNG")) << size;
        EXPECT_EQ(qFromBigEndian<quint32>(head.constData() + 16), quint32(size));
        EXPECT_EQ(qFromBigEndian<quint32>(head.constData() + 20), quint32(size));
    }
}

TEST_F(Package, InstalledToolFolderCommandLinksTheInstalledRecorder)
{
    const QString folder = scratch->filePath(QStringLiteral("tools"));
    const Finished make = run(installed(QStringLiteral("bin/quillet-tool-folder")), {folder});
    ASSERT_EQ(make.exitCode, 0) << make.output.toStdString();
    // Both names must resolve, with links followed to the end, to the one recorder the package
    // installs.
    for (const char *name : {"rec_impDS.exe", "rec_impAsio.exe"})
        EXPECT_EQ(QFileInfo(folder + QStringLiteral("/Rec_imp.win32/") + QLatin1String(name)).canonicalFilePath(),
                  QFileInfo(installed(QStringLiteral("lib/quillet/rec_imp"))).canonicalFilePath())
            << name;
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/drc-3.2.0/sample/soft44100.drc")).isFile());
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/drc-3.2.0/sample/drc.exe")).isExecutable());
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/sox-14.3.2/sox.exe")).isExecutable());
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/ConvolverFilters")).isDir());
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/usr/build"))) << "no build folder beside an install";
}

TEST_F(Package, LauncherStartAssemblesAndEntersTheHomeToolFolder)
{
    // A fresh home inside the scratch folder leaves the user's own untouched and makes sure the
    // tool folder is assembled by this very start.
    const QString home = scratch->filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    QProcessEnvironment environment = withoutDisplay();
    environment.insert(QStringLiteral("HOME"), home);
    // withoutDisplay() removed the platform setting, and here the program really has to come up,
    // so it gets Qt's platform that needs no screen.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // run() waits for a program to end, but this one keeps running until it is killed, so the
    // process is handled directly.
    QProcess quillet;
    quillet.setProcessEnvironment(environment);
    // Starting outside the tool folder makes the later change of directory visible.
    quillet.setWorkingDirectory(scratch->path());
    quillet.setProcessChannelMode(QProcess::MergedChannels);
    quillet.start(installed(QStringLiteral("bin/quillet")), {QStringLiteral("--from-launcher")});
    ASSERT_TRUE(quillet.waitForStarted(10000));
    const QString toolFolder = QDir(home).filePath(QStringLiteral("Quillet"));
    // On Linux this link points to the current directory of the running process, so the test can
    // watch it from outside.
    const QString cwdLink = QStringLiteral("/proc/%1/cwd").arg(quillet.processId());
    QElapsedTimer waited;
    waited.start();
    QString cwd;
    // Looks every 20 ms, for at most a minute, and stops as soon as the program has entered the
    // folder.
    while (waited.elapsed() < 60000 && quillet.state() == QProcess::Running) {
        cwd = QFileInfo(cwdLink).symLinkTarget();
        if (cwd == toolFolder)
            break;
        QThread::msleep(20);
    }
    // Must be read before the kill, after which the process would count as ended in any case.
    const bool running = quillet.state() == QProcess::Running;
    quillet.kill();
    quillet.waitForFinished(5000);
    ASSERT_TRUE(running) << quillet.readAll().toStdString();
    EXPECT_EQ(cwd, toolFolder);
    // The program is killed soon after entering the folder, so these files must be in place by
    // then.
    EXPECT_TRUE(QFileInfo(toolFolder + QStringLiteral("/drc-3.2.0/sample/soft44100.drc")).isFile());
    EXPECT_TRUE(QFileInfo(toolFolder + QStringLiteral("/Rec_imp.win32/rec_impDS.exe")).isExecutable());
}

} // namespace
