// The recorder program itself, run as Quillet runs it. Cases that need sound
// devices use the PulseAudio server that scripts/start-audio-server.sh starts
// for the test run; without one they skip, except under CI=true.

#include "CorrectionFilter.h"
#include "QuilletReading.h"
#include "analysis/ResponseAnalysis.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> resultLines(const std::string &out)
{
    return QuilletReading::resultLines(out);
}

// A failed run prints exactly one result line, and Quillet shows it on the
// left label as that speaker's failure.
void expectOneFailure(const std::string &out, const std::string &words)
{
    const auto lines = resultLines(out);
    ASSERT_EQ(lines.size(), 1u) << out;
    const auto labels = QuilletReading::labels(out);
    ASSERT_TRUE(labels.left) << out;
    EXPECT_EQ(labels.left->text, "Left channel peak: failed (" + words + ")") << out;
    EXPECT_TRUE(labels.left->red);
}

class Recorder : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "recorder_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        fs::create_symlink(REC_IMP_PATH, dir / "rec_impDS.exe");
        fs::create_symlink(REC_IMP_PATH, dir / "rec_impAsio.exe");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs one of the two program names in the scratch folder.
    RunResult run(const std::string &program, const std::string &args, const std::string &env = "")
    {
        const std::string command =
            "cd '" + dir.string() + "' && " + env + " ./" + program + " " + args + " >stdout.txt 2>stderr.txt";
        RunResult r;
        const int status = std::system(command.c_str());
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = slurp(dir / "stdout.txt");
        r.err = slurp(dir / "stderr.txt");
        return r;
    }

    static bool serverAnswers() { return std::system("pactl info >/dev/null 2>&1") == 0; }

    // True when the sound server is there; otherwise skips (or fails on CI).
    bool needServer()
    {
        if (serverAnswers())
            return true;
        const char *ci = std::getenv("CI");
        if (ci && std::string(ci) == "true")
            ADD_FAILURE() << "No PulseAudio server answers; scripts/start-audio-server.sh must start one on CI";
        return false;
    }

    // The number of the PulseAudio device in the DirectSound build's list.
    int pulseDevice()
    {
        const RunResult r = run("rec_impDS.exe", "-l");
        for (const auto &d : QuilletReading::devices(r.out))
            if (d.name == "pulse")
                return d.number;
        return -1;
    }

    // Starts the DirectSound build in the scratch folder without waiting.
    pid_t spawn(const std::vector<std::string> &args)
    {
        const pid_t child = fork();
        if (child == 0) {
            if (chdir(dir.c_str()) != 0 || !freopen("stdout.txt", "w", stdout) || !freopen("stderr.txt", "w", stderr))
                _exit(127);
            std::vector<char *> argv{const_cast<char *>("rec_impDS.exe")};
            for (const auto &a : args)
                argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv("./rec_impDS.exe", argv.data());
            _exit(127);
        }
        return child;
    }

    // Waits until the child's output holds `text` (the deadline only guards a hang).
    bool waitForOutput(const std::string &text)
    {
        for (int i = 0; i < 600; ++i) {
            if (slurp(dir / "stdout.txt").find(text) != std::string::npos)
                return true;
            usleep(50000);
        }
        return false;
    }

    std::vector<float> readFloats(const fs::path &p)
    {
        const std::string bytes = slurp(p);
        std::vector<float> v(bytes.size() / 4);
        std::memcpy(v.data(), bytes.data(), v.size() * 4);
        return v;
    }

    fs::path dir;
};

#define NEED_SERVER()                                                                                                  \
    do {                                                                                                               \
        if (!needServer())                                                                                             \
            GTEST_SKIP() << "No PulseAudio server answers (scripts/start-audio-server.sh could not start one)";        \
    } while (0)

