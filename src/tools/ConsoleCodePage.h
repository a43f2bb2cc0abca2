#pragma once

#ifdef _WIN32

#include <optional>
#include <string>

// cmd.exe reads a batch file in its console's code page (an OEM one such as
// 850 on most machines), not in the ANSI code page that QString::toLocal8Bit
// uses, so "José" written the ANSI way reaches the tools as "Jos├⌐". Kept free
// of Qt so that the Windows check can run this very code under wine.
namespace ConsoleCodePage {

// The code page the interpreter we start will read: the console's when this
// process has one (it is inherited), else the OEM one a new console gets.
unsigned current();

// `text` in code page `codePage`, or none when a character has no exact
// counterpart there (a best-fit stand-in would name another file).
std::optional<std::string> encode(const std::wstring &text, unsigned codePage);

} // namespace ConsoleCodePage

#endif
