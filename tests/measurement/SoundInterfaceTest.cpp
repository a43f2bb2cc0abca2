/*
 * Checks how a device filters the sample rates reported for it, which of them it then accepts, and
 * what it holds before anything is set. The rate tests pass blank-separated text through words and
 * compare the kept list, joined again, with the expected text.
 */
#include "measurement/SoundInterface.h"

#include "QtPrinting.h"
#include <gtest/gtest.h>

namespace {

QStringList words(const char *text)
{
    // Empty pieces are kept by this split: "44100 " gives "44100" and an empty string, and ""
    // gives a list of one empty string. The device therefore has to drop empty entries itself.
    return QString::fromLatin1(text).split(QLatin1Char(' '));
}

} // namespace

TEST(SoundInterface, KeepsOnlyTheFourRatesInTheirOwnOrder)
{
    struct Case {
        const char *reported;
        const char *stored;
    };
    // For "96000 32000 44100" the kept list is "44100 96000": the order comes from the four known
    // rates, not from the report. The pair 100 and 200000 counts as a range only as the first two
    // entries and in that order.
    const Case cases[] = {
        {"100 200000", "44100 48000 88200 96000"},       // the recorder's "any rate"
        {"100 200000 44100", "44100 48000 88200 96000"}, // only the first two entries count
        {"200000 100", ""},                              // the other way round is two plain rates
        {"96000 32000 44100", "44100 96000"},            // reordered, unknown rate dropped
        {"44100 44100", "44100"},                        // repeated
        {"88200", "88200"},
        {"100", ""}, // one entry alone means nothing
        {"22050 32000 192000", ""},
        {"", ""},
        {"44100 ", "44100"},                // empty pieces of a double blank
        {" 48000.0 048000 48000", "48000"}, // texts compare exactly
    };
    for (const Case &c : cases) {
        SoundInterface device;
        device.setSupportedSampleRates(words(c.reported));
        const QString stored = device.getSupportedSampleRates().join(QLatin1Char(' '));
        EXPECT_EQ(stored, QString::fromLatin1(c.stored)) << "reported: " << c.reported;
    }
}

TEST(SoundInterface, HandlesOnlyRatesItKeeps)
{
    SoundInterface device;
    EXPECT_FALSE(device.handlesSampleRate(QStringLiteral("44100"))) << "a device without a list takes no rate";
    device.setSupportedSampleRates(words("96000 32000 44100"));
    EXPECT_TRUE(device.handlesSampleRate(QStringLiteral("44100")));
    EXPECT_TRUE(device.handlesSampleRate(QStringLiteral("96000")));
    EXPECT_FALSE(device.handlesSampleRate(QStringLiteral("32000")));
    EXPECT_FALSE(device.handlesSampleRate(QStringLiteral("48000")));
    // A null string stands for no chosen rate and must not match, even though the list is filled.
    EXPECT_FALSE(device.handlesSampleRate(QString()));
}

TEST(SoundInterface, StartsUnprobedWithoutChannels)
{
    const SoundInterface device;
    EXPECT_EQ(device.getDeviceNumber(), -1);
    EXPECT_FALSE(device.isProbeStatusSuccessful());
    EXPECT_EQ(device.getOutputChannels(), -1);
    EXPECT_EQ(device.getInputChannels(), -1);
    EXPECT_TRUE(device.getSupportedSampleRates().isEmpty());
}