TEST_F(Recorder, ListModeReportsTheServersDevicesInQuilletsGrammar)
{
    NEED_SERVER();
    const RunResult r = run("rec_impDS.exe", "-l");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto devices = QuilletReading::devices(r.out);
    ASSERT_FALSE(devices.empty()) << r.out;
    bool sawPulse = false;
    for (const auto &d : devices) {
        SCOPED_TRACE(d.name);
        EXPECT_TRUE(d.probed);
        if (d.name == "pulse") {
            sawPulse = true;
            EXPECT_GT(d.outputChannels, 0);
            EXPECT_GT(d.inputChannels, 0);
            EXPECT_EQ(d.rates, (std::vector<std::string>{"44100", "48000", "88200", "96000"}));
        }
    }
    EXPECT_TRUE(sawPulse) << r.out;
    // Numbers are unique, so the sweep script can address each device.
    for (std::size_t i = 0; i < devices.size(); ++i)
        for (std::size_t j = i + 1; j < devices.size(); ++j)
            EXPECT_NE(devices[i].number, devices[j].number);
}

TEST_F(Recorder, TwoRunsFromTheMonitorGiveOneCleanPeakAtTheSamePlace)
{
    NEED_SERVER();
    const int device = pulseDevice();
    ASSERT_GE(device, 0);
    const std::string route = " 0:" + std::to_string(device) + " 0:" + std::to_string(device);

    // Without a timing reference the server's own latency may jump between
    // two runs on a loaded machine (by whole blocks, tens of ms), which is
    // the host's doing, not the recorder's; such a pair is made again.
    // A run the host spoils (a dropout or a slip, which the recorder reports
    // and refuses) says nothing of the recorder either: its pair is made again.
    std::vector<std::size_t> peaks;
    int spoiled = 0;
    for (int attempt = 0; attempt < 3 + spoiled && spoiled <= 3; ++attempt) {
        peaks.clear();
        for (const char *name : {"LeftSpeakerImpulseResponse48000.pcm", "RightSpeakerImpulseResponse48000.pcm"}) {
            SCOPED_TRACE(name);
            const RunResult r = run("rec_impDS.exe", std::string(name) + " 48000 20 21000 3" + route);
            // Exactly one line for Quillet, and the level it reads is the
            // loopback's: the sweep's peak of half full scale.
            const auto lines = resultLines(r.out);
            ASSERT_EQ(lines.size(), 1u) << r.out;
            if (r.exitCode != 0 &&
                (lines[0].find("dropped") != std::string::npos || lines[0].find("stopped") != std::string::npos)) {
                ++spoiled;
                break;
            }
            ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
            ASSERT_EQ(lines[0].rfind("Peak Mic level", 0), 0u) << lines[0];
            const auto text = QuilletReading::peakText(lines[0] + "\n");
            ASSERT_TRUE(text) << lines[0];
            EXPECT_LE(text->size(), 5u);
            EXPECT_NEAR(std::stod(*text), -6.02, 0.1) << lines[0];
            // A sink and its monitor run on one clock: no drift, nothing resampled.
            const auto drift = r.out.find("Clock drift: ");
            ASSERT_NE(drift, std::string::npos) << r.out;
            EXPECT_LT(std::fabs(std::stod(r.out.substr(drift + 13))), 2.0) << r.out.substr(drift, 30);
            EXPECT_EQ(r.out.find("Clock drift corrected"), std::string::npos) << r.out;

            const auto ir = readFloats(dir / name);
            ASSERT_EQ(ir.size(), 131072u); // DRC's first window at 48000
            EXPECT_FALSE(fs::exists(dir / (std::string(name) + ".partial")));
            std::size_t at = 0;
            for (std::size_t k = 0; k < ir.size(); ++k)
                if (std::fabs(ir[k]) > std::fabs(ir[at]))
                    at = k;
            // A wire through the band 20 Hz to 21 kHz: a pulse of about 0.87,
            // after the pre-roll, with nothing of note away from it.
            EXPECT_GT(std::fabs(ir[at]), 0.8f);
            EXPECT_GT(at, 4800u);
            float elsewhere = 0.0f;
            for (std::size_t k = 0; k < ir.size(); ++k)
                if (k + 64 < at || k > at + 64)
                    elsewhere = std::max(elsewhere, std::fabs(ir[k]));
            EXPECT_LT(elsewhere, 0.02f * std::fabs(ir[at]));
            peaks.push_back(at);
        }
        if (peaks.size() == 2 && std::max(peaks[0], peaks[1]) - std::min(peaks[0], peaks[1]) <= 4u)
            break;
    }
    ASSERT_EQ(peaks.size(), 2u) << spoiled << " runs spoiled by the host";
    EXPECT_LE(std::max(peaks[0], peaks[1]) - std::min(peaks[0], peaks[1]), 4u)
        << "left peak " << peaks[0] << ", right peak " << peaks[1];
}

