// The recorder's whole way from a capture to the impulse file and its report,
// through `rec_imp --from-capture`, with speakers, rooms, clocks and hosts of
// our own making. A live run takes the same way after its recording.

#include "CorrectionFilter.h"
#include "QuilletReading.h"
#include "SampleFileWriting.h"
#include "SimulatedCapture.h"
#include "analysis/ResponseAnalysis.h"
#include "dsp/ExponentialSweep.h"
#include "dsp/MeasurementLayout.h"
#include "dsp/TimingReference.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<float> floatsOf(const std::string &bytes)
{
    std::vector<float> v(bytes.size() / 4);
    std::memcpy(v.data(), bytes.data(), v.size() * 4);
    return v;
}

void writeFloats(const fs::path &p, const std::vector<float> &v)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(v.data()), static_cast<std::streamsize>(v.size() * 4));
}

// The largest magnitude's sample.
std::size_t peakSample(const std::vector<float> &ir)
{
    const auto magnitude = [](float a, float b) { return std::fabs(a) < std::fabs(b); };
    return static_cast<std::size_t>(std::max_element(ir.begin(), ir.end(), magnitude) - ir.begin());
}

// One offline run and what it left behind.
struct RunOutcome {
    int exitCode = -1;
    std::string out;
    std::string err;
    std::optional<std::vector<float>> file;

    std::vector<std::string> resultLines() const { return QuilletReading::resultLines(out); }
    std::optional<double> drift() const
    {
        const auto at = out.find("Clock drift: ");
        if (at == std::string::npos || out.compare(at + 13, 3, "not") == 0)
            return std::nullopt;
        return std::stod(out.substr(at + 13));
    }
    bool corrected() const { return out.find("Clock drift corrected") != std::string::npos; }
};

class Scratch {
public:
    Scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "recorder_offline_XXXXXX").string();
        if (mkdtemp(pattern.data()))
            dir_ = pattern;
    }
    ~Scratch()
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    RunOutcome rec_imp(const std::string &args) const
    {
        const std::string command =
            "cd '" + dir_.string() + "' && '" REC_IMP_PATH "' " + args + " >stdout.txt 2>stderr.txt";
        RunOutcome r;
        const int status = std::system(command.c_str());
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = slurp(dir_ / "stdout.txt");
        r.err = slurp(dir_ / "stderr.txt");
        return r;
    }

    // The capture through --from-capture, measured channel OUTCH, with the
    // reference on channel 0 where the capture has one.
    RunOutcome measure(const SimulatedCapture &c, int outputChannel = 0) const
    {
        writeFloats(dir_ / "capture.f32", c.capture());
        char args[256];
        std::snprintf(args, sizeof args, "--from-capture capture.f32 ir.pcm %d %g %g %g %d%s", c.rate, c.startHz,
                      c.endHz, c.seconds, outputChannel, c.withReference ? " --timing-reference=0" : "");
        RunOutcome r = rec_imp(args);
        if (fs::exists(dir_ / "ir.pcm")) {
            r.file = floatsOf(slurp(dir_ / "ir.pcm"));
            fs::remove(dir_ / "ir.pcm");
        }
        return r;
    }

    const fs::path &dir() const { return dir_; }

private:
    fs::path dir_;
};

