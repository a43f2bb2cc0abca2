#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// The readers under test take their input from files in the working
// directory, so each fuzzer moves into an empty folder of its own first and
// writes every input there; nothing outside that folder is ever touched.
namespace ScratchFolder {

inline void enter()
{
    static bool entered = false;
    if (entered)
        return;
    // Memory-backed where there is one: every input is a file write and read.
    char pattern[] = "/dev/shm/quillet-fuzz-XXXXXX";
    if (access("/dev/shm", W_OK) != 0)
        std::memcpy(pattern, "/tmp/quillet-fuzz-XXXXXX", sizeof "/tmp/quillet-fuzz-XXXXXX");
    const char *dir = mkdtemp(pattern);
    if (!dir || chdir(dir) != 0) {
        std::perror("quillet fuzz: no scratch folder");
        std::abort();
    }
    entered = true;
    static QString folder = QString::fromLocal8Bit(dir);
    std::atexit([] { QDir(folder).removeRecursively(); });
}

inline void write(const QString &name, const uint8_t *data, size_t size)
{
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size)) {
        std::fprintf(stderr, "quillet fuzz: could not write %s\n", qPrintable(name));
        std::abort();
    }
}

// A broken property is a finding: libFuzzer keeps the input that broke it.
inline void check(bool holds, const char *property)
{
    if (!holds) {
        std::fprintf(stderr, "property broken: %s\n", property);
        std::abort();
    }
}

} // namespace ScratchFolder