struct BadInput {
    const char *name;
    const char *args; // DEV stands for the pulse device's number
    const char *says; // part of the message on the error output
    bool needsDevices;
};

class RecorderBadInput : public Recorder, public ::testing::WithParamInterface<BadInput> {};

TEST_P(RecorderBadInput, SaysWhatIsWrongFailsAndLeavesNoFile)
{
    const auto c = GetParam();
    std::string args = c.args;
    if (c.needsDevices) {
        NEED_SERVER();
        const int device = pulseDevice();
        ASSERT_GE(device, 0);
        for (auto pos = args.find("DEV"); pos != std::string::npos; pos = args.find("DEV"))
            args.replace(pos, 3, std::to_string(device));
    }
    // An earlier measurement of the same name must not survive a failed
    // run, or Quillet's move would pass it off as this one.
    {
        std::ofstream(dir / "out.pcm") << "earlier measurement";
    }
    const RunResult r = run("rec_impDS.exe", "out.pcm " + args);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    expectOneFailure(r.out, c.needsDevices ? "sound device" : "command line");
    EXPECT_FALSE(fs::exists(dir / "out.pcm"));
    EXPECT_FALSE(fs::exists(dir / "out.pcm.partial"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecorderBadInput,
    ::testing::Values(BadInput{"RateNotANumber", "fast 20 21000 3 0:0 0:0", "sample rate", false},
                      BadInput{"RateWithFraction", "48000.5 20 21000 3 0:0 0:0", "sample rate", false},
                      BadInput{"StartBelowOneHertz", "48000 0.5 21000 3 0:0 0:0", "1 Hz to half", false},
                      BadInput{"EndAboveHalfTheRate", "44100 20 23000 3 0:0 0:0", "1 Hz to half", false},
                      BadInput{"FallingRange", "48000 2000 1000 3 0:0 0:0", "must rise", false},
                      BadInput{"TooShort", "48000 20 21000 0.5 0:0 0:0", "sweep length", false},
                      BadInput{"TooLong", "48000 20 21000 600 0:0 0:0", "sweep length", false},
                      BadInput{"ChannelWithoutDevice", "48000 20 21000 3 0 0:0", "CHANNEL:DEVICE", false},
                      BadInput{"UnknownEighthArgument", "48000 20 21000 3 0:0 0:0 --reference=0",
                               "must read --timing-reference=CHANNEL", false},
                      BadInput{"ReferenceWithoutChannel", "48000 20 21000 3 0:0 0:0 --timing-reference=",
                               "must read --timing-reference=CHANNEL", false},
                      BadInput{"MissingReferenceChannel", "48000 20 21000 3 0:DEV 0:DEV --timing-reference=40",
                               "timing reference's channel 40", true},
                      BadInput{"UnknownPlaybackDevice", "48000 20 21000 3 0:99 0:DEV", "no playback device #99", true},
                      BadInput{"UnknownRecordingDevice", "48000 20 21000 3 0:DEV 0:99", "no recording device #99",
                               true},
                      BadInput{"MissingOutputChannel", "48000 20 21000 3 40:DEV 0:DEV", "Output channel 40", true},
                      BadInput{"MissingInputChannel", "48000 20 21000 3 0:DEV 40:DEV", "Input channel 40", true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Recorder, AnInterruptedRunLeavesNoFile)
{
    NEED_SERVER();
    const int device = pulseDevice();
    ASSERT_GE(device, 0);
    {
        std::ofstream(dir / "out.pcm") << "earlier measurement";
    }
    const std::string route = "0:" + std::to_string(device);
    const pid_t child = spawn({"out.pcm", "48000", "20", "21000", "60", route, route});
    ASSERT_GE(child, 0);
    // Interrupt once the sweep is playing.
    const bool playing = waitForOutput("Recording  10%");
    kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(playing) << slurp(dir / "stdout.txt");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_NE(slurp(dir / "stderr.txt").find("Interrupted"), std::string::npos);
    expectOneFailure(slurp(dir / "stdout.txt"), "interrupted");
    EXPECT_FALSE(fs::exists(dir / "out.pcm"));
    EXPECT_FALSE(fs::exists(dir / "out.pcm.partial"));
}

// The audio server that this test run started, by its own pid file; never
// any other process.
pid_t testAudioServer()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime)
        return -1;
    std::ifstream pidFile(fs::path(runtime) / "pulse" / "pid");
    pid_t pid = -1;
    if (!(pidFile >> pid) || pid <= 1)
        return -1;
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    return comm >> name && name == "pulseaudio" ? pid : -1;
}

// A server that stops for 0.4 s in mid-sweep makes the host drop audio: the
// run must fail as spoiled, keep no file and say so to Quillet.
TEST_F(Recorder, AServerThatStopsInMidSweepFailsTheRun)
{
    NEED_SERVER();
    const pid_t server = testAudioServer();
    ASSERT_GT(server, 0) << "no pid file of the test's own audio server in $XDG_RUNTIME_DIR/pulse";
    const int device = pulseDevice();
    ASSERT_GE(device, 0);
    {
        std::ofstream(dir / "out.pcm") << "earlier measurement";
    }
    const std::string route = "0:" + std::to_string(device);
    const pid_t child = spawn({"out.pcm", "48000", "20", "21000", "4", route, route});
    ASSERT_GE(child, 0);
    const bool playing = waitForOutput("Recording  30%");
    kill(server, SIGSTOP);
    usleep(400000);
    kill(server, SIGCONT);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(playing) << slurp(dir / "stdout.txt");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0) << slurp(dir / "stdout.txt");
    EXPECT_NE(slurp(dir / "stderr.txt").find("dropped"), std::string::npos) << slurp(dir / "stderr.txt");
    expectOneFailure(slurp(dir / "stdout.txt"), "dropouts");
    EXPECT_FALSE(fs::exists(dir / "out.pcm"));
    EXPECT_FALSE(fs::exists(dir / "out.pcm.partial"));
}

// A busy loop on every core, niced so the audio server still gets its turn,
// for as long as the object lives.
class CpuLoad {
public:
    CpuLoad()
    {
        const long cores = sysconf(_SC_NPROCESSORS_ONLN);
        for (long i = 0; i < cores; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                if (nice(10) == -1 && errno != 0)
                    _exit(1);
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (pid > 0)
                children.push_back(pid);
        }
    }
    ~CpuLoad()
    {
        for (pid_t pid : children)
            kill(pid, SIGKILL);
        for (pid_t pid : children)
            waitpid(pid, nullptr, 0);
    }
    CpuLoad(const CpuLoad &) = delete;
    CpuLoad &operator=(const CpuLoad &) = delete;

private:
    std::vector<pid_t> children;
};

// A mono null sink of the test's own audio server: whatever channel plays
// into it, its monitor hears on every input channel, as one microphone hears
// both speakers. Both channels take the same path, so their true relative
// delay is zero.
class MonoLoopback {
public:
    // A sink that rewinds (PulseAudio's default) rewrites audio its monitor
    // has already passed on, so what the monitor hears slips against what
    // was played.
    explicit MonoLoopback(bool rewinds = false) : name(rewinds ? "quillet_rewinding" : "quillet_mono")
    {
        const std::string command = "pactl load-module module-null-sink sink_name=" + name + " channels=1 rate=48000" +
                                    (rewinds ? "" : " norewinds=1") + " 2>/dev/null";
        FILE *p = popen(command.c_str(), "r");
        if (p) {
            if (std::fscanf(p, "%d", &module) != 1)
                module = -1;
            pclose(p);
        }
    }
    ~MonoLoopback()
    {
        if (module >= 0)
            std::system(("pactl unload-module " + std::to_string(module) + " >/dev/null 2>&1").c_str());
    }
    MonoLoopback(const MonoLoopback &) = delete;
    MonoLoopback &operator=(const MonoLoopback &) = delete;

    bool loaded() const { return module >= 0; }
    std::string environment() const { return "PULSE_SINK=" + name + " PULSE_SOURCE=" + name + ".monitor"; }

private:
    std::string name;
    int module = -1;
};

std::size_t peakSample(const std::vector<float> &ir)
{
    std::size_t at = 0;
    for (std::size_t k = 0; k < ir.size(); ++k)
        if (std::fabs(ir[k]) > std::fabs(ir[at]))
            at = k;
    return at;
}

// With the left speaker as timing reference, each run's time zero is the
// reference's arrival in that run, so the host's delay, which jumps from run
// to run on a busy machine, drops out: every run through the loopback lands
// at the pre-roll, and the right speaker keeps its true delay to the left.
TEST_F(Recorder, ATimingReferenceKeepsThePositionUnderLoad)
{
    NEED_SERVER();
    MonoLoopback loopback;
    ASSERT_TRUE(loopback.loaded());
    const int device = pulseDevice();
    ASSERT_GE(device, 0);
    const std::string in = " 0:" + std::to_string(device);
    const std::size_t preRoll = 4800;

    CpuLoad load;
    std::vector<std::size_t> peaks, arrivals;
    int spoiled = 0;
    // Left, right, left, right, left, right: five runs of one kind and both
    // speakers in turn.
    for (int run = 0; run < 6 && spoiled <= 3;) {
        const int channel = run % 2;
        const RunResult r = this->run("rec_impDS.exe",
                                      "ir.pcm 48000 20 21000 2 " + std::to_string(channel) + ":" +
                                          std::to_string(device) + in + " --timing-reference=0",
                                      loopback.environment());
        const auto lines = resultLines(r.out);
        ASSERT_EQ(lines.size(), 1u) << r.out << r.err;
        if (r.exitCode != 0 &&
            (lines[0].find("dropped") != std::string::npos || lines[0].find("stopped") != std::string::npos)) {
            // A dropout or a host that gives up under load is a spoiled run,
            // reported as one; it says nothing about the reference.
            ++spoiled;
            continue;
        }
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        const auto arrived = r.out.find("Timing reference: arrived after ");
        ASSERT_NE(arrived, std::string::npos) << r.out;
        arrivals.push_back(std::stoul(r.out.substr(arrived + 32)));
        peaks.push_back(peakSample(readFloats(dir / "ir.pcm")));
        ++run;
    }
    ASSERT_EQ(peaks.size(), 6u) << spoiled << " runs spoiled by dropouts";
    std::printf("Timing reference under load, peaks of left, right, left, ...:");
    for (const std::size_t p : peaks)
        std::printf(" %zu", p);
    std::printf(" (pre-roll %zu; %d spoiled runs retried); the reference's own delays:", preRoll, spoiled);
    for (const std::size_t a : arrivals)
        std::printf(" %zu", a);
    std::printf("\n");
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        EXPECT_LE(peaks[i], preRoll + 1) << "run " << i;
        EXPECT_GE(peaks[i], preRoll - 1) << "run " << i;
        if (i % 2 == 1) {
            EXPECT_LE(std::max(peaks[i], peaks[i - 1]) - std::min(peaks[i], peaks[i - 1]), 1u)
                << "left " << peaks[i - 1] << ", right " << peaks[i];
        }
    }
}

