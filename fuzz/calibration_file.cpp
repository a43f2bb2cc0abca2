// A microphone's calibration file comes from its vendor in any of many text
// forms; whatever it holds, what Quillet hands DRC must be a curve DRC takes:
// finite numbers, frequencies rising from 0 Hz to exactly half the rate.
#include "ScratchFolder.h"
#include "engine/CalibrationFile.h"

#include <QStringList>
#include <cmath>

namespace {

void checkDrcText(const CalibrationFile &calibration, int rate)
{
    const QStringList lines = calibration.drcText(rate, QStringLiteral("\n")).split(QLatin1Char('\n'));
    ScratchFolder::check(lines.size() >= 3 && lines.last().isEmpty(), "two or more lines, each ended");
    double previous = -1.0;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QStringList fields = lines[i].split(QLatin1Char(' '));
        ScratchFolder::check(fields.size() == 2, "a line is a frequency and a level");
        bool frequencyOk = false;
        bool levelOk = false;
        const double frequency = fields[0].toDouble(&frequencyOk);
        const double level = fields[1].toDouble(&levelOk);
        ScratchFolder::check(frequencyOk && levelOk && std::isfinite(frequency) && std::isfinite(level),
                             "frequency and level are finite numbers as written");
        ScratchFolder::check(frequency > previous, "frequencies rise as written");
        previous = frequency;
        if (i == 0)
            ScratchFolder::check(frequency == 0.0, "the curve starts at 0 Hz");
    }
    ScratchFolder::check(previous == rate / 2.0, "the curve ends at half the rate");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ScratchFolder::enter();
    ScratchFolder::write(QStringLiteral("calibration.txt"), data, size);
    const CalibrationFile calibration = CalibrationFile::read(QStringLiteral("calibration.txt"));
    if (!calibration.isValid()) {
        ScratchFolder::check(!calibration.fault().isEmpty(), "a refused file says why");
        return 0;
    }
    for (const int rate : {44100, 48000, 88200, 96000})
        checkDrcText(calibration, rate);
    return 0;
}
