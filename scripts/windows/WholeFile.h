// What the check's small Windows tools read: a file's bytes, whole, by its
// wide name (wine hands the tools their arguments as UTF-16).
#pragma once

#include <cstdio>
#include <string>

inline bool readWholeFile(const wchar_t *name, std::string &bytes)
{
    FILE *in = _wfopen(name, L"rb");
    if (!in)
        return false;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        bytes.append(buffer, n);
    const bool whole = !std::ferror(in);
    std::fclose(in);
    return whole;
}
