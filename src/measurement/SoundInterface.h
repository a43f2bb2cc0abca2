#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// One audio device as the sweep recorder reports it in its list mode.
class SoundInterface {
public:
    QString getName() const { return name; }
    void setName(const QString &value) { name = value; }

    int getDeviceNumber() const { return deviceNumber; }
    void setDeviceNumber(int value) { deviceNumber = value; }

    bool isProbeStatusSuccessful() const { return probeStatusSuccessful; }
    void setProbeStatusSuccessful(bool value) { probeStatusSuccessful = value; }

    int getOutputChannels() const { return outputChannels; }
    void setOutputChannels(int value) { outputChannels = value; }

    int getInputChannels() const { return inputChannels; }
    void setInputChannels(int value) { inputChannels = value; }

    QStringList getSupportedSampleRates() const { return supportedSampleRates; }
    // Keeps only the rates Quillet can record at, in their fixed ascending
    // order, whatever order or repetition the recorder printed them in. The
    // recorder reports a device that takes any rate as "100 200000", its
    // probe range, which stands for all four.
    void setSupportedSampleRates(const QStringList &rates);

    bool handlesSampleRate(const QString &rate) const;

private:
    QString name;
    int deviceNumber = -1;
    bool probeStatusSuccessful = false;
    int outputChannels = -1;
    int inputChannels = -1;
    QStringList supportedSampleRates;
};

// The same device may sit in several lists, and the Record Sweep tab keeps
// them after the parser that made them is gone.
using SoundInterfaces = QList<std::shared_ptr<SoundInterface>>;