// Measured through a correction filter on a wire (the test server's sink
// heard by its monitor), the result is the filter as the wire carries it:
// Results' 1/6-octave curve of the measurement through the filter agrees
// within 0.1 dB from 30 Hz to 16 kHz, once the levels are matched, both with
// that of the plain measurement of the same wire convolved with the filter
// (what Results predicts) and with the filter's own curve, and the filter's
// delay shows after time zero. The low end holds only because Results'
// window takes in the band limit's ringing before the peak.
TEST_F(Recorder, MeasuredThroughAFilterOnAWireGivesTheFilterBack)
{
    NEED_SERVER();
    const int device = pulseDevice();
    ASSERT_GE(device, 0);
    const int rate = 48000;
    const std::size_t delay = 4096;
    const auto filter = CorrectionFilter::typical(rate, delay, 16384);
    ASSERT_TRUE(CorrectionFilter::write((dir / "Stereo48000SOFT.wav").c_str(), filter,
                                        CorrectionFilter::impulseAt(0, 1.0, 16384), rate));
    const std::string route = " 0:" + std::to_string(device) + " 0:" + std::to_string(device);
    // One measurement; a dropout or a stream the host stops is the host's
    // doing, which the run says, and it is made again.
    int spoiled = 0;
    const auto measure = [&](const std::string &file, const std::string &options) {
        for (;;) {
            const RunResult r =
                run("rec_impDS.exe", file + " 48000 20 21000 5" + route + " --timing-reference=0" + options);
            const auto lines = resultLines(r.out);
            EXPECT_EQ(lines.size(), 1u) << r.out << r.err;
            if (r.exitCode == 0 || lines.size() != 1 || spoiled >= 3 ||
                (lines[0].find("dropped") == std::string::npos && lines[0].find("stopped") == std::string::npos)) {
                EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
                return r;
            }
            ++spoiled;
        }
    };
    const RunResult through = measure("through.pcm", " --prefilter=Stereo48000SOFT.wav --prefilter-channel=1");
    EXPECT_NE(through.out.find("Prefilter: the sweep is played through channel 1 of Stereo48000SOFT.wav"),
              std::string::npos)
        << through.out;
    measure("plain.pcm", "");
    const auto throughIr = readFloats(dir / "through.pcm");
    const auto plainIr = readFloats(dir / "plain.pcm");
    ASSERT_EQ(throughIr.size(), 131072u);
    ASSERT_EQ(plainIr.size(), 131072u);

    const std::vector<double> measured(throughIr.begin(), throughIr.end());
    const std::vector<double> wire(plainIr.begin(), plainIr.end());
    const QVector<double> curve = ResponseAnalysis::response(measured, rate);
    const QVector<double> predicted =
        ResponseAnalysis::response(ResponseAnalysis::convolve(ResponseAnalysis::leadFaded(wire, rate), filter), rate);
    const QVector<double> own = ResponseAnalysis::wholeResponse(filter, rate);
    const QVector<double> &f = ResponseAnalysis::displayFrequencies();
    // The level is matched over the same band the gap is read in.
    const auto gapBetween = [&](const QVector<double> &one, const QVector<double> &other, double from) {
        double sum = 0.0;
        int count = 0;
        for (qsizetype i = 0; i < f.size(); ++i)
            if (f[i] >= from && f[i] <= 16000.0) {
                sum += one[i] - other[i];
                ++count;
            }
        const double level = sum / count;
        double largest = 0.0;
        for (qsizetype i = 0; i < f.size(); ++i)
            if (f[i] >= from && f[i] <= 16000.0)
                largest = std::max(largest, std::fabs(one[i] - other[i] - level));
        return largest;
    };
    const auto largestGap = [&](const QVector<double> &other, double from) { return gapBetween(curve, other, from); };
    // The plain wire on its own: flat but for its level.
    const double wireFlatness =
        gapBetween(ResponseAnalysis::response(wire, rate), QVector<double>(f.size(), 0.0), 30.0);
    EXPECT_LT(largestGap(predicted, 30.0), 0.1);
    EXPECT_LT(largestGap(own, 30.0), 0.1);
    EXPECT_LT(largestGap(own, 1000.0), 0.1);
    EXPECT_LT(wireFlatness, 0.1);
    // Time zero is the reference's arrival at the pre-roll; the filter's peak
    // comes its own delay after it.
    const std::size_t peak = peakSample(throughIr);
    EXPECT_NEAR(static_cast<double>(peak), 4800.0 + static_cast<double>(delay), 2.0);
    std::printf("Through a correction filter on a wire, 1/6 octave, levels matched: within %.4f dB of the predicted "
                "curve (30 Hz to 16 kHz); of the filter's own within %.4f dB from 1 kHz and %.4f dB from 30 Hz; "
                "peak at %zu (%d spoiled runs made again); the plain wire flat within %.4f dB (30 Hz to 16 kHz)\n",
                largestGap(predicted, 30.0), largestGap(own, 1000.0), largestGap(own, 30.0), peak, spoiled,
                wireFlatness);
}

