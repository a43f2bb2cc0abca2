#pragma once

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
    // "Generating left channel soft 44100 filter"
    QString channelStatus(ToolFolder::Speaker speaker) const
    {
        return QStringLiteral("Generating ") + ToolFolder::speakerName(speaker).toLower() +
               QStringLiteral(" channel ") + what + QStringLiteral(" filter");
    }
};
