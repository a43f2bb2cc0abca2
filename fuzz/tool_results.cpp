// What DRC and SoX leave behind decides whether a new filter replaces the
// older one, so the checks must refuse every file that is not whole and take
// every number only from where it stands. The input's first two bytes are the
// frame count the run expects (little-endian), the third chooses the rate; the
// rest is at once SoX's WAV file, DRC's channel file, a base file, DRC's
// command line and DRC's console output.
#include "ScratchFolder.h"
#include "engine/ToolResults.h"

#include <QFile>

#include <algorithm>
#include <cctype>
#include <string>

namespace {

const int rates[] = {44100, 48000, 88200, 96000};

quint32 littleEndian(const uint8_t *at, int bytes)
{
    quint32 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | at[i];
    return value;
}

// Where the samples of the "data" chunk end, walked chunk by chunk over the
// whole file; -1 without one.
qint64 dataEnd(const uint8_t *file, size_t size, qint64 *declared)
{
    qint64 at = 12;
    while (at + 8 <= qint64(size)) {
        const qint64 chunkSize = littleEndian(file + at + 4, 4);
        if (std::equal(file + at, file + at + 4, "data")) {
            *declared = chunkSize;
            return at + 8 + chunkSize;
        }
        at += 8 + chunkSize + (chunkSize & 1);
    }
    return -1;
}

void checkWav(const uint8_t *file, size_t size, qint64 frames, int rate)
{
    ScratchFolder::write(QStringLiteral("Stereo.wav"), file, size);
    const auto problem = ToolResults::wavProblem(QStringLiteral("Stereo.wav"), rate, frames);
    if (problem) {
        ScratchFolder::check(problem->startsWith(QStringLiteral("SoX wrote ")), "a refusal names SoX's file");
        return;
    }
    ScratchFolder::check(size >= size_t(44 + 8 * frames), "an accepted file holds a header and every frame");
    qint64 declared = -1;
    const qint64 end = dataEnd(file, size, &declared);
    ScratchFolder::check(end >= 0 && declared == 8 * frames && end <= qint64(size),
                         "an accepted file's data chunk holds exactly the frames asked for");
    ScratchFolder::check(
        ToolResults::wavProblem(QStringLiteral("Stereo.wav"), rate, frames + 1).has_value() &&
            (frames == 0 || ToolResults::wavProblem(QStringLiteral("Stereo.wav"), rate, frames - 1).has_value()),
        "a file is accepted for one frame count only");
    ScratchFolder::check(ToolResults::wavProblem(QStringLiteral("Stereo.wav"), rate + 1, frames).has_value(),
                         "a file is accepted at its own rate only");
    if (frames > 0) {
        ScratchFolder::write(QStringLiteral("Stereo.wav"), file, size_t(end - 1));
        ScratchFolder::check(ToolResults::wavProblem(QStringLiteral("Stereo.wav"), rate, frames).has_value(),
                             "a file missing its last byte of samples is refused");
    }
}

void checkRaw(const uint8_t *file, size_t size, qint64 samples)
{
    ScratchFolder::write(QStringLiteral("LeftSpeaker44100SOFT.pcm"), file, size);
    const auto problem =
        ToolResults::rawProblem(QStringLiteral("LeftSpeaker44100SOFT.pcm"), QStringLiteral("left"), samples);
    // A run never asks for no samples at all; an empty file stays refused then.
    if (samples > 0)
        ScratchFolder::check(problem.has_value() == (qint64(size) != 4 * samples),
                             "a channel is accepted exactly when it holds the samples asked for");
    if (problem)
        ScratchFolder::check(problem->startsWith(QStringLiteral("DRC wrote ")), "a refusal names DRC's file");
}

void checkWindow(const QByteArray &text, const QString &rate)
{
    const qint64 standard = rate.toInt() > 48000 ? 131072 : 65536;
    const QString arguments = QString::fromLocal8Bit(text);
    // Neither given nor in the (missing) base file: the shipped value.
    if (!arguments.contains(QStringLiteral("PSOutWindow")))
        ScratchFolder::check(ToolResults::expectedSamples(QStringLiteral("none.drc"), arguments, rate) == standard,
                             "without PSOutWindow anywhere, the shipped length");
    // The last setting on the command line wins over everything before it.
    ScratchFolder::check(ToolResults::expectedSamples(QStringLiteral("none.drc"),
                                                      arguments + QStringLiteral(" --PSOutWindow=12345"),
                                                      rate) == 12345,
                         "the command line's last PSOutWindow counts");
    // So does a base file's last line, whatever stands before it.
    const QByteArray base = text + "\nPSOutWindow = 777\n";
    ScratchFolder::write(QStringLiteral("base.drc"), reinterpret_cast<const uint8_t *>(base.constData()),
                         size_t(base.size()));
    ScratchFolder::check(ToolResults::expectedSamples(QStringLiteral("base.drc"), QString(), rate) == 777,
                         "a base file's last PSOutWindow counts");
    if (!arguments.contains(QStringLiteral("PSOutWindow")))
        ScratchFolder::check(ToolResults::expectedSamples(QStringLiteral("base.drc"), arguments, rate) == 777,
                             "a base file counts where the command line sets no length");
}

void checkWarning(const QByteArray &text)
{
    ScratchFolder::write(QStringLiteral("drcOutput.txt"), reinterpret_cast<const uint8_t *>(text.constData()),
                         size_t(text.size()));
    const auto warning = ToolResults::firstWarning(QStringLiteral("drcOutput.txt"));
    // The status label breaks its line at a line feed only.
    if (warning)
        ScratchFolder::check(!warning->isEmpty() && warning->size() <= 80 && !warning->contains(QLatin1Char('\n')),
                             "a warning is one short line for the status");
    // In plain ASCII (where case needs no Unicode), a warning comes exactly
    // from output that names one.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 128; })) {
        std::string lower;
        for (const char c : text)
            lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        ScratchFolder::check(warning.has_value() == (lower.find("warning") != std::string::npos),
                             "a warning exactly when the output names one");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ScratchFolder::enter();
    if (size < 3)
        return 0;
    const qint64 frames = littleEndian(data, 2);
    const int rate = rates[data[2] & 3];
    const uint8_t *file = data + 3;
    const size_t fileSize = size - 3;

    checkWav(file, fileSize, frames, rate);
    checkRaw(file, fileSize, frames);
    const QByteArray text(reinterpret_cast<const char *>(file), qsizetype(fileSize));
    checkWindow(text, QString::number(rate));
    checkWarning(text);
    return 0;
}