// What the stream file holds is what a record run plays: the layout's
// signals on their channels, frame for frame, every other channel silent;
// the simulation's drift-free stream is the same one.
TEST(WriteStream, HoldsWhatARecordRunPlaysOnEachChannel)
{
    struct Case {
        int outputChannel;
        int referenceChannel;
        int channels;
    };
    const int rate = 44100;
    const ExponentialSweep sweep(rate, 20.0, 20000.0, 2.0);
    const TimingReference reference(rate);
    for (const Case c : {Case{1, 3, 4}, Case{2, 2, 3}, Case{0, -1, 1}}) {
        SCOPED_TRACE(c.outputChannel);
        Scratch scratch;
        const std::string option =
            c.referenceChannel >= 0 ? " --timing-reference=" + std::to_string(c.referenceChannel) : "";
        const RunOutcome r =
            scratch.rec_imp("--write-stream stream.f32 44100 20 20000 2 " + std::to_string(c.outputChannel) + option);
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        const auto frames = floatsOf(slurp(scratch.dir() / "stream.f32"));
        const MeasurementLayout layout(rate, sweep.samples().size(), c.referenceChannel >= 0);
        const auto signals =
            layout.signals(sweep.samples(), reference.chirp().samples(), c.referenceChannel == c.outputChannel);
        ASSERT_EQ(frames.size(), layout.totalFrames() * static_cast<std::size_t>(c.channels));
        for (std::size_t m = 0; m < layout.totalFrames(); ++m)
            for (int ch = 0; ch < c.channels; ++ch) {
                const float expected = ch == c.outputChannel                                    ? signals.measured[m]
                                       : ch == c.referenceChannel && !signals.reference.empty() ? signals.reference[m]
                                                                                                : 0.0f;
                ASSERT_EQ(frames[m * c.channels + ch], expected) << "frame " << m << " channel " << ch;
            }

        // The simulation plays the same stream (through a wire, on one clock).
        SimulatedCapture wire;
        wire.rate = rate;
        wire.endHz = 20000.0;
        wire.seconds = 2.0;
        wire.withReference = c.referenceChannel >= 0;
        wire.measuredPath = {1.0f};
        wire.hostDelay = 0;
        const auto heard = wire.capture();
        double worst = 0.0;
        for (std::size_t m = 0; m < heard.size(); ++m)
            worst = std::max(worst, std::fabs(static_cast<double>(heard[m]) - frames[m * c.channels + c.outputChannel] -
                                              (c.referenceChannel >= 0 && c.referenceChannel != c.outputChannel
                                                   ? frames[m * c.channels + c.referenceChannel]
                                                   : 0.0)));
        EXPECT_LT(worst, 1e-5);
    }
}

// The offline forms check their arguments as the record form does, and a
// refused --from-capture still prints its one failure line and clears the name.
TEST(FromCapture, RefusesBadArgumentsWithOneFailureLineAndNoFile)
{
    struct Case {
        const char *args;
        const char *says;
    };
    for (const Case c :
         {Case{"--from-capture capture.f32 ir.pcm 48000 20 21000 0.5 0", "sweep length"},
          Case{"--from-capture capture.f32 ir.pcm 48000 20 21000 2 -1", "playback channel"},
          Case{"--from-capture capture.f32 ir.pcm 48000 20 21000 2 0 --reference=0", "--timing-reference=CHANNEL"},
          Case{"--from-capture missing.f32 ir.pcm 48000 20 21000 2 0", "Cannot read"}}) {
        SCOPED_TRACE(c.args);
        Scratch scratch;
        std::ofstream(scratch.dir() / "ir.pcm") << "earlier measurement";
        const RunOutcome r = scratch.rec_imp(c.args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        ASSERT_EQ(r.resultLines().size(), 1u) << r.out;
        EXPECT_EQ(r.resultLines()[0].rfind("Measurement failed: ", 0), 0u);
        EXPECT_FALSE(fs::exists(scratch.dir() / "ir.pcm"));
    }
    Scratch scratch;
    const RunOutcome r = scratch.rec_imp("--write-stream stream.f32 48000 20 21000 2 64");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("Channels count from 0 to 63"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(scratch.dir() / "stream.f32"));
}

TEST(FromCapture, ACaptureOfTheWrongLengthFailsAndLeavesNoFile)
{
    Scratch scratch;
    writeFloats(scratch.dir() / "capture.f32", std::vector<float>(48000, 0.0f));
    std::ofstream(scratch.dir() / "ir.pcm") << "earlier measurement";
    const RunOutcome r = scratch.rec_imp("--from-capture capture.f32 ir.pcm 48000 20 21000 2 0");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("holds 48000 frames"), std::string::npos) << r.err;
    ASSERT_EQ(r.resultLines().size(), 1u) << r.out;
    EXPECT_EQ(r.resultLines()[0].rfind("Measurement failed: ", 0), 0u);
    EXPECT_FALSE(fs::exists(scratch.dir() / "ir.pcm"));
}

