#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// Small sample files for the readers and the computation, written the way the
// recorder, DRC and SoX lay them out.
namespace SampleFileWriting {
QByteArray rawFloats(const std::vector<double> &samples);
// A RIFF/WAVE file with a plain (format 3) or extensible header.
QByteArray wav(const std::vector<double> &left, const std::vector<double> &right, int rate, int channels = 2,
               int bits = 32, int format = 3, bool extensible = false);
// `channels` (one vector each, of one length) really encoded as `bits`-bit
// integer (format 1) or float (format 3) samples.
QByteArray encodedWav(const std::vector<std::vector<double>> &channels, int rate, int format, int bits,
                      bool extensible = false);
// Makes the folder as needed; throws std::runtime_error when the file cannot be written whole.
void write(const QString &path, const QByteArray &bytes);
// The whole file; empty when it cannot be read.
QByteArray read(const QString &path);
} // namespace SampleFileWriting
