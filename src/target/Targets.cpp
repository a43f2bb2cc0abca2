/*
 * Holds the preset curves as tables of frequency in Hz and level in dB, and writes the settings'
 * current curve as the points file for a sampling rate. The two jobs share no data: the writer
 * takes its curve from the settings, so a preset reaches the file only once it has become the
 * settings' curve. The text is built by position in the list, with the end frequencies swapped for
 * those of the rate.
 */
#include "Targets.h"

#include "tools/CheckedWrite.h"
#include "tools/Diagnostics.h"
#include "tools/NumberText.h"
#include "tools/ToolFolder.h"

#include <QFileInfo>

#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

std::shared_ptr<FrequencyAmplitudePoints> build(std::initializer_list<std::pair<double, double>> points)
{
    auto set = std::make_shared<FrequencyAmplitudePoints>();
    for (const auto &[f, a] : points)
        set->addFrequencyAmplitudePoint(f, a);
    set->trimToSize();
    return set;
}

} // namespace

// Only a reference to the settings is kept, so they must outlive this object.
Targets::Targets(const TargetSettings &settings) : settings(settings)
{
    createTargets();
}

// Calling this again replaces all the presets with fresh ones; whoever still holds an older
// pointer keeps the older curve.
void Targets::createTargets()
{
    flat = build({{0, -30}, {10, -10}, {20, 0}, {18000, 0}, {20000, 0}, {21000, -3}, {22050, -30}});
    bk = build({{0, -30}, {10, -10}, {20, 0}, {400, 0}, {12800, -5}, {20000, -6}, {21000, -10}, {22050, -30}});
    bk2 = build({{0, -30}, {10, -10}, {20, 0}, {200, 0}, {12800, -3}, {20000, -3.5}, {21000, -10}, {22050, -30}});
    bk3 = build({{0, -30}, {10, -10}, {20, 0}, {100, 0}, {12800, -3.5}, {20000, -4}, {21000, -10}, {22050, -30}});
    deepTilt =
        build({{0, -30}, {10, -10}, {20, 0}, {40, 0}, {200, -1}, {500, -1}, {20000, -2}, {21000, -10}, {22050, -30}});
    // The same shape as deepTilt with twice the drop at 200, 500 and 20000 Hz; the other points
    // are equal.
    deepTilt2 =
        build({{0, -30}, {10, -10}, {20, 0}, {40, 0}, {200, -2}, {500, -2}, {20000, -4}, {21000, -10}, {22050, -30}});
}

// Hands out the shared object itself, so an edit shows in later calls until createTargets() runs
// again.
std::shared_ptr<FrequencyAmplitudePoints> Targets::getTarget(TargetNames name) const
{
    switch (name) {
    case TargetNames::Flat:
        return flat;
    case TargetNames::BK:
        return bk;
    case TargetNames::BK2:
        return bk2;
    case TargetNames::BK3:
        return bk3;
    case TargetNames::DeepTilt:
        return deepTilt;
    case TargetNames::DeepTilt2:
        return deepTilt2;
    }
    return nullptr;
}

// Half the sampling rate for the listed rates. Any other rate gets the answer for 44100, so a new
// rate needs a case here and in getSemiFinalRate().
int Targets::getFinalRate(int samplingRate)
{
    switch (samplingRate) {
    case 48000:
        return 24000;
    case 88200:
        return 44100;
    case 96000:
        return 48000;
    default:
        return 22050;
    }
}

// No answer is below 21000, so points under that column stay in ascending order ahead of it.
int Targets::getSemiFinalRate(int samplingRate)
{
    switch (samplingRate) {
    case 48000:
        return 22000;
    case 88200:
        return 32050;
    case 96000:
        return 34000;
    default:
        return 21000;
    }
}

QString Targets::pointsFileText(const FrequencyAmplitudePoints &points, int samplingRate, const QString &eol)
{
    // The first and the last two points stand for 0 Hz and the rate's
    // semi-final and final frequencies; the points between keep their own.
    const auto &list = points.getPoints();
    // Signed, so that count - 2 goes negative for a single point instead of wrapping round.
    const auto count = static_cast<long long>(list.size());
    QString text;
    for (long long i = 0; i < count; ++i) {
        // At 48000 the flat preset gives 0, 10, 20, 18000, 20000, 22000 and 24000.
        long long f;
        if (i == 0)
            f = 0;
        else if (i == count - 2)
            f = getSemiFinalRate(samplingRate);
        else if (i == count - 1)
            f = getFinalRate(samplingRate);
        else
            f = static_cast<long long>(std::trunc(list[static_cast<size_t>(i)]->getFrequency()));
        text += NumberText::ofInteger(f) + QLatin1Char(' ') +
                NumberText::ofDouble(list[static_cast<size_t>(i)]->getAmplitude()) + eol;
    }
    return text;
}

std::optional<QString> Targets::writeTargetPointsFile(int samplingRate, QString *why) const
{
    // Copied once, so the text written and the text returned come from the same state of the
    // curve.
    const auto points = settings.copyPoints();
    const QString path =
        ToolFolder::fileSystemPath(settings.getRoomCorrectionRootPath().value_or(QString()) + ToolFolder::pointsFile);
    const QString name = QFileInfo(path).fileName();
    QString reason;
    if (!points) {
        // An empty file would pass for a curve to DRC; the older one stays.
        Diagnostics::report(QStringLiteral("There is no target curve to write into ") + path,
                            QStringLiteral("The points file on disk is the previous one."));
        reason = QStringLiteral("there is no target curve to write into ") + name;
    } else {
        const QString text = pointsFileText(*points, samplingRate, ToolFolder::textLineEnd);
        const auto error = CheckedWrite::replace(path, text.toLocal8Bit());
        if (!error)
            return text;
        // Both values go in with one arg() call, so a "%2" within the path is not taken for a
        // placeholder.
        Diagnostics::report(QStringLiteral("Could not write the target points file %1: %2").arg(path, *error),
                            QStringLiteral("The points file on disk is the previous one."));
        reason = QStringLiteral("could not write ") + name + QStringLiteral(": ") + *error;
    }
    // Set only on failure; after a success the caller's string is untouched.
    if (why)
        *why = reason;
    return std::nullopt;
}