// An input that delivered only zeros (muted, unplugged, or a host that
// passed on nothing) is no measurement: the run fails in words, no file.
TEST(FromCapture, ASilentCaptureFailsAndLeavesNoFile)
{
    for (const bool withReference : {false, true}) {
        SCOPED_TRACE(withReference ? "with a timing reference" : "without");
        Scratch scratch;
        const MeasurementLayout layout(48000, ExponentialSweep(48000, 20, 21000, 2).samples().size(), withReference);
        writeFloats(scratch.dir() / "capture.f32", std::vector<float>(layout.totalFrames(), 0.0f));
        std::ofstream(scratch.dir() / "ir.pcm") << "earlier measurement";
        const RunOutcome r = scratch.rec_imp(std::string("--from-capture capture.f32 ir.pcm 48000 20 21000 2 0") +
                                             (withReference ? " --timing-reference=0" : ""));
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.err.find("every sample it delivered was zero"), std::string::npos) << r.err;
        ASSERT_EQ(r.resultLines().size(), 1u) << r.out;
        EXPECT_EQ(r.resultLines()[0], "Measurement failed: the input was silent");
        EXPECT_FALSE(fs::exists(scratch.dir() / "ir.pcm"));
    }
}

// The rooms of the tables, by name, each cut to fit the file.
enum class RoomKind { plain, reflection, highPass, noisy };

struct RoomCase {
    RoomKind kind = RoomKind::plain;
    double reflectionDelay = 0.0;
};

constexpr int tableRate = 48000;

SimulatedCapture quilletsSweepThrough(const RoomCase &room, double ppm)
{
    SimulatedCapture c;
    c.rate = tableRate;
    c.seconds = 45.0;
    c.ppm = ppm;
    const std::size_t length = 131072 - 4800 - c.hostDelay;
    auto path = SimulatedRoom::left(tableRate, length);
    if (room.kind == RoomKind::reflection)
        path = SimulatedRoom::withReflection(path, tableRate, room.reflectionDelay, 1.0);
    if (room.kind == RoomKind::highPass)
        path = SimulatedRoom::throughHighPass(path, tableRate, 40.0);
    if (room.kind == RoomKind::noisy)
        c.noiseDbfs = -60.0;
    // The synthetic room's 41 Hz mode rings some 40 dB above its direct
    // sound; at this microphone level it peaks near -6 dBFS.
    for (float &v : path)
        v /= 128.0f;
    c.measuredPath = path;
    return c;
}

struct CleanCase {
    const char *name;
    RoomCase room;
    double ppm;
};

class CleanRun : public ::testing::TestWithParam<CleanCase> {
protected:
    // The same room on one clock: where its peak lies.
    static std::size_t driftFreePeak(const RoomCase &room)
    {
        static std::map<std::pair<int, double>, std::size_t> peaks;
        const auto key = std::make_pair(static_cast<int>(room.kind), room.reflectionDelay);
        if (!peaks.count(key)) {
            Scratch scratch;
            const RunOutcome r = scratch.measure(quilletsSweepThrough(room, 0.0));
            EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
            peaks[key] = r.file ? peakSample(*r.file) : 0;
        }
        return peaks[key];
    }
};

// A clean measurement passes, whatever the clocks, the room's reflections,
// the noise or the speaker's bass roll-off: the drift read within 1 ppm and
// corrected from 0.2 ppm on, and the impulse's peak on the sample of the
// same room measured on one clock.
TEST_P(CleanRun, PassesWithItsDriftReadAndThePeakOnTheDriftFreeSample)
{
    const auto c = GetParam();
    Scratch scratch;
    const RunOutcome r = scratch.measure(quilletsSweepThrough(c.room, c.ppm));
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const auto lines = r.resultLines();
    ASSERT_EQ(lines.size(), 1u) << r.out;
    EXPECT_EQ(lines[0].rfind("Peak Mic level", 0), 0u) << lines[0];
    const auto drift = r.drift();
    ASSERT_TRUE(drift) << r.out;
    EXPECT_NEAR(*drift, c.ppm, 1.0);
    // A noise floor may lift a zero reading just past the threshold; the
    // resampling then costs nothing.
    if (std::fabs(c.ppm) > 0.3 || c.room.kind != RoomKind::noisy) {
        EXPECT_EQ(r.corrected(), std::fabs(c.ppm) > 0.3) << r.out;
    }
    ASSERT_TRUE(r.file);
    const std::size_t free = driftFreePeak(c.room);
    EXPECT_EQ(peakSample(*r.file), free);
    std::printf("%s: drift %+.1f ppm reads %+.1f ppm; peak at %zu (one clock: %zu), %.4f\n", c.name, c.ppm, *drift,
                peakSample(*r.file), free, std::fabs((*r.file)[peakSample(*r.file)]));
}

constexpr RoomCase plain{};
constexpr RoomCase reflection(double delay)
{
    return RoomCase{RoomKind::reflection, delay};
}

