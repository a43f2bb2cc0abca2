#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// Reads RIFF/WAVE files that come from anywhere: finished filters SoX wrote,
// and impulse responses exported by other programs. Every size in the file is
// checked against the bytes that are really there before it is used, so a
// cut-off file, a chunk claiming gigabytes or a header that does not add up is
// named in plain words instead of being read past its end.
class WavReader {
public:
    static constexpr quint16 formatInteger = 1;
    static constexpr quint16 formatFloat = 3;
    static constexpr quint16 formatExtensible = 0xFFFE;

    // The "fmt " chunk, with an extensible header's sub-format already in `format`.
    struct Format {
        quint16 format = 0;
        quint16 channels = 0;
        quint32 rate = 0;
        quint16 blockAlign = 0;
        quint16 bits = 0;
    };

    // Where the samples are. `dataBytes` is what the "data" chunk claims; the
    // file may hold fewer (`presentBytes`).
    struct Header {
        Format format;
        qsizetype dataOffset = 0;
        qint64 dataBytes = 0;
        qint64 presentBytes = 0;
        // Whether a "fmt " chunk was read, and whether a "data" chunk was met
        // (`dataOffset` is set then, before or after the format).
        bool formatSeen = false;
        bool dataSeen = false;
        QString fault;
        bool ok() const { return fault.isEmpty(); }
    };

    struct Samples {
        Format format;
        // One vector per channel, each of the same length.
        std::vector<std::vector<double>> channels;
        QString fault;
        bool ok() const { return fault.isEmpty(); }
    };

    // The chunks up to the start of the samples.
    static Header header(const QByteArray &bytes);

    // Mono or stereo, 16, 24 or 32-bit integer or 32 or 64-bit float samples
    // at full scale 1.0, at most `longestFrames` per channel, all finite.
    static Samples samples(const QByteArray &bytes, std::size_t longestFrames);

    // "1 sample", "96000 samples".
    static QString samplesText(std::size_t count);
};
