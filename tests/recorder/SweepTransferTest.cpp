// The sound callbacks' rules, driven as the host would drive them, with the
// host's flags, but without any sound device.

#include "io/SweepTransfer.h"
#include "io/LevelCheck.h"
#include "io/SweepStream.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace {

using Disturbance = SweepTransfer::Disturbance;

constexpr unsigned long frames = 100;
constexpr std::size_t signalLength = 450;
constexpr std::size_t guardFrom = 150; // the measured signal starts here

std::vector<float> ramp()
{
    std::vector<float> v(signalLength);
    std::iota(v.begin(), v.end(), 1.0f);
    return v;
}

// One callback's worth of stereo input whose channel 1 carries the numbers of
// the frames really captured, counting from 1.
std::vector<float> capturedInput(std::size_t &captured, bool madeUp)
{
    std::vector<float> in(frames * 2, -1.0f);
    for (unsigned long f = 0; f < frames; ++f)
        in[f * 2 + 1] = madeUp ? 0.0f : static_cast<float>(++captured);
    return in;
}

struct Drive {
    Disturbance disturbance;
    std::vector<float> recording;
    int callbacks = 0;
};

// Calls back until the transfer completes, handing over `flags[i]` on call i
// (no flags after the list), at most `limit` times; a host that stops calling
// back early is a limit below what the signal needs.
Drive driveDuplex(const std::vector<PaStreamCallbackFlags> &flags, int limit = 20)
{
    const std::vector<float> signal = ramp();
    SweepTransfer transfer(signal, 2, 0, 2, 1, guardFrom);
    std::size_t captured = 0;
    std::vector<float> out(frames * 2);
    Drive d;
    for (; d.callbacks < limit; ++d.callbacks) {
        const PaStreamCallbackFlags f =
            static_cast<std::size_t>(d.callbacks) < flags.size() ? flags[static_cast<std::size_t>(d.callbacks)] : 0;
        const auto in = capturedInput(captured, (f & paInputUnderflow) != 0);
        if (transfer.duplex(in.data(), out.data(), frames, f) == paComplete) {
            ++d.callbacks;
            break;
        }
    }
    transfer.finish();
    d.disturbance = transfer.disturbance();
    d.recording = transfer.recording();
    return d;
}

TEST(SweepTransfer, PlaysOnlyTheChosenChannel)
{
    const std::vector<float> signal = ramp();
    SweepTransfer transfer(signal, 3, 2, 1, 0, 0);
    std::vector<float> in(frames, 0.5f), out(frames * 3, 9.0f);
    transfer.duplex(in.data(), out.data(), frames, 0);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 1.0f);
    EXPECT_EQ(out[3 * 99 + 2], 100.0f);
}

struct FlagCase {
    const char *name;
    std::vector<PaStreamCallbackFlags> flags;
    int limit;
    Disturbance expected;
};

class DuplexFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(DuplexFlags, AnythingThatMovesTheRecordingFailsTheRun)
{
    const auto c = GetParam();
    const Drive d = driveDuplex(c.flags, c.limit);
    EXPECT_EQ(d.disturbance, c.expected);
    if (c.expected == Disturbance::none) {
        // In step with the playback: frame k holds the k-th captured frame,
        // whatever made-up buffers came before it.
        ASSERT_EQ(d.recording.size(), signalLength);
        for (std::size_t k = 0; k < signalLength; ++k)
            ASSERT_EQ(d.recording[k], static_cast<float>(k + 1)) << "frame " << k;
    } else {
        // A spoiled run stops at once instead of playing on.
        EXPECT_LE(d.callbacks, 6);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DuplexFlags,
    ::testing::Values(FlagCase{"Clean", {}, 20, Disturbance::none},
                      FlagCase{"MadeUpInputWhileSettlingIsSkipped", {paInputUnderflow}, 20, Disturbance::none},
                      FlagCase{"MadeUpInputOnceTheSweepIsDue", {0, paInputUnderflow}, 20, Disturbance::droppedInput},
                      FlagCase{"MadeUpInputInTheTail", {0, 0, 0, 0, paInputUnderflow}, 20, Disturbance::droppedInput},
                      FlagCase{"InputOverflow", {0, 0, paInputOverflow}, 20, Disturbance::droppedInput},
                      FlagCase{"InputOverflowWhileSettling", {paInputOverflow}, 20, Disturbance::droppedInput},
                      FlagCase{"OutputUnderflow", {0, 0, 0, paOutputUnderflow}, 20, Disturbance::droppedOutput},
                      FlagCase{"OverflowAndUnderflowTogether",
                               {0, paInputOverflow | paOutputUnderflow},
                               20,
                               Disturbance::droppedInput},
                      FlagCase{"HostStopsCallingBack", {}, 3, Disturbance::droppedOutput},
                      FlagCase{"InputEndsShort", {paInputUnderflow, 0, 0, 0}, 5, Disturbance::missingInput}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SweepTransfer, SeparateStreamsLineTheRecordingUpWithTheOutputsStart)
{
    const std::vector<float> signal = ramp();
    SweepTransfer transfer(signal, 2, 0, 2, 1, guardFrom);
    transfer.allowSeparateStreams(1000);
    std::size_t captured = 0;
    std::vector<float> out(frames * 2);
    // Two input buffers arrive before the first output callback.
    for (int i = 0; i < 2; ++i)
        transfer.capture(capturedInput(captured, false).data(), frames, 0);
    while (transfer.playback(out.data(), frames, 0) != paComplete) {
    }
    while (transfer.capture(capturedInput(captured, false).data(), frames, 0) != paComplete) {
    }
    transfer.finish();
    EXPECT_EQ(transfer.disturbance(), Disturbance::none);
    const auto recording = transfer.recording();
    ASSERT_EQ(recording.size(), signalLength);
    EXPECT_EQ(recording.front(), 201.0f);
    EXPECT_EQ(recording.back(), 200.0f + signalLength);
}

TEST(SweepTransfer, SeparateStreamsFailOnEitherSidesFlags)
{
    const std::vector<float> signal = ramp();
    const struct {
        const char *name;
        bool onInput;
        PaStreamCallbackFlags flags;
        Disturbance expected;
    } cases[] = {
        {"input overflow", true, paInputOverflow, Disturbance::droppedInput},
        {"made-up input once the sweep is due", true, paInputUnderflow, Disturbance::droppedInput},
        {"output underflow", false, paOutputUnderflow, Disturbance::droppedOutput},
    };
    for (const auto &c : cases) {
        SweepTransfer transfer(signal, 2, 0, 2, 1, 0);
        transfer.allowSeparateStreams(1000);
        std::size_t captured = 0;
        std::vector<float> out(frames * 2);
        transfer.playback(out.data(), frames, c.onInput ? 0 : c.flags);
        transfer.capture(capturedInput(captured, (c.flags & paInputUnderflow) != 0).data(), frames,
                         c.onInput ? c.flags : 0);
        EXPECT_EQ(transfer.disturbance(), c.expected) << c.name;
        EXPECT_EQ(transfer.playback(out.data(), frames, 0), paComplete) << c.name;
    }
}

// ALSA's real-time switch writes into the stream object as if it were an
// ALSA stream, so it must only ever meet one.
TEST(SweepStream, RealtimeSchedulingOnlyForAlsaStreams)
{
    const struct {
        PaHostApiTypeId api;
        bool applies;
    } cases[] = {{paALSA, true}, {paJACK, false}, {paOSS, false}, {paASIO, false}, {paDirectSound, false}};
    for (const auto &c : cases)
#if defined(__linux__)
        EXPECT_EQ(SweepStream::realtimeSchedulingApplies(c.api), c.applies) << c.api;
#else
        EXPECT_FALSE(SweepStream::realtimeSchedulingApplies(c.api)) << c.api;
#endif
}

} // namespace

namespace {

TEST(LevelCheck, LoopsTheNoiseOnOneChannelAndReadsTheLevelSinceTheLastReading)
{
    LevelCheck check({0.1f, 0.2f, 0.3f}, 2, 1, 2, 0);
    std::vector<float> out(4 * 2, 9.0f);
    const std::vector<float> in{0.5f, 7.0f, -0.5f, 7.0f, 0.5f, 7.0f, -0.5f, 7.0f};
    check.duplex(in.data(), out.data(), 4);
    // The loop wraps without a gap; the other channel stays silent.
    EXPECT_EQ(out, (std::vector<float>{0.0f, 0.1f, 0.0f, 0.2f, 0.0f, 0.3f, 0.0f, 0.1f}));
    const auto first = check.take();
    EXPECT_EQ(first.frames, 4u);
    EXPECT_FLOAT_EQ(first.peak, 0.5f); // channel 0 only, whatever channel 1 holds
    EXPECT_DOUBLE_EQ(first.rms, 0.5);
    const auto none = check.take();
    EXPECT_EQ(none.frames, 0u);
    EXPECT_EQ(none.peak, 0.0f);
    EXPECT_EQ(none.rms, 0.0);
    check.capture(std::vector<float>{0.25f, 0.0f, 0.0f, 0.0f}.data(), 2);
    EXPECT_FLOAT_EQ(check.take().peak, 0.25f);
}

} // namespace
