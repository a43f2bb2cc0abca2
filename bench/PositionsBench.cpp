// How well a correction holds across the listening area: the synthetic room
// heard from nine microphone positions, filters made by the real DRC (soft
// and normal) from positions 1–5 combined by each method, and from position
// 1 alone, judged at the held-out positions 6–9. A position's figure is the
// Results tab's own: the corrected response's deviation from the flat
// target, 1/6 octave, 30 Hz–16 kHz, its mean level removed.
//
//   positions_bench [RATE] [--all-methods]
//
// Default 44100 with the method Quillet uses, the time-aligned average and
// position 1 alone; --all-methods adds every other method tried.
// Goal: for soft and normal, the combined design's mean held-out deviation
// below position 1's, and its worst no more than 0.1 dB above position 1's.
#include "PairedTiming.h"
#include "SelectedTypes.h"
#include "SyntheticRoom.h"
#include "analysis/Convolver.h"
#include "analysis/MeasurementCheck.h"
#include "analysis/PositionCombiner.h"
#include "analysis/ResponseAnalysis.h"
#include "analysis/SampleFiles.h"
#include "engine/DrcProcessor.h"
#include "settings/Options.h"
#include "target/Targets.h"
#include "tools/ToolFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

// The order here is also the order of the filters, of the judgements and of the table's columns,
// whose heading is fixed text in main.
constexpr FilterType judgedTypes[] = {FilterType::soft, FilterType::normal};
constexpr int designPositions = 5;

using Responses = std::vector<std::vector<float>>; // by position, from 1
struct Room {
    std::array<Responses, 2> speakers; // left, right
};

// One way to get from the room to a single pair of responses. An empty result from make ends the
// whole benchmark, and name is both the row's label and what the environment filter is matched
// against.
struct Design {
    QString name;
    std::function<std::optional<CombinedPair>(const Room &, int rate)> make;
};

// Per filter type: the mean and the worst of the held-out positions' figures.
struct Judgement {
    // Both figures are in decibels, and a lower one means a response closer to the target.
    double mean = 0.0;
    double worst = 0.0;
};

// Position p ends up at index p - 1 in both lists, and all responses have the same length, which
// the sample-by-sample averaging relies on.
Room roomAt(int rate)
{
    Room room;
    const auto length = std::size_t(MeasurementCheck::expectedLength(rate));
    for (int position = 1; position <= SyntheticRoom::positionCount; ++position) {
        room.speakers[0].push_back(
            SyntheticRoom::impulseResponse(SyntheticRoom::Channel::Left, rate, length, position));
        room.speakers[1].push_back(
            SyntheticRoom::impulseResponse(SyntheticRoom::Channel::Right, rate, length, position));
    }
    return room;
}

// Copies only the first five positions, which keeps the held-out ones from influencing a design.
// The list must hold at least that many.
Responses designSet(const Responses &all)
{
    return Responses(all.begin(), all.begin() + designPositions);
}

// The rejected first idea, kept to show why: the design positions shifted
// onto position 1's peak and averaged sample by sample.
std::vector<float> alignedAverage(const Responses &positions)
{
    const double seat = PositionCombiner::arrival(positions.front());
    std::vector<float> sum(positions.front().size(), 0.0F);
    for (const std::vector<float> &h : positions) {
        // A position that peaks at sample 500 while position 1 peaks at 480 gets a shift of -20,
        // so output sample 480 is read from input sample 500. Rounding keeps the shift to whole
        // samples.
        const long shift = std::lround(seat - PositionCombiner::arrival(h));
        for (long i = 0; i < long(h.size()); ++i) {
            const long from = i - shift;
            // Samples shifted in from beyond either end count as silence, because the divisor
            // stays the number of positions.
            if (from >= 0 && from < long(h.size()))
                sum[std::size_t(i)] += h[std::size_t(from)] / float(positions.size());
        }
    }
    return sum;
}

