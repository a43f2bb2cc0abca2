#include "ToolFolder.h"

#include <QFileInfo>

QString ToolFolder::speakerName(Speaker speaker)
{
    return speaker == Speaker::left ? QStringLiteral("Left") : QStringLiteral("Right");
}

QString ToolFolder::impulseFileName(Speaker speaker, const QString &rate)
{
    return speakerName(speaker) + QStringLiteral("SpeakerImpulseResponse") + rate + QStringLiteral(".pcm");
}

QString ToolFolder::channelResultName(Speaker speaker, const QString &rate, const QString &filterName)
{
    return speakerName(speaker) + QStringLiteral("Speaker") + rate + filterName + QStringLiteral(".pcm");
}

QString ToolFolder::stereoFilterName(const QString &rate, const QString &filterName)
{
    return QStringLiteral("Stereo") + rate + filterName + QStringLiteral(".wav");
}

QString ToolFolder::impulseFile(const QString &root, Speaker speaker, const QString &rate)
{
    return root + drcSampleFolder + QLatin1Char('\\') + impulseFileName(speaker, rate);
}

QString ToolFolder::stereoFilterFile(const QString &root, const QString &rate, const QString &filterName)
{
    return root + convolverFiltersSlash + stereoFilterName(rate, filterName);
}

bool ToolFolder::hasBothImpulseFiles(const QString &root, const QString &rate)
{
    for (Speaker speaker : speakers) {
        if (!QFileInfo(fileSystemPath(impulseFile(root, speaker, rate))).isFile())
            return false;
    }
    return true;
}

QString ToolFolder::fileSystemPath(const QString &toolPathText)
{
#ifdef Q_OS_WIN
    return toolPathText;
#else
    QString path = toolPathText;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
#endif
}
