// Re-encodes a script that Quillet wrote in UTF-8 on Linux the way its
// Windows build writes it, by the same code (src/tools/ConsoleCodePage), so
// the Windows check runs that code under wine too:
//   encode-script.exe IN OUT
// Fails, saying why, when a character has no place in the code page.
#include "tools/ConsoleCodePage.h"

#include "WholeFile.h"

#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t **argv)
{
    if (argc != 3) {
        std::fputs("usage: encode-script.exe IN OUT\n", stderr);
        return 2;
    }
    std::string bytes;
    if (!readWholeFile(argv[1], bytes)) {
        std::fputs("encode-script: cannot read the script\n", stderr);
        return 1;
    }
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()), nullptr, 0);
    std::wstring text(size > 0 ? size : 0, L'\0');
    if (!bytes.empty() && (size <= 0 || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                                            int(bytes.size()), text.data(), size) != size)) {
        std::fputs("encode-script: the script is not UTF-8\n", stderr);
        return 1;
    }
    const unsigned codePage = ConsoleCodePage::current();
    const auto encoded = ConsoleCodePage::encode(text, codePage);
    if (!encoded) {
        std::fprintf(stderr, "encode-script: a character has no place in code page %u\n", codePage);
        return 1;
    }
    FILE *out = _wfopen(argv[2], L"wb");
    if (!out || std::fwrite(encoded->data(), 1, encoded->size(), out) != encoded->size() || std::fclose(out) != 0) {
        std::fputs("encode-script: cannot write the script\n", stderr);
        return 1;
    }
    std::printf("%u\n", codePage);
    return 0;
}