INSTANTIATE_TEST_SUITE_P(Table, CleanRun,
                         ::testing::Values(CleanCase{"Minus100", plain, -100.0}, CleanCase{"Minus20", plain, -20.0},
                                           CleanCase{"Minus1point9", plain, -1.9},
                                           CleanCase{"Minus0point5", plain, -0.5}, CleanCase{"Plus0point5", plain, 0.5},
                                           CleanCase{"Plus1point9", plain, 1.9}, CleanCase{"Plus20", plain, 20.0},
                                           CleanCase{"Plus100", plain, 100.0}, CleanCase{"Plus250", plain, 250.0},
                                           CleanCase{"Reflection10Minus100", reflection(10.0), -100.0},
                                           CleanCase{"Reflection10Plus20", reflection(10.0), 20.0},
                                           CleanCase{"Reflection10Plus250", reflection(10.0), 250.0},
                                           CleanCase{"Reflection61point5Minus100", reflection(61.5), -100.0},
                                           CleanCase{"Reflection61point5Plus10", reflection(61.5), 10.0},
                                           CleanCase{"Reflection61point5Plus20", reflection(61.5), 20.0},
                                           CleanCase{"Reflection61point5Plus100", reflection(61.5), 100.0},
                                           CleanCase{"Reflection137point25Plus250", reflection(137.25), 250.0},
                                           CleanCase{"Reflection200Minus100", reflection(200.0), -100.0},
                                           CleanCase{"Reflection200Plus250", reflection(200.0), 250.0},
                                           CleanCase{"Noise60dBFSOneClock", RoomCase{RoomKind::noisy}, 0.0},
                                           CleanCase{"Noise60dBFSPlus50", RoomCase{RoomKind::noisy}, 50.0},
                                           CleanCase{"Noise60dBFSMinus100", RoomCase{RoomKind::noisy}, -100.0},
                                           CleanCase{"Noise60dBFSPlus250", RoomCase{RoomKind::noisy}, 250.0},
                                           CleanCase{"HighPass40HzOneClock", RoomCase{RoomKind::highPass}, 0.0},
                                           CleanCase{"HighPass40HzMinus100", RoomCase{RoomKind::highPass}, -100.0},
                                           CleanCase{"HighPass40HzPlus250", RoomCase{RoomKind::highPass}, 250.0}),
                         [](const auto &info) { return std::string(info.param.name); });

// A run the host spoiled: one failure line for Quillet, the reason in
// words, and no file.
void expectDroppedInputAndNoFile(const RunOutcome &r)
{
    EXPECT_NE(r.exitCode, 0) << r.out;
    EXPECT_NE(r.err.find("dropped input"), std::string::npos) << r.err;
    const auto lines = r.resultLines();
    ASSERT_EQ(lines.size(), 1u) << r.out;
    EXPECT_EQ(lines[0], "Measurement failed: the sound stream dropped input");
    EXPECT_FALSE(r.file);
}

struct SlipCase {
    double at;  // fraction of the sweep
    int frames; // lost (made up when negative)
    double ppm;
};

class Slip : public ::testing::TestWithParam<SlipCase> {};

// Frames the host lost or made up inside the sweep, without a word, fail the
// run as dropped input, with no file, wherever they go and whatever the
// clocks do besides.
TEST_P(Slip, FailsTheRunAsDroppedInput)
{
    const auto c = GetParam();
    Scratch scratch;
    std::ofstream(scratch.dir() / "ir.pcm") << "earlier measurement";
    auto capture = quilletsSweepThrough(plain, c.ppm);
    capture.slipAt = c.at;
    capture.slipFrames = c.frames;
    const RunOutcome r = scratch.measure(capture);
    expectDroppedInputAndNoFile(r);
    EXPECT_EQ(r.out.find("Clock drift: "), std::string::npos) << "a slip passed off as drift:\n" << r.out;
    std::printf("%+d frames at %.0f %% of the sweep, drift %+.0f ppm: %s", c.frames, c.at * 100.0, c.ppm,
                r.err.c_str());
}

