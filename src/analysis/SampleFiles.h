#pragma once

#include <QString>

#include <vector>

// Readers for the two kinds of sample file the Results tab takes in: a
// recording (headerless mono 32-bit float, as the recorder and DRC use) and a
// finished filter (a 2-channel 32-bit float WAV). Every fault comes back as
// plain words about the file's contents, for a line that names the file.
class SampleFiles {
public:
    struct Mono {
        std::vector<double> samples;
        QString fault;
        bool ok() const { return fault.isEmpty(); }
    };
    struct Stereo {
        std::vector<double> left;
        std::vector<double> right;
        QString fault;
        bool ok() const { return fault.isEmpty(); }
    };

    // A recording at `rate`; it must hold at least 0.1 s, only finite values
    // and a peak that stands clear of the rest.
    static Mono readImpulse(const QString &path, int rate);
    // Headerless little-endian 32-bit floats, as they are; empty or cut-off
    // files are refused.
    static Mono rawSamples(const QByteArray &bytes);
    // Why `samples` cannot be an impulse response at `rate`, whatever file
    // they came from: too short, not finite, or no peak standing clear;
    // empty when they can.
    static QString impulseFault(const std::vector<double> &samples, int rate);
    // A stereo filter at `rate`, whole and finite.
    static Stereo readStereoFilter(const QString &path, int rate);

    // "1 sample", "96000 samples", for the lines that name a count of samples.
    static QString samplesText(std::size_t count);

    // A recording needs this many samples at least.
    static std::size_t shortestImpulse(int rate);
    // The loudest sample must stand this many times above the RMS of the whole
    // recording; noise, hum and silence fall well short of it, while any
    // measured impulse response clears it many times over.
    static constexpr double clearPeakRatio = 8.0;
};
