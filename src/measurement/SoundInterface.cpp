/*
 * Reduces the sample rates a device reports to those the program can use, and tells whether a
 * given rate is among them.
 */
#include "SoundInterface.h"

namespace {

const QStringList &usableRates()
{
    static const QStringList rates{QStringLiteral("44100"), QStringLiteral("48000"), QStringLiteral("88200"),
                                   QStringLiteral("96000")};
    return rates;
}

} // namespace

void SoundInterface::setSupportedSampleRates(const QStringList &rates)
{
    // The size test guards at(1), which must not be called on a shorter list.
    if (rates.size() >= 2 && rates.at(0).compare(QLatin1String("100"), Qt::CaseInsensitive) == 0 &&
        rates.at(1).compare(QLatin1String("200000"), Qt::CaseInsensitive) == 0) {
        supportedSampleRates = usableRates();
        return;
    }
    supportedSampleRates.clear();
    // Walking the fixed list instead of the reported one gives the order and drops repeats: "96000
    // 44100 96000" becomes 44100, 96000.
    for (const QString &rate : usableRates()) {
        if (rates.contains(rate))
            supportedSampleRates.append(rate);
    }
}

bool SoundInterface::handlesSampleRate(const QString &rate) const
{
    return supportedSampleRates.contains(rate, Qt::CaseInsensitive);
}