INSTANTIATE_TEST_SUITE_P(Table, Slip,
                         ::testing::Values(SlipCase{0.1, 64, 0.0}, SlipCase{0.1, -64, 0.0}, SlipCase{0.1, 64, 50.0},
                                           SlipCase{0.1, -64, 50.0}, SlipCase{0.3, 16, 0.0}, SlipCase{0.3, -16, 0.0},
                                           SlipCase{0.3, 16, 50.0}, SlipCase{0.3, -16, 50.0}, SlipCase{0.5, 16, 0.0},
                                           SlipCase{0.5, -16, 0.0}, SlipCase{0.5, 16, 50.0}, SlipCase{0.5, -16, 50.0},
                                           SlipCase{0.9, 16, 0.0}, SlipCase{0.9, -16, 0.0}, SlipCase{0.9, 16, 50.0},
                                           SlipCase{0.9, -16, 50.0}, SlipCase{0.5, 512, 0.0}),
                         [](const auto &info) {
                             const auto &p = info.param;
                             return "At" + std::to_string(static_cast<int>(p.at * 100)) + "Percent" +
                                    (p.frames > 0 ? "Lost" : "MadeUp") + std::to_string(std::abs(p.frames)) + "Drift" +
                                    std::to_string(static_cast<int>(p.ppm));
                         });

// The host's delay jumping between the reference and the first clock marker
// by more than the marker's window takes the marker out of it, and with it
// the drift and slip checks: the right speaker's run, whose reference comes
// from the other speaker, must still fail rather than keep a response whose
// direct sound sits far from time zero. Frames made up (a stalled playback)
// and lost, from more than a speaker's path difference to more than the
// window. (A loss within the path difference cannot be told from a right
// speaker that much nearer than the left.)
class DelayJumpBeforeTheMarker : public ::testing::TestWithParam<int> {};

TEST_P(DelayJumpBeforeTheMarker, FailsTheRightSpeakersRunAsDroppedInput)
{
    const int rate = 48000;
    const MeasurementLayout layout(rate, 10 * rate, true);
    SimulatedCapture c;
    c.rate = rate;
    c.seconds = 10.0;
    c.withReference = true;
    c.referenceOnMeasuredChannel = false;
    c.measuredPath = SimulatedRoom::left(rate, 65536);
    c.referencePath = c.measuredPath;
    // Half-way between the reference's arrival and the marker's start.
    c.slipAtFrame = static_cast<long long>(c.hostDelay + (layout.referenceStart() + layout.startMarkerStart()) / 2);
    c.slipFrames = GetParam();
    Scratch scratch;
    const RunOutcome r = scratch.measure(c, 1);
    expectDroppedInputAndNoFile(r);
}

INSTANTIATE_TEST_SUITE_P(Table, DelayJumpBeforeTheMarker,
                         ::testing::Values(-6000, -30000, -60000, -120000, 10000, 20000, 40000), [](const auto &info) {
                             return (info.param < 0 ? "MadeUp" : "Lost") + std::to_string(std::abs(info.param));
                         });

// Time zero from the left speaker's reference, to a fraction of a sample:
// the left and right runs, whose host delays differ by thousands of frames,
// keep the speakers' true 13 samples apart, at any drift.
class ReferenceAccuracy : public ::testing::TestWithParam<double> {};

TEST_P(ReferenceAccuracy, KeepsTheTrueLeftRightDifferenceWithinAQuarterSample)
{
    const double ppm = GetParam();
    const int rate = 48000;
    const std::size_t trueDifference = 13;
    const auto room = SimulatedRoom::left(rate, 65536);
    const auto run = [&](bool right, std::size_t hostDelay) {
        SimulatedCapture c;
        c.rate = rate;
        c.seconds = 10.0;
        c.ppm = ppm;
        c.withReference = true;
        c.referenceOnMeasuredChannel = !right;
        c.hostDelay = hostDelay;
        c.measuredPath = right ? SimulatedRoom::delayed(room, trueDifference) : room;
        c.referencePath = room;
        Scratch scratch;
        const RunOutcome r = scratch.measure(c, right ? 1 : 0);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        return r.file ? peakBetweenSamples(*r.file) : 0.0;
    };
    const double left = run(false, 1234);
    const double right = run(true, 9876);
    const double leftLater = run(false, 7311);
    EXPECT_NEAR(right - left, static_cast<double>(trueDifference), 0.25);
    EXPECT_NEAR(leftLater - left, 0.0, 0.25);
    std::printf("drift %+.0f ppm: left peak at %.3f, right at %.3f (host delays 1234 and 9876): difference %.3f "
                "samples, true 13; left again at a host delay of 7311: %+.3f\n",
                ppm, left, right, right - left, leftLater - left);
}

