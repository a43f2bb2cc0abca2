/*
 * Picks the code page a console reads and converts text to it exactly or not at all.
 */
#include "ConsoleCodePage.h"

#ifdef _WIN32

#include <windows.h>

unsigned ConsoleCodePage::current()
{
    // GetConsoleOutputCP gives 0 when the process has no console.
    const UINT console = GetConsoleOutputCP();
    return console != 0 ? console : GetOEMCP();
}

std::optional<std::string> ConsoleCodePage::encode(const std::wstring &text, unsigned codePage)
{
    if (text.empty())
        return std::string();
    // UTF-8 and UTF-7 take neither flag nor the question, and lose nothing.
    const bool unicode = codePage == CP_UTF8 || codePage == CP_UTF7;
    const DWORD flags = unicode ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL *askUsedDefault = unicode ? nullptr : &usedDefault;
    const int length = static_cast<int>(text.size());
    // The first call only measures, the second fills the buffer. The length is passed explicitly,
    // so no terminating null is counted. A replaced character already shows here, before anything
    // is allocated.
    const int size = WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0, nullptr, askUsedDefault);
    if (size <= 0 || usedDefault)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (WideCharToMultiByte(codePage, flags, text.data(), length, bytes.data(), size, nullptr, askUsedDefault) !=
            size ||
        usedDefault)
        return std::nullopt;
    return bytes;
}

#endif
