#pragma once

#include "SampleFileWriting.h"
#include "analysis/ResultsComputation.h"
#include "tools/ToolFolder.h"

#include <QDir>
#include <QTemporaryDir>

#include <vector>

// A tool folder at 44100 with recordings and filters written on demand, and
// the small rooms the computation's tests measure.
namespace ResultsFixture {

inline const QString rate = QStringLiteral("44100");

struct ToolFolderFixture {
    QTemporaryDir dir;
    QString root() const { return QDir::toNativeSeparators(dir.path()); }

    void recording(ToolFolder::Speaker speaker, const std::vector<double> &h)
    {
        SampleFileWriting::write(ToolFolder::fileSystemPath(ToolFolder::impulseFile(root(), speaker, rate)),
                                 SampleFileWriting::rawFloats(h));
    }
    // A recording at microphone position `k`.
    void position(ToolFolder::Speaker speaker, int k, const QByteArray &bytes)
    {
        SampleFileWriting::write(ToolFolder::fileSystemPath(ToolFolder::positionFile(root(), speaker, rate, k)), bytes);
    }
    // A recording made through the filter `name`.
    void verified(ToolFolder::Speaker speaker, const QString &name, const QByteArray &bytes)
    {
        SampleFileWriting::write(ToolFolder::fileSystemPath(ToolFolder::recordingFile(root(), speaker, rate, name)),
                                 bytes);
    }
    void filter(const QString &name, const QByteArray &bytes)
    {
        SampleFileWriting::write(ToolFolder::fileSystemPath(ToolFolder::stereoFilterFile(root(), rate, name)), bytes);
    }
    // Against a flat target.
    ResultsComputation::Request request(const QStringList &filters) const
    {
        FrequencyAmplitudePoints flat;
        flat.addFrequencyAmplitudePoint(20, 0);
        flat.addFrequencyAmplitudePoint(20000, 0);
        return {root(), rate, filters, flat};
    }
    ResultsComputation::Results compute(const QStringList &filters) const
    {
        return ResultsComputation::compute(request(filters));
    }
};

// The direct sound plus one echo: its comb is the deviation a filter has to remove.
inline std::vector<double> echoRoom(double echo, std::size_t delay, double level = 0.5)
{
    std::vector<double> h(8820, 0.0);
    h[441] = level;
    h[441 + delay] = level * echo;
    return h;
}

} // namespace ResultsFixture