INSTANTIATE_TEST_SUITE_P(Drifts, ReferenceAccuracy, ::testing::Values(-100.0, 0.0, 0.7, 50.0, 250.0),
                         [](const auto &info) {
                             const double ppm = std::fabs(info.param);
                             const auto tenths = static_cast<int>(std::lround(ppm * 10)) % 10;
                             return (info.param < 0 ? "Minus" : "Plus") + std::to_string(static_cast<int>(ppm)) +
                                    (tenths ? "point" + std::to_string(tenths) : std::string()) + "ppm";
                         });

// ---- Through a correction filter ----

// A filter as Quillet leaves it in ConvolverFilters: a stereo 32-bit float WAV.
void writeFilter(const fs::path &p, const std::vector<double> &left, const std::vector<double> &right, int rate = 48000)
{
    ASSERT_TRUE(CorrectionFilter::write(p.string().c_str(), left, right, rate)) << p;
}

using CorrectionFilter::impulseAt;

// A measurement played through a filter (the recorder's own stream, written
// by --write-stream with `options`), heard through `room` after the host's
// delay on one clock, and measured back by --from-capture with the same
// options.
RunOutcome measureThrough(const Scratch &s, const std::vector<float> &room, const std::string &sweep,
                          const std::string &options)
{
    const RunOutcome written = s.rec_imp("--write-stream stream.f32 " + sweep + options);
    if (written.exitCode != 0)
        return written;
    const auto played = floatsOf(slurp(s.dir() / "stream.f32"));
    std::vector<float> path(1234, 0.0f);
    path.insert(path.end(), room.begin(), room.end());
    writeFloats(s.dir() / "capture.f32", convolve(played, path, played.size()));
    RunOutcome r = s.rec_imp("--from-capture capture.f32 ir.pcm " + sweep + options);
    if (fs::exists(s.dir() / "ir.pcm")) {
        r.file = floatsOf(slurp(s.dir() / "ir.pcm"));
        fs::remove(s.dir() / "ir.pcm");
    }
    return r;
}

std::vector<double> doubles(const std::vector<float> &v)
{
    return std::vector<double>(v.begin(), v.end());
}

// The largest gap between two responses, Results' 1/6-octave curves, from 30
// Hz to 16 kHz with their level difference taken out.
double largestGapDb(const QVector<double> &a, const QVector<double> &b)
{
    const QVector<double> &f = ResponseAnalysis::displayFrequencies();
    const ResponseAnalysis::Deviation d = ResponseAnalysis::deviation(a, b);
    double largest = 0.0;
    for (qsizetype i = 0; i < f.size(); ++i)
        if (f[i] >= 30.0 && f[i] <= 16000.0)
            largest = std::max(largest, std::fabs(a[i] - b[i] - d.mean));
    return largest;
}

struct PrefilterCase {
    const char *name;
    std::vector<double> left, right;
    int channel;
    std::size_t delay;  // the filter's, in samples
    double gain;        // the filter's at its tap, times the preamp
    const char *preamp; // as the report prints it
    bool timed = false; // timed by the left speaker's reference
};

class PrefilterPath : public ::testing::TestWithParam<PrefilterCase> {};