Design combinerDesign(const QString &name, const PositionCombiner::Method &method)
{
    // The method is captured by copy, since the returned design is called long after the argument
    // is gone.
    return {name, [method](const Room &room, int rate) {
                QString error;
                auto pair = PositionCombiner::combine(designSet(room.speakers[0]), designSet(room.speakers[1]), rate,
                                                      method, &error);
                if (!pair)
                    std::fprintf(stderr, "cannot combine: %s\n", qPrintable(error));
                return pair;
            }};
}

std::vector<Design> designs(bool allMethods)
{
    std::vector<Design> list;
    // This row is the baseline that the goal compares the combined designs with.
    list.push_back({QStringLiteral("position 1 alone"), [](const Room &room, int) {
                        return std::optional<CombinedPair>({room.speakers[0][0], room.speakers[1][0]});
                    }});
    list.push_back({QStringLiteral("time-aligned average"), [](const Room &room, int) {
                        return std::optional<CombinedPair>(
                            {alignedAverage(designSet(room.speakers[0])), alignedAverage(designSet(room.speakers[1]))});
                    }});
    // The settings in this label are plain text, while the design takes whatever Method's defaults
    // are, so the label has to be checked when those defaults change.
    list.push_back(combinerDesign(QStringLiteral("Quillet (moved, 1/12 oct)"), PositionCombiner::Method()));
    if (!allMethods)
        return list;
    // The smoothing argument is the lower part of the octave fraction, so 3.0 stands for 1/3
    // octave in the labels, and the rows without a fraction pass 0.0. The last argument separates
    // the "min. phase" rows (false) from the "moved" rows (true).
    const auto method = [](double weight, double smoothing, double coherentHz, bool seatPhase) {
        PositionCombiner::Method m;
        m.centralWeight = weight;
        m.smoothingFraction = smoothing;
        m.coherentBelowHz = coherentHz;
        m.keepSeatPhase = seatPhase;
        return m;
    };
    list.push_back(combinerDesign(QStringLiteral("min. phase power average"), method(1.0, 0.0, 0.0, false)));
    list.push_back(combinerDesign(QStringLiteral("  min. phase, 1/3 oct"), method(1.0, 3.0, 0.0, false)));
    list.push_back(combinerDesign(QStringLiteral("  min. phase, 1/6 oct"), method(1.0, 6.0, 0.0, false)));
    list.push_back(combinerDesign(QStringLiteral("  min. phase, 1/12 oct"), method(1.0, 12.0, 0.0, false)));
    list.push_back(combinerDesign(QStringLiteral("  min. phase, coherent<80 Hz"), method(1.0, 0.0, 80.0, false)));
    list.push_back(combinerDesign(QStringLiteral("  min. phase, coherent<150Hz"), method(1.0, 0.0, 150.0, false)));
    list.push_back(combinerDesign(QStringLiteral("  min. phase, pos. 1 x2"), method(2.0, 0.0, 0.0, false)));
    list.push_back(combinerDesign(QStringLiteral("  min. phase, pos. 1 x4"), method(4.0, 0.0, 0.0, false)));
    list.push_back(combinerDesign(QStringLiteral("pos. 1 moved to the average"), method(1.0, 0.0, 0.0, true)));
    list.push_back(combinerDesign(QStringLiteral("  moved, 1/3 oct"), method(1.0, 3.0, 0.0, true)));
    list.push_back(combinerDesign(QStringLiteral("  moved, 1/6 oct"), method(1.0, 6.0, 0.0, true)));
    list.push_back(combinerDesign(QStringLiteral("  moved, 1/12 oct"), method(1.0, 12.0, 0.0, true)));
    list.push_back(combinerDesign(QStringLiteral("  moved, 1/24 oct"), method(1.0, 24.0, 0.0, true)));
    list.push_back(combinerDesign(QStringLiteral("  moved, 1/12, coherent<150"), method(1.0, 12.0, 150.0, true)));
    list.push_back(combinerDesign(QStringLiteral("  moved, 1/6, coherent<150"), method(1.0, 6.0, 150.0, true)));
    list.push_back(combinerDesign(QStringLiteral("  moved, 1/12, pos. 1 x2"), method(2.0, 12.0, 0.0, true)));
    list.push_back(combinerDesign(QStringLiteral("  moved, 1/6, pos. 1 x2"), method(2.0, 6.0, 0.0, true)));
    return list;
}