// A loopback through a sink that rewinds slips now and then inside a run,
// by one to tens of samples, without any flag from the host (it rewinds
// after the stream underran, which a busy machine makes frequent). Every
// such run fails as dropped input with no file; the others measure what a
// sink that never rewinds measures, on the same sample and within 0.5 dB.
// How many pass depends on the machine's load and is printed, not held.
TEST_F(Recorder, ARewindingSinkFailsCleanlyOrMeasuresAsASteadyOne)
{
    NEED_SERVER();
    MonoLoopback steady, rewinding(true);
    ASSERT_TRUE(steady.loaded() && rewinding.loaded());
    const int device = pulseDevice();
    ASSERT_GE(device, 0);
    const std::string d = std::to_string(device);
    const std::string args = "ir.pcm 48000 20 21000 2 0:" + d + " 0:" + d + " --timing-reference=0";
    const auto peakOf = [&](const RunResult &r) -> std::optional<std::pair<std::size_t, float>> {
        if (r.exitCode != 0 || !fs::exists(dir / "ir.pcm"))
            return std::nullopt;
        const auto ir = readFloats(dir / "ir.pcm");
        const std::size_t at = peakSample(ir);
        return std::make_pair(at, std::fabs(ir[at]));
    };
    std::optional<std::pair<std::size_t, float>> clean;
    for (int attempt = 0; attempt < 4 && !clean; ++attempt)
        clean = peakOf(run("rec_impDS.exe", args, steady.environment()));
    ASSERT_TRUE(clean) << "no clean run on the sink that never rewinds";

    int passed = 0;
    std::string figures;
    for (int i = 0; i < 10; ++i) {
        std::ofstream(dir / "ir.pcm") << "earlier measurement";
        const RunResult r = run("rec_impDS.exe", args, rewinding.environment());
        const auto lines = resultLines(r.out);
        ASSERT_EQ(lines.size(), 1u) << r.out << r.err;
        const auto peak = peakOf(r);
        if (!peak) {
            EXPECT_NE(r.exitCode, 0);
            EXPECT_EQ(lines[0].rfind("Measurement failed: ", 0), 0u) << lines[0];
            EXPECT_FALSE(fs::exists(dir / "ir.pcm"));
            const auto error = r.err.find("Error: ");
            figures += "  failed: " + (error == std::string::npos ? lines[0] : r.err.substr(error, 140)) + "\n";
            continue;
        }
        ++passed;
        const double db = 20.0 * std::log10(peak->second / clean->second);
        EXPECT_EQ(peak->first, clean->first) << r.out;
        EXPECT_NEAR(db, 0.0, 0.5) << r.out;
        char line[128];
        std::snprintf(line, sizeof line, "  passed: peak at %zu, %+.2f dB against the steady sink\n", peak->first, db);
        figures += line;
    }
    std::printf("A rewinding sink, 10 runs with the timing reference (steady sink: peak %.4f at %zu); %d passed:\n%s",
                clean->second, clean->first, passed, figures.c_str());
}

