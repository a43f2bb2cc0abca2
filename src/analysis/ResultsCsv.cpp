#include "ResultsCsv.h"

namespace {
QString cell(const QVector<double> &values, qsizetype i)
{
    return i < values.size() ? QString::number(values[i], 'f', 4) : QString();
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