// Played through a filter, the measurement is the plain one through that
// filter at its preamp: a unit filter gives it back (at the preamp a unit
// filter needs), a delay moves it, a quiet filter needs no preamp, and the
// right speaker takes the filter's second channel. The clock markers are not
// filtered, so the drift and slip checks pass with the filter's delay, and a
// direct sound that the filter delays further than any speaker's path from
// the timing reference is no moved host delay.
TEST_P(PrefilterPath, GivesThePlainMeasurementThroughTheFilter)
{
    const auto &c = GetParam();
    Scratch scratch;
    const std::string sweep = "48000 20 21000 3 0";
    auto room = SimulatedRoom::left(48000, 20000);
    // The room's 41 Hz mode rings far above its direct sound; this keeps it clear of full scale.
    for (float &v : room)
        v /= 128.0f;
    const std::string timed = c.timed ? " --timing-reference=0" : "";
    const RunOutcome plain = measureThrough(scratch, room, sweep, timed);
    ASSERT_EQ(plain.exitCode, 0) << plain.out << plain.err;
    writeFilter(scratch.dir() / "filter.wav", c.left, c.right);
    const RunOutcome through = measureThrough(
        scratch, room, sweep, timed + " --prefilter=filter.wav --prefilter-channel=" + std::to_string(c.channel));
    ASSERT_EQ(through.exitCode, 0) << through.out << through.err;
    ASSERT_EQ(through.resultLines().size(), 1u) << through.out;
    EXPECT_EQ(through.resultLines()[0].rfind("Peak Mic level", 0), 0u) << through.out;
    EXPECT_NE(through.out.find(std::string("preamp ") + c.preamp), std::string::npos) << through.out;
    ASSERT_TRUE(plain.file && through.file);
    const auto &p = *plain.file;
    const auto &t = *through.file;
    ASSERT_EQ(p.size(), t.size());
    const float peak = std::fabs(p[peakSample(p)]);
    double worst = 0.0;
    for (std::size_t k = 0; k < t.size(); ++k) {
        const double expected = k >= c.delay ? c.gain * p[k - c.delay] : 0.0;
        worst = std::max(worst, std::fabs(t[k] - expected));
    }
    // Float rounding of a long stream stays 60 dB below the room's peak; a
    // wrong delay, gain or channel is the size of the response itself.
    EXPECT_LT(worst, 1e-3 * peak) << "peak " << peak;
    EXPECT_EQ(peakSample(t), peakSample(p) + c.delay);
}

const double minusHalfDb = std::pow(10.0, -0.5 / 20.0);

INSTANTIATE_TEST_SUITE_P(
    Table, PrefilterPath,
    ::testing::Values(
        PrefilterCase{"UnitFilter", impulseAt(0, 1.0, 256), impulseAt(0, 1.0, 256), 1, 0, minusHalfDb, "-0.5 dB"},
        PrefilterCase{"PureDelay", impulseAt(1000, 1.0, 4096), impulseAt(0, 1.0, 4096), 1, 1000, minusHalfDb,
                      "-0.5 dB"},
        // The preamp is the whole filter's: the left channel's 0 dB sets it for the right one too.
        PrefilterCase{"RightSpeakerTakesChannel2", impulseAt(0, 1.0, 4096), impulseAt(300, 0.5, 4096), 2, 300,
                      0.5 * minusHalfDb, "-0.5 dB"},
        PrefilterCase{"QuietFilterNeedsNoPreamp", impulseAt(0, 0.5, 64), impulseAt(0, 0.5, 64), 1, 0, 0.5, "0.0 dB"},
        // 150 ms, more than the 100 ms any two speakers' paths differ by.
        PrefilterCase{"LongDelayTimedByTheReference", impulseAt(7200, 1.0, 8192), impulseAt(7200, 1.0, 8192), 1, 7200,
                      minusHalfDb, "-0.5 dB", true}),
    [](const auto &info) { return std::string(info.param.name); });