TEST_F(Recorder, ATimingReferenceThatIsNotHeardFailsTheRun)
{
    NEED_SERVER();
    const int device = pulseDevice();
    ASSERT_GE(device, 0);
    {
        std::ofstream(dir / "ir.pcm") << "earlier measurement";
    }
    // The monitor hears channel 1 only on input 1, so input 0 never hears
    // the reference played there.
    const std::string d = std::to_string(device);
    // A host that gives up under load spoils a run before the reference is
    // ever judged; such a run says nothing here and is made again.
    RunResult r;
    for (int attempt = 0; attempt < 4; ++attempt) {
        r = run("rec_impDS.exe", "ir.pcm 48000 20 21000 1 0:" + d + " 0:" + d + " --timing-reference=1");
        const auto lines = resultLines(r.out);
        const bool spoiled = lines.size() == 1 && (lines[0].find("dropped") != std::string::npos ||
                                                   lines[0].find("stopped") != std::string::npos);
        if (!spoiled)
            break;
        std::ofstream(dir / "ir.pcm") << "earlier measurement";
    }
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("timing reference on channel 1 was not heard"), std::string::npos) << r.err;
    expectOneFailure(r.out, "no timing reference");
    EXPECT_FALSE(fs::exists(dir / "ir.pcm"));
}

