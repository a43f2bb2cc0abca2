// Times the Results tab at 96000 on a tool folder of both recordings and five
// filters of the length DRC makes there. First the tab's first full draw, from
// being shown to a painted picture of every curve (goal: under 1 s of wall
// time). Then the computation of all curves against the FFTW transforms it
// needs, run alone on the same plans, and the ratio (goal: at most 1.5); then
// the same with nine microphone positions per speaker beside the recordings.
#include "SampleFileWriting.h"
#include "analysis/FftPlans.h"
#include "analysis/ResponseAnalysis.h"
#include "analysis/ResultsComputation.h"
#include "screens/FrequencyResponsePlot.h"
#include "screens/ResultsPanel.h"
#include "settings/Options.h"
#include "target/Targets.h"
#include "tools/ToolFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <thread>

namespace {

constexpr int rate = 96000;
const QString rateText = QStringLiteral("96000");
// The synthetic room's recordings at 96000, and DRC's filters there.
constexpr std::size_t recordingLength = 262144;
constexpr std::size_t filterLength = 131072;
const QStringList filterNames{"ERB", "MINIMAL", "SOFT", "NORMAL", "STRONG"};
constexpr int repeats = 15;

// A direct sound behind some silence, then a decaying diffuse tail.
std::vector<double> decaying(std::size_t length, std::size_t peak, double decaySeconds, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 0.05);
    std::vector<double> h(length, 0.0);
    h[peak] = 1.0;
    for (std::size_t i = peak + 1; i < length; ++i)
        h[i] = noise(random) * std::exp(-static_cast<double>(i - peak) / (decaySeconds * rate));
    return h;
}

void makeToolFolder(const QString &root)
{
    using namespace SampleFileWriting;
    write(ToolFolder::fileSystemPath(ToolFolder::impulseFile(root, ToolFolder::Speaker::left, rateText)),
          rawFloats(decaying(recordingLength, 4800, 0.15, 1)));
    write(ToolFolder::fileSystemPath(ToolFolder::impulseFile(root, ToolFolder::Speaker::right, rateText)),
          rawFloats(decaying(recordingLength, 5100, 0.17, 2)));
    unsigned seed = 10;
    for (const QString &name : filterNames) {
        const auto left = decaying(filterLength, 65536, 0.01, seed++);
        const auto right = decaying(filterLength, 65536, 0.01, seed++);
        write(ToolFolder::fileSystemPath(ToolFolder::stereoFilterFile(root, rateText, name)), wav(left, right, rate));
    }
}

constexpr int positions = 9;

void addPositions(const QString &root)
{
    using namespace SampleFileWriting;
    unsigned seed = 100;
    for (int k = 1; k <= positions; ++k) {
        for (const ToolFolder::Speaker speaker : ToolFolder::speakers)
            write(ToolFolder::fileSystemPath(ToolFolder::positionFile(root, speaker, rateText, k)),
                  rawFloats(decaying(recordingLength, 4800 + 20 * k, 0.15, seed++)));
    }
}

struct Transform {
    std::size_t length;
    bool inverse;
};

// Every transform the computation makes, in its order: per channel the
// measured response and the recording's spectrum for the convolutions, then
// per filter its own response, its spectrum, the inverse of the product and
// the corrected response.
std::vector<Transform> transforms(int positionCount)
{
    const std::size_t peakWindow = ResponseAnalysis::peakWindow(recordingLength, 4800, rate).length;
    const std::size_t correctedWindow =
        ResponseAnalysis::peakWindow(recordingLength + filterLength - 1, 4800 + 65536, rate).length;
    const std::size_t convolution = FftPlans::powerOfTwoAtLeast(recordingLength + filterLength - 1);
    std::vector<Transform> list;
    for (int channel = 0; channel < 2; ++channel) {
        list.push_back({ResponseAnalysis::transformLength(peakWindow), false});
        list.push_back({convolution, false});
        for (qsizetype filter = 0; filter < filterNames.size(); ++filter) {
            list.push_back({ResponseAnalysis::transformLength(filterLength), false});
            list.push_back({convolution, false});
            list.push_back({convolution, true});
            list.push_back({ResponseAnalysis::transformLength(correctedWindow), false});
        }
    }
    // Each position: its measured response and spectrum, then per filter
    // the inverse and the corrected response; the filters' spectra are the
    // ones the main recordings needed.
    for (int k = 0; k < 2 * positionCount; ++k) {
        list.push_back({ResponseAnalysis::transformLength(peakWindow), false});
        list.push_back({convolution, false});
        for (qsizetype filter = 0; filter < filterNames.size(); ++filter) {
            list.push_back({convolution, true});
            list.push_back({ResponseAnalysis::transformLength(correctedWindow), false});
        }
    }
    return list;
}

// Seconds of one run of `work`.
template <typename Work> double secondsOf(Work &&work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return static_cast<double>(clock.nsecsElapsed()) * 1e-9;
}

// Runs the transforms of `list` alone, on the plans the computation uses.
class BareTransforms {
public:
    explicit BareTransforms(std::vector<Transform> list) : list(std::move(list))
    {
        std::size_t largest = 0;
        for (const Transform &t : this->list)
            largest = std::max(largest, t.length);
        // Zeros in, zeros out: the array stays clean however often it is reused.
        buffer = FftPlans::spectrum(largest);
    }
    void operator()()
    {
        for (const Transform &t : list) {
            if (t.inverse)
                FftPlans::inverse(t.length, buffer.get());
            else
                FftPlans::forward(t.length, buffer.get());
        }
    }
    std::size_t size() const { return list.size(); }

private:
    std::vector<Transform> list;
    FftPlans::ComplexArray buffer;
};

