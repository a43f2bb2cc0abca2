#pragma once

#include "QtPrinting.h"

#include "screens/CustomizedFilterPanel.h"
#include "settings/Options.h"
#include "settings/SamplingRate.h"

#include <QDir>
#include <QFile>
#include <QSlider>
#include <QTemporaryDir>
#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

// A tool folder with recorded impulse responses for chosen rates, and the
// custom tab built on it.
class CustomTabFixture {
public:
    CustomTabFixture() { options.setRoomCorrectionRoot(folder.path()); }

    QString folderPath() const { return folder.path(); }

    QString samplePath(const QString &name) const
    {
        return folder.path() + QStringLiteral("/drc-3.2.0/sample/") + name;
    }

    void record(const QString &name)
    {
        QDir().mkpath(folder.path() + QStringLiteral("/drc-3.2.0/sample"));
        QFile file(samplePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    void recordBoth(const std::vector<SamplingRate> &rates)
    {
        for (SamplingRate rate : rates) {
            record(QStringLiteral("LeftSpeakerImpulseResponse") + SamplingRates::text(rate) + QStringLiteral(".pcm"));
            record(QStringLiteral("RightSpeakerImpulseResponse") + SamplingRates::text(rate) + QStringLiteral(".pcm"));
        }
    }

    CustomizedFilterPanel &build()
    {
        panel = std::make_unique<CustomizedFilterPanel>(options);
        return *panel;
    }

    // Positions in the order a template load sets them: low-frequency
    // pre-echo, low, mid, mid pre-echo, high, boost.
    static std::array<int, 6> positions(CustomizedFilterPanel &p)
    {
        return {p.getSldLowFrequencyPreEchoControlStrength()->value(),
                p.getSldLowFrequencyStrength()->value(),
                p.getSldMidFrequencyStrength()->value(),
                p.getSldMidFrequencyPreEchoControlStrength()->value(),
                p.getSldHighFrequencyStrength()->value(),
                p.getSldMaxCorrectionBoost()->value()};
    }

    // The names whose values differ between the panel's set and `expected`.
    static QStringList differences(const ConfigurationEntries &actual, const ConfigurationEntries &expected)
    {
        QStringList names;
        for (EntryNames name : EntryNameTexts::all) {
            if (actual.getValue(name) != expected.getValue(name))
                names << EntryNameTexts::name(name);
        }
        return names;
    }

    QTemporaryDir folder;
    Options options;
    std::unique_ptr<CustomizedFilterPanel> panel;
};
