// Starts "cmd.exe /c TEXT" with TEXT exactly as written in a UTF-8 file and
// waits, as Quillet's Windows build does (QProcess with native arguments):
// handing TEXT to wine as an argument would quote it once more.
//   run-interpreter.exe TEXTFILE
// Ends with cmd.exe's own exit code, or with one cmd.exe does not give, so
// the check can tell its own failure from a script's: 124 when cmd.exe was
// stopped at the time limit, 125 when TEXTFILE cannot be read, 126 when
// cmd.exe could not be started.
#include "WholeFile.h"

#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2) {
        std::fputs("usage: run-interpreter.exe TEXTFILE\n", stderr);
        return 2;
    }
    std::string bytes;
    if (!readWholeFile(argv[1], bytes)) {
        std::fputs("run-interpreter: cannot read the text\n", stderr);
        return 125;
    }
    while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r'))
        bytes.pop_back();
    const int size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    std::wstring text(size > 0 ? size : 0, L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), text.data(), size);
    std::wstring commandLine = L"cmd.exe /c " + text;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "run-interpreter: cmd.exe could not be started (%lu)\n", GetLastError());
        return 126;
    }
    // A generous limit, as Quillet's own; a stuck script fails the check.
    const DWORD waited = WaitForSingleObject(process.hProcess, 120 * 1000);
    DWORD code = 1;
    if (waited == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &code);
    } else {
        TerminateProcess(process.hProcess, 1);
        std::fputs("run-interpreter: cmd.exe did not end within 120 s and was stopped\n", stderr);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return waited == WAIT_OBJECT_0 ? static_cast<int>(code) : 124;
}