// Times the computation against its bare transforms; false when it reported faults.
bool timeComputation(const ResultsComputation::Request &request, int positionCount)
{
    bool clean = true;
    // On a thread of its own each time, as the tab runs it: nothing a thread
    // keeps for its next computation helps here.
    auto computation = [&] {
        std::thread worker([&] {
            const ResultsComputation::Results results = ResultsComputation::compute(request);
            clean = clean && results.faults.isEmpty() && results.filters.size() == filterNames.size() &&
                    results.positions[0].size() == positionCount && results.positions[1].size() == positionCount;
        });
        worker.join();
    };
    BareTransforms bare(transforms(positionCount));
    // Once each first: plans made, files in the cache. Then taken in turns, so
    // a load from elsewhere on the machine falls on both alike; the fastest
    // run of each is the one least disturbed.
    computation();
    bare();
    double computed = std::numeric_limits<double>::infinity();
    double alone = std::numeric_limits<double>::infinity();
    const int runs = repeats;
    for (int i = 0; i < runs; ++i) {
        computed = std::min(computed, secondsOf(computation));
        alone = std::min(alone, secondsOf(bare));
    }
    if (!clean) {
        std::fprintf(stderr, "the computation reported faults on the bench's own files\n");
        return false;
    }
    std::printf("computation at %d Hz, 2 channels, %lld filters, %d positions: %.1f ms (fastest of %d)\n", rate,
                static_cast<long long>(filterNames.size()), positionCount, computed * 1e3, runs);
    std::printf("the same %zu FFTW transforms alone: %.1f ms\n", bare.size(), alone * 1e3);
    std::printf("ratio: %.2f (goal: at most 1.5)\n", computed / alone);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Offscreen unless told otherwise: QT_QPA_PLATFORM=xcb with a DISPLAY times a real X server.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString root = QDir::toNativeSeparators(dir.path());
    makeToolFolder(root);
    Options options;
    options.setRoomCorrectionRoot(root);
    options.setPoints(Targets(options).getTarget(TargetNames::Flat));

    // First, while the process is fresh as at the program's start: no FFTW
    // plan made yet, nothing in the caches but the files.
    QElapsedTimer clock;
    clock.start();
    ResultsPanel panel(options);
    panel.resize(1100, 800);
    panel.show();
    const double shown = static_cast<double>(clock.nsecsElapsed()) * 1e-9;
    // Bounded: a computation that ends in faults sets no curve at all.
    constexpr qint64 limitNs = 120'000'000'000;
    while ((panel.isComputing() || panel.getPltFrequency()->curveNames().isEmpty()) && clock.nsecsElapsed() < limitNs)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (panel.isComputing() || panel.getPltFrequency()->curveNames().isEmpty()) {
        std::fprintf(stderr, "the tab drew no curves within %lld s: %s\n", limitNs / 1'000'000'000,
                     qPrintable(panel.getLblFaults()->text()));
        return 2;
    }
    const double curvesSet = static_cast<double>(clock.nsecsElapsed()) * 1e-9;
    const QPixmap picture = panel.grab();
    const double draw = static_cast<double>(clock.nsecsElapsed()) * 1e-9;
    std::printf("first full draw of the tab at %d Hz (%lld curves): %.0f ms wall (goal: under 1000 ms)\n", rate,
                static_cast<long long>(panel.getPltFrequency()->curveNames().size()), draw * 1e3);
    std::printf("  of which: tab built and shown %.0f ms, computed and curves set %.0f ms, painted %.0f ms\n",
                shown * 1e3, (curvesSet - shown) * 1e3, (draw - curvesSet) * 1e3);
    if (picture.isNull())
        return 1;
    // Every filter's own response as well: ten dotted curves more.
    const double withFilters = secondsOf([&] {
        panel.getChkFilterResponses()->setChecked(true);
        panel.grab();
    });
    std::printf("  ticking \"Filter responses\" and drawing again: %.0f ms\n", withFilters * 1e3);

    const ResultsComputation::Request request{root, rateText, filterNames, *options.copyPoints()};
    if (!timeComputation(request, 0))
        return 1;
    addPositions(root);
    if (!timeComputation(request, positions))
        return 1;

    // The tab again with the positions: every filter's prediction at each of
    // them is a line more, a hundred and more in all.
    clock.restart();
    ResultsPanel withPositions(options);
    withPositions.resize(1100, 800);
    withPositions.show();
    while (withPositions.isComputing() && clock.nsecsElapsed() < limitNs)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const double positionsSet = static_cast<double>(clock.nsecsElapsed()) * 1e-9;
    withPositions.grab();
    const double positionsDrawn = static_cast<double>(clock.nsecsElapsed()) * 1e-9;
    std::printf("full draw of the tab with %d positions (%lld curves): %.0f ms wall, of which painted %.0f ms\n",
                positions, static_cast<long long>(withPositions.getPltFrequency()->curveNames().size()),
                positionsDrawn * 1e3, (positionsDrawn - positionsSet) * 1e3);
    const double toggled = secondsOf([&] {
        withPositions.getChkPositions()->setChecked(false);
        withPositions.grab();
    });
    std::printf("  unticking \"Positions\" and drawing again: %.0f ms\n", toggled * 1e3);
    return 0;
}
