#pragma once

#include "settings/FilterType.h"
#include "tools/ToolFolder.h"

#include <QString>

// What tells one filter's pair of channel runs apart from another's. The
// standard and the custom run differ only in these names and arguments, so
// one routine (FilterRun::runPairs) runs both.
struct PairPlan {
    // How statuses name the filter: "soft 44100", "custom 44100".
    QString what;
    QString rate;
    // In script and output text names: "soft", "custom".
    QString scriptTag;
    // In result and filter names: "SOFT", "CUSTOM_3".
    QString filterName;
    // In the test convolution's name: "soft", "CUSTOM_3".
    QString testConvolutionTag;
    // DRC's base parameter file in the sample folder: "soft44100.drc".
    QString baseFile;
    // Options that follow the channel's own ones; may be empty.
    QString parameters;
    // The right channel is aligned on the impulse center of the left one, so
    // it starts only once the left one has ended.
    bool rightTakesLeftCenter = false;
    QString wavStatus;

    // The standard run's pair of one filter type at `rate`.
    static PairPlan standard(FilterType type, const QString &rate)
    {
        PairPlan pair;
        const QString name = FilterTypes::name(type);
        pair.what = name + QLatin1Char(' ') + rate;
        pair.rate = rate;
        pair.scriptTag = name;
        pair.filterName = FilterTypes::upperName(type);
        pair.testConvolutionTag = name;
        pair.baseFile = name + rate + QStringLiteral(".drc");
        pair.wavStatus = QStringLiteral("Generating ") + rate + QStringLiteral(" stereo WAV file");
        return pair;
    }
    // The custom filter numbered `number`: DRC's soft base file with
    // `parameters` after it, the right channel on the left one's center.
    static PairPlan custom(int number, const QString &rate, const QString &parameters)
    {
        PairPlan pair;
        pair.what = QStringLiteral("custom ") + rate;
        pair.rate = rate;
        pair.scriptTag = QStringLiteral("custom");
        pair.filterName = ToolFolder::customFilterName(number);
        pair.testConvolutionTag = pair.filterName;
        pair.baseFile = FilterTypes::name(FilterType::soft) + rate + QStringLiteral(".drc");
        pair.parameters = parameters;
        pair.rightTakesLeftCenter = true;
        pair.wavStatus = QStringLiteral("Generating custom ") + rate + QStringLiteral(" stereo WAV file");
        return pair;
    }
    // "Stereo44100CUSTOM_3.wav"
    static QString customWavName(const QString &rate, int number)
    {
        return ToolFolder::stereoFilterName(rate, ToolFolder::customFilterName(number));
    }

    // "drcWrapperRunDRCLeftsoft_44100.bat"
    QString scriptName(ToolFolder::Speaker speaker) const
    {
        return QStringLiteral("drcWrapperRunDRC") + ToolFolder::speakerName(speaker) + scriptTag + QLatin1Char('_') +
               rate + QStringLiteral(".bat");
    }
    // "drcOutputLeft44100soft.txt"
    QString outputName(ToolFolder::Speaker speaker) const
    {
        return QStringLiteral("drcOutput") + ToolFolder::speakerName(speaker) + rate + scriptTag +
               QStringLiteral(".txt");
    }
    // "LeftSpeaker44100SOFT.pcm"
    QString resultName(ToolFolder::Speaker speaker) const
    {
        return ToolFolder::channelResultName(speaker, rate, filterName);
    }
    // "rtcLeft44100soft.pcm": DRC's predicted corrected response, kept beside the filter.
    QString testConvolutionName(ToolFolder::Speaker speaker) const
    {
        return QStringLiteral("rtc") + ToolFolder::speakerName(speaker) + rate + testConvolutionTag +
               QStringLiteral(".pcm");
    }
    // "Stereo44100SOFT.wav"
    QString wavName() const { return ToolFolder::stereoFilterName(rate, filterName); }
    // "Stereo44100SOFT.wav.partial": SoX's output until it is checked.
    QString partialWavName() const { return wavName() + ToolFolder::partialSuffix; }
    // "Stereo44100CUSTOM_3.txt"
    QString recordName() const { return ToolFolder::filterRecordName(rate, filterName); }
    // "Generating left channel soft 44100 filter"
    QString channelStatus(ToolFolder::Speaker speaker) const
    {
        return QStringLiteral("Generating ") + ToolFolder::speakerName(speaker).toLower() +
               QStringLiteral(" channel ") + what + QStringLiteral(" filter");
    }
};