bool writeRaw(const QString &path, const std::vector<float> &samples)
{
    QByteArray bytes(qsizetype(samples.size() * 4), Qt::Uninitialized);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &samples[i], 4);
        // Writes the lowest byte first whatever the machine's own byte order: 1.0 has the bits
        // 3F800000 and is stored as 00 00 80 3F.
        for (int b = 0; b < 4; ++b)
            bytes[qsizetype(i * 4 + std::size_t(b))] = char(bits >> (8 * b));
    }
    return PairedTiming::writeFile(path, bytes);
}

// The filters DRC makes of `pair`, by type; empty where a run failed.
std::vector<SampleFiles::Stereo> filtersOf(Options &options, const CombinedPair &pair, const QString &rate)
{
    const QString root = options.getRoomCorrectionRootPath().value_or(QString());
    // Each design overwrites the same two impulse files in the tool folder, so designs must be
    // processed one at a time, each read back before the next begins.
    for (ToolFolder::Speaker speaker : ToolFolder::speakers) {
        const QString path = ToolFolder::fileSystemPath(ToolFolder::impulseFile(root, speaker, rate));
        if (!writeRaw(path, speaker == ToolFolder::Speaker::left ? pair.left : pair.right))
            return {};
    }
    // Without this, a run that made nothing would leave the previous design's filters in place,
    // and they would be judged under the wrong name.
    for (FilterType type : judgedTypes)
        QFile::remove(
            ToolFolder::fileSystemPath(ToolFolder::stereoFilterFile(root, rate, FilterTypes::upperName(type))));
    SelectedTypes listener({std::begin(judgedTypes), std::end(judgedTypes)});
    {
        // The enclosing block destroys the processor before the filter files are read, so the
        // reading has to stay below it.
        DrcProcessor processor(options, listener, rate);
        processor.start();
    }
    std::vector<SampleFiles::Stereo> filters;
    // Fills the list in the order of judgedTypes. One unreadable filter empties the whole answer,
    // so a caller never gets a list in which the columns have slipped.
    for (FilterType type : judgedTypes) {
        const QString path =
            ToolFolder::fileSystemPath(ToolFolder::stereoFilterFile(root, rate, FilterTypes::upperName(type)));
        filters.push_back(SampleFiles::readStereoFilter(path, rate.toInt()));
        if (!filters.back().ok()) {
            std::fprintf(stderr, "%s: %s (%s)\n", qPrintable(FilterTypes::name(type)), qPrintable(filters.back().fault),
                         qPrintable(listener.lastStatus()));
            return {};
        }
    }
    return filters;
}

// The Results tab's figure of one position corrected by one filter channel.
double heldOutFigure(const std::vector<float> &position, const std::vector<double> &taps, int rate,
                     const QVector<double> &target)
{
    const std::vector<double> measured(position.begin(), position.end());
    Convolver convolver(measured);
    // A span owns no samples, so the convolver stays in scope until the response has been worked
    // out.
    const std::span<const double> corrected = convolver.with(taps);
    // The peak is looked up in the corrected response and not in the measured one, because the
    // filter can move it.
    const QVector<double> response =
        ResponseAnalysis::response(corrected, ResponseAnalysis::peakIndex(corrected), rate);
    return ResponseAnalysis::deviation(response, target).standardDeviation;
}

Judgement judge(const Room &room, const SampleFiles::Stereo &filter, int rate, const QVector<double> &target)
{
    Judgement judgement;
    int count = 0;
    // Starts right after the last design position. With nine positions this covers 6 to 9 for two
    // speakers, so the mean is taken over eight figures and the worst is the largest single one of
    // them, not a per-position average.
    for (int position = designPositions + 1; position <= SyntheticRoom::positionCount; ++position) {
        for (std::size_t c = 0; c < 2; ++c) {
            // Each speaker is judged with its own filter channel, and index c picks the left or
            // right side in both places.
            const double figure = heldOutFigure(room.speakers[c][std::size_t(position - 1)],
                                                c == 0 ? filter.left : filter.right, rate, target);
            judgement.mean += figure;
            judgement.worst = std::max(judgement.worst, figure);
            ++count;
        }
    }
    judgement.mean /= count;
    return judgement;
}