// Bad filter input is refused with words before anything is played or read,
// in every form: one failure line, no file, and the earlier file gone.
TEST(Prefilter, BadFilterInputIsRefusedWithWordsAndNoFile)
{
    // At 48000 without a timing reference the sweep's tail is 138272 samples.
    const std::size_t tail = MeasurementLayout(48000, 0, false).tail();
    struct Case {
        const char *name;
        std::string options;
        const char *says;
        const char *label;
    };
    const std::string channel1 = " --prefilter-channel=1";
    const Case cases[] = {
        {"unreadable", " --prefilter=missing.wav" + channel1, "Cannot read the filter \"missing.wav\"",
         "filter not usable"},
        {"not a WAV", " --prefilter=text.wav" + channel1, "not a WAV file", "filter not usable"},
        {"mono", " --prefilter=mono.wav" + channel1, "1 channel, not 2", "filter not usable"},
        {"integer samples", " --prefilter=int16.wav" + channel1, "16-bit integer samples, not 32-bit float",
         "filter not usable"},
        {"another rate", " --prefilter=at44100.wav" + channel1, "sampled at 44100 Hz, not 48000 Hz",
         "filter not usable"},
        {"no such channel", " --prefilter=good.wav --prefilter-channel=3", "has no channel 3", "filter not usable"},
        {"longer than the tail", " --prefilter=long.wav" + channel1, "longer than the sweep's tail of 138272 samples",
         "filter not usable"},
        {"channel 0", " --prefilter=good.wav --prefilter-channel=0", "counted from 1", "command line"},
        {"file without channel", " --prefilter=good.wav", "go together", "command line"},
        {"given twice", " --prefilter=good.wav --prefilter=good.wav" + channel1, "given twice", "command line"},
    };
    ASSERT_EQ(tail, 138272u);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        const fs::path &d = scratch.dir();
        std::ofstream(d / "text.wav") << "not a filter";
        std::ofstream(d / "mono.wav", std::ios::binary) << SampleFileWriting::wav({1.0}, {}, 48000, 1).toStdString();
        std::ofstream(d / "int16.wav", std::ios::binary)
            << SampleFileWriting::wav({1.0}, {1.0}, 48000, 2, 16, 1).toStdString();
        writeFilter(d / "at44100.wav", {1.0}, {1.0}, 44100);
        writeFilter(d / "good.wav", {1.0}, {1.0});
        writeFilter(d / "long.wav", impulseAt(0, 1.0, tail + 1), impulseAt(0, 1.0, tail + 1));
        writeFloats(d / "capture.f32", std::vector<float>(16, 0.0f));
        std::ofstream(d / "ir.pcm") << "earlier measurement";
        const RunOutcome r = scratch.rec_imp("--from-capture capture.f32 ir.pcm 48000 20 21000 2 0" + c.options);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        const auto labels = QuilletReading::labels(r.out);
        ASSERT_EQ(r.resultLines().size(), 1u) << r.out;
        ASSERT_TRUE(labels.left) << r.out;
        EXPECT_EQ(labels.left->text, std::string("Left channel peak: failed (") + c.label + ")");
        EXPECT_FALSE(fs::exists(d / "ir.pcm"));
        const RunOutcome w = scratch.rec_imp("--write-stream stream.f32 48000 20 21000 2 0" + c.options);
        EXPECT_EQ(w.exitCode, 1);
        EXPECT_NE(w.err.find(c.says), std::string::npos) << w.err;
        EXPECT_FALSE(fs::exists(d / "stream.f32"));
    }
    // A filter exactly as long as the tail still fits.
    Scratch scratch;
    writeFilter(scratch.dir() / "fits.wav", impulseAt(0, 1.0, tail), impulseAt(0, 1.0, tail));
    const RunOutcome r =
        scratch.rec_imp("--write-stream stream.f32 48000 20 21000 2 0 --prefilter=fits.wav --prefilter-channel=2");
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// Quillet's measurement (its 45 s sweep at 48000, timed by the left
// speaker's reference) through the synthetic room and a correction filter:
// the measured-through response is what Results predicts for the correction,
// the measurement convolved with the filter, to 0.1 dB from 30 Hz to 16 kHz
// once both are smoothed as Results smooths them and their levels matched.
TEST(Prefilter, ThroughTheSyntheticRoomMeasuresThePredictedCorrection)
{
    Scratch scratch;
    const int rate = 48000;
    const std::string sweep = "48000 20 21000 45 0";
    const std::string timed = " --timing-reference=0";
    auto room = SimulatedRoom::left(rate, 131072 - 4800 - 1234);
    for (float &v : room)
        v /= 128.0f;
    const RunOutcome plain = measureThrough(scratch, room, sweep, timed);
    ASSERT_EQ(plain.exitCode, 0) << plain.out << plain.err;
    const auto filter = CorrectionFilter::typical(rate, 4096, 16384);
    writeFilter(scratch.dir() / "Stereo48000SOFT.wav", filter, CorrectionFilter::typical(rate, 2048, 16384));
    const RunOutcome through =
        measureThrough(scratch, room, sweep, timed + " --prefilter=Stereo48000SOFT.wav --prefilter-channel=1");
    ASSERT_EQ(through.exitCode, 0) << through.out << through.err;
    ASSERT_TRUE(plain.file && through.file);

    const auto predicted = ResponseAnalysis::convolve(doubles(*plain.file), filter);
    const auto measured = doubles(*through.file);
    const double gap =
        largestGapDb(ResponseAnalysis::response(measured, rate), ResponseAnalysis::response(predicted, rate));
    EXPECT_LT(gap, 0.1);
    // The filter's delay shows: the peak moves by it.
    const double moved = peakBetweenSamples(*through.file) - peakBetweenSamples(*plain.file);
    std::printf("Through the synthetic room and a correction filter: measured against predicted within %.4f dB "
                "(30 Hz to 16 kHz, 1/6 octave, level removed); the peak moved by %.2f samples\n",
                gap, moved);
}

} // namespace