enum class Stop { interrupt, terminate, closeInput };

class LevelCheckStop : public Recorder, public ::testing::WithParamInterface<Stop> {};

// The live meter's source: a reading every 100 ms of what the loopback hears
// (the noise's peak of -6 dBFS, less in a 100 ms window), until the caller
// stops it by a signal or by closing the pipe to its standard input.
TEST_P(LevelCheckStop, PrintsLevelsAtASteadyCadenceUntilStopped)
{
    NEED_SERVER();
    const int device = pulseDevice();
    ASSERT_GE(device, 0);
    const auto levelLines = [this] {
        std::vector<std::string> found;
        std::istringstream lines(slurp(dir / "stdout.txt"));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("Level: ", 0) == 0)
                found.push_back(line);
        return found;
    };
    // A host that gives up under load ends the stream before the first
    // reading; that says nothing of the cadence or the stop, so it is tried again.
    bool started = false;
    std::size_t before = 0, after = 0;
    int status = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        int input[2];
        ASSERT_EQ(pipe(input), 0);
        const std::string route = "0:" + std::to_string(device);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dup2(input[0], STDIN_FILENO);
            close(input[0]);
            close(input[1]);
            if (chdir(dir.c_str()) != 0 || !freopen("stdout.txt", "w", stdout) || !freopen("stderr.txt", "w", stderr))
                _exit(127);
            execl("./rec_impDS.exe", "rec_impDS.exe", "-c", "48000", "60", route.c_str(), route.c_str(),
                  static_cast<char *>(nullptr));
            _exit(127);
        }
        close(input[0]);
        started = waitForOutput("Level: ");
        before = levelLines().size();
        usleep(2000000);
        after = levelLines().size();
        switch (GetParam()) {
        case Stop::interrupt:
            kill(child, SIGINT);
            break;
        case Stop::terminate:
            kill(child, SIGTERM);
            break;
        case Stop::closeInput:
            break;
        }
        close(input[1]);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (started || slurp(dir / "stderr.txt").find("The sound stream stopped") == std::string::npos)
            break;
    }
    ASSERT_TRUE(started) << slurp(dir / "stdout.txt") << slurp(dir / "stderr.txt");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << slurp(dir / "stderr.txt");
    EXPECT_NE(slurp(dir / "stdout.txt")
                  .find(GetParam() == Stop::closeInput ? "Level check ended: standard input closed"
                                                       : "Level check ended: interrupted"),
              std::string::npos)
        << slurp(dir / "stdout.txt");
    // Twenty readings in two seconds; a loaded machine wakes late now and then.
    EXPECT_GE(after - before, 15u);
    EXPECT_LE(after - before, 22u);
    const auto lines = levelLines();
    ASSERT_GE(lines.size(), 10u);
    int heard = 0;
    for (const auto &line : lines) {
        double peak = 0.0, rms = 0.0;
        ASSERT_EQ(std::sscanf(line.c_str(), "Level: peak %lf dBFS, rms %lf dBFS", &peak, &rms), 2) << line;
        EXPECT_LE(rms, peak) << line;
        if (peak > -120.0) {
            ++heard;
            EXPECT_NEAR(peak, -8.0, 3.0) << line;
            // Pink noise reaches down to 20 Hz, so a 100 ms window's RMS wanders
            // by a few dB from one window to the next (-22.5 dBFS has been seen).
            EXPECT_NEAR(rms, -19.0, 4.5) << line;
        }
    }
    EXPECT_GE(heard, 10) << slurp(dir / "stdout.txt");
}