// The uncorrected held-out positions, for scale.
Judgement uncorrected(const Room &room, int rate, const QVector<double> &target)
{
    SampleFiles::Stereo none;
    // A single tap of 1.0 leaves a signal unchanged under convolution, so the uncorrected figures
    // go through exactly the same steps as the corrected ones.
    none.left = none.right = {1.0};
    return judge(room, none, rate, target);
}

// Prints two columns per judgement. The name is padded to 30 characters to line up with the
// heading, and a longer one is not cut but pushes its columns to the right.
void printRow(const QString &name, const std::vector<Judgement> &judgements)
{
    std::printf("%-30s", qPrintable(name));
    for (const Judgement &j : judgements)
        std::printf(" | %6.2f %6.2f", j.mean, j.worst);
    std::printf("\n");
    // Each design needs its own DRC runs, so flushing shows a finished row at once even when the
    // output goes to a file or a pipe.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString rate = QStringLiteral("44100");
    bool allMethods = false;
    // Everything except the flag is taken as the rate, in any position, and the last such argument
    // wins.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--all-methods") == 0)
            allMethods = true;
        else
            rate = QString::fromLocal8Bit(argv[i]);
    }
    QTemporaryDir scratch;
    const QString tools = PairedTiming::makeToolFolder(scratch.filePath(QStringLiteral("tools")));
    if (tools.isEmpty())
        return 1;
    QDir::setCurrent(scratch.path());
    Options options;
    options.setRoomCorrectionRoot(tools);
    Targets targets(options);
    // Must come before the points are copied below and before any filter is made, so that DRC aims
    // at the same flat target the results are measured against.
    options.setPoints(targets.getTarget(TargetNames::Flat));
    const QVector<double> target =
        ResponseAnalysis::targetDecibels(*options.copyPoints(), ResponseAnalysis::displayFrequencies());

    // The number serves the calculations, while the text form is kept for building file names.
    const int hertz = rate.toInt();
    const Room room = roomAt(hertz);
    std::printf("Held-out positions %d-%d at %s Hz, deviation from flat (dB, 1/6 octave, 30 Hz-16 kHz, level "
                "removed), designed from positions 1-%d\n\n",
                designPositions + 1, SyntheticRoom::positionCount, qPrintable(rate), designPositions);
    std::printf("%-30s |   soft mean worst | normal mean worst\n", "design");
    const Judgement none = uncorrected(room, hertz, target);
    // No filter is involved, so the same judgement fills both the soft and the normal columns.
    printRow(QStringLiteral("(no correction)"), {none, none});
    // Limits the run to designs whose name contains this text, with case respected. When it is
    // unset, all designs run. In the default list, "1/12" keeps only the Quillet row.
    const QString only = qEnvironmentVariable("POSITIONS_BENCH_ONLY");
    for (const Design &design : designs(allMethods)) {
        if (!only.isEmpty() && !design.name.contains(only))
            continue;
        const std::optional<CombinedPair> pair = design.make(room, hertz);
        if (!pair)
            return 1;
        // Every design goes through DRC again for both filter types, which is where the bulk of
        // the work per row lies.
        const std::vector<SampleFiles::Stereo> filters = filtersOf(options, *pair, rate);
        if (filters.empty())
            return 1;
        std::vector<Judgement> judgements;
        for (const SampleFiles::Stereo &filter : filters)
            judgements.push_back(judge(room, filter, hertz, target));
        printRow(design.name, judgements);
    }
    // The exit code tells only that every chosen design could be made and judged. Whether the goal
    // is met has to be read from the table.
    return 0;
}
