#include "app/Quillet.h"
#include "tools/Diagnostics.h"
#include "tools/RunningTools.h"
#include "tools/ToolFolder.h"
#ifdef QUILLET_TEST_HOOK
#include "testhook/TestHook.h"
#endif

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#endif
#ifdef Q_OS_UNIX
#include <csignal>
#endif

#ifndef QUILLET_VERSION
#error "QUILLET_VERSION comes from the build (cmake/Install.cmake)"
#endif

namespace {

constexpr const char *usage = "Usage: quillet [--version] [--help] [--from-launcher]\n"
                              "Builds room-correction filters for a stereo pair of loudspeakers.\n"
                              "\n"
                              "Quillet keeps its settings file, QuilletOptions.data, in the folder it is\n"
                              "started from, and uses that folder as its tool folder until another is chosen.\n"
                              "\n"
                              "  --version        print the version and exit\n"
                              "  --help           print this text and exit\n"
#ifdef Q_OS_WIN
                              "  --from-launcher  start in Documents\\Quillet, the tool folder the setup\n"
                              "                   program lays out (how the Start-menu entry starts Quillet)\n";
#else
                              "  --from-launcher  start in ~/Quillet, assembling that tool folder first if\n"
                              "                   it is missing (how the desktop menu entry starts Quillet)\n";
#endif

// A desktop launcher starts programs in the home folder, which would scatter
// a fresh settings file there; the launcher's start always uses ~/Quillet.
void enterLauncherToolFolder()
{
#ifdef Q_OS_WIN
    // The setup program lays the tool folder out in the user's Documents;
    // there is no assembler to run here.
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Quillet");
    if (!QFileInfo(ToolFolder::fileSystemPath(folder + ToolFolder::drcSampleFolder)).isDir())
        Diagnostics::report(QStringLiteral("The tool folder %1 has no drc-3.2.0\\sample folder: run Quillet's setup "
                                           "program again to lay it out")
                                .arg(QDir::toNativeSeparators(folder)));
#else
    const QString folder = QDir::home().filePath(QStringLiteral("Quillet"));
    if (!QFileInfo(ToolFolder::fileSystemPath(folder + ToolFolder::drcSampleFolder)).isDir()) {
        const QString assembler = QCoreApplication::applicationDirPath() + QStringLiteral("/quillet-tool-folder");
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(assembler, {folder});
        const bool finished = process.waitForStarted(10000) && process.waitForFinished(120000);
        if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            if (process.state() != QProcess::NotRunning) {
                process.kill();
                process.waitForFinished(5000);
            }
            const QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
            Diagnostics::report(QStringLiteral("Could not assemble the tool folder %1 with %2: %3")
                                    .arg(folder, assembler, output.isEmpty() ? process.errorString() : output));
        }
    }
#endif
    QDir().mkpath(folder);
    if (!QDir::setCurrent(folder))
        Diagnostics::report(QStringLiteral("Could not start in the tool folder ") + folder);
}

#ifdef Q_OS_WIN
// quillet.exe is a GUI program, which Windows gives no console: asked for its
// version from a command prompt, it answers in that prompt's console. Output
// sent to a file or a pipe has its handle already and keeps it.
void answerInParentConsole()
{
    if (GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) != FILE_TYPE_UNKNOWN)
        return;
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::FILE *ignored = nullptr;
        freopen_s(&ignored, "CONOUT$", "w", stdout);
        freopen_s(&ignored, "CONOUT$", "w", stderr);
    }
}
#else
void answerInParentConsole() {}
#endif

} // namespace

int main(int argc, char **argv)
{
#ifdef Q_OS_UNIX
    // Under a file-size limit a write past it would end Quillet on the spot,
    // settings unsaved; ignored, it fails as a full disk does, in words. The
    // tools inherit this, so DRC and SoX report such a write as well.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    // Answered before any window or display is touched, so they work over
    // ssh and in package checks.
    bool fromLauncher = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            answerInParentConsole();
            QTextStream(stdout) << "Quillet " << QUILLET_VERSION << '\n';
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            answerInParentConsole();
            QTextStream(stdout) << usage;
            return 0;
        }
        if (std::strcmp(argv[i], "--from-launcher") == 0)
            fromLauncher = true;
    }

    QApplication app(argc, argv);
    if (fromLauncher)
        enterLauncherToolFolder();
    Quillet *window = nullptr;
    QTimer::singleShot(0, &app, [&window] {
        window = new Quillet;
        window->show();
#ifdef QUILLET_TEST_HOOK
        // quillet-test-hook --test-hook COMMANDS LOG
        const QStringList arguments = QCoreApplication::arguments();
        const qsizetype hook = arguments.indexOf(QStringLiteral("--test-hook"));
        if (hook > 0 && hook + 2 < arguments.size())
            TestHook::start(*window, arguments.at(hook + 1), arguments.at(hook + 2));
#endif
    });
    const int status = app.exec();
    // A filter run still in progress ends with the process: its tool is
    // stopped and its worker thread is not waited for.
    RunningTools::terminateAll();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