INSTANTIATE_TEST_SUITE_P(Ways, LevelCheckStop, ::testing::Values(Stop::interrupt, Stop::terminate, Stop::closeInput),
                         [](const auto &info) {
                             return std::string(info.param == Stop::interrupt   ? "SIGINT"
                                                : info.param == Stop::terminate ? "SIGTERM"
                                                                                : "ClosedInput");
                         });

TEST_F(Recorder, AnOutputFileThatCannotBeWrittenFailsBeforePlaying)
{
    const RunResult r = run("rec_impDS.exe", "no/such/folder/out.pcm 48000 20 21000 3 0:0 0:0");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("Cannot write the output file"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Recording"), std::string::npos) << r.out;
    expectOneFailure(r.out, "file not written");
}

TEST_F(Recorder, WrongArgumentCountShowsUsage)
{
    const RunResult r = run("rec_impDS.exe", "out.pcm 48000 20 21000");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.out.find("Usage"), std::string::npos);
    EXPECT_NE(r.err.find("expected -l or 7 arguments"), std::string::npos) << r.err;
}

TEST_F(Recorder, AsioBuildSaysPlainlyWhenItsHostIsMissing)
{
    // A JACK server name nobody runs, and no starting one on demand.
    const RunResult r =
        run("rec_impAsio.exe", "-l", "JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER=quillet_absent_server");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("JACK"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Device:"), std::string::npos) << r.out;
}

} // namespace
