#include "ResultsCsv.h"

namespace {
QString cell(const QVector<double> &values, qsizetype i)
{
    return i < values.size() ? QString::number(values[i], 'f', 4) : QString();
}

// The curve of `position` among `curves`, or none when its recording was missing or bad.
const QVector<double> &atPosition(const QVector<ResultsComputation::PositionCurve> &curves, int position)
{
    static const QVector<double> none;
    for (const ResultsComputation::PositionCurve &curve : curves) {
        if (curve.position == position)
            return curve.decibels;
    }
    return none;
}

// After the main recordings' columns: each position's measured pair, then
// each filter's predicted pair at every position, so a file read by column
// number before positions existed reads the same.
QString positionHeader(const ResultsComputation::Results &results, const QStringList &filters)
{
    QString out;
    for (const int k : results.positionNumbers)
        out += QStringLiteral(",left_p%1_measured_db,right_p%1_measured_db").arg(k);
    for (const QString &name : filters) {
        for (const int k : results.positionNumbers)
            out += QStringLiteral(",left_p%1_%2_db,right_p%1_%2_db").arg(k).arg(name);
    }
    return out;
}

QString positionCells(const ResultsComputation::Results &results,
                      const std::vector<const ResultsComputation::Filter *> &columns, qsizetype i)
{
    QString out;
    for (const int k : results.positionNumbers) {
        for (std::size_t c = 0; c < 2; ++c)
            out += QLatin1Char(',') + cell(atPosition(results.positions[c], k), i);
    }
    const QVector<ResultsComputation::PositionCurve> none;
    for (const ResultsComputation::Filter *filter : columns) {
        for (const int k : results.positionNumbers) {
            for (std::size_t c = 0; c < 2; ++c)
                out += QLatin1Char(',') + cell(atPosition(filter ? filter->channels[c].positions : none, k), i);
        }
    }
    return out;
}
} // namespace

QString ResultsCsv::text(const ResultsComputation::Results &results, const QStringList &filters)
{
    const QVector<double> &frequencies = ResponseAnalysis::displayFrequencies();
    std::vector<const ResultsComputation::Filter *> columns;
    // A comment line first, as spreadsheet and plotting tools skip: the curves
    // mean little without the smoothing they were taken with.
    QString out = QStringLiteral("# smoothing: 1/%1 octave\n").arg(results.smoothing);
    out += QStringLiteral("frequency_hz,left_measured_db,right_measured_db,target_db");
    for (const QString &name : filters) {
        out += QStringLiteral(",left_%1_db,right_%1_db").arg(name);
        const auto found = std::find_if(results.filters.cbegin(), results.filters.cend(),
                                        [&](const ResultsComputation::Filter &filter) { return filter.name == name; });
        columns.push_back(found == results.filters.cend() ? nullptr : &*found);
    }
    out += positionHeader(results, filters);
    // Measured through each filter, after every earlier column, so a reader
    // of the earlier columns by place still finds them.
    for (const QString &name : filters)
        out += QStringLiteral(",left_%1_through_db,right_%1_through_db").arg(name);
    out += QLatin1Char('\n');
    const QVector<double> none;
    for (qsizetype i = 0; i < frequencies.size(); ++i) {
        out += QString::number(frequencies[i], 'f', 4);
        for (const auto &channel : results.channels)
            out += QLatin1Char(',') + cell(channel.ok ? channel.measured : none, i);
        out += QLatin1Char(',') + cell(results.target, i);
        for (const ResultsComputation::Filter *filter : columns) {
            for (std::size_t c = 0; c < 2; ++c) {
                const bool ok = filter && filter->channels[c].ok;
                out += QLatin1Char(',') + cell(ok ? filter->channels[c].corrected : none, i);
            }
        }
        out += positionCells(results, columns, i);
        for (const ResultsComputation::Filter *filter : columns) {
            for (std::size_t c = 0; c < 2; ++c) {
                const bool ok = filter && filter->channels[c].verifiedOk;
                out += QLatin1Char(',') + cell(ok ? filter->channels[c].verified : none, i);
            }
        }
        out += QLatin1Char('\n');
    }
    return out;
}
