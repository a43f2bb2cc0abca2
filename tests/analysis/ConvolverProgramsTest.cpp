// The written set-ups run by the real convolvers: BruteFIR on files, and a
// private PipeWire with its session manager. Linux programs from Debian; each
// test skips, saying so, where its programs are missing.
#include "SampleFileWriting.h"
#include "analysis/ConvolverSetups.h"
#include "analysis/SampleFiles.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// Shared by the filter files, the played impulses and the recording. The "48000" in the set-up
// names and the test sink's audio.rate have to agree with it.
constexpr int rate = 48000;

// Returns the first program not found on the PATH, or an empty string when all are there, so that
// the skip message can name it.
QString missingProgram(const QStringList &programs)
{
    for (const QString &program : programs)
        if (QStandardPaths::findExecutable(program).isEmpty())
            return program;
    return {};
}

// A filter with distinct taps on each channel, so that a swapped or shifted
// channel cannot pass for the right one.
struct TestFilter {
    std::vector<double> left, right;
    // The length has to exceed 117 for the last left tap to lie after tap 110: 6000 puts it at
    // 5993, 512 at 505. That late tap shows whether the end of the filter is played too.
    TestFilter(std::size_t length) : left(length, 0.0), right(length, 0.0)
    {
        // Tap 10 is the first that is not zero on both channels. The tests line up recorded sound
        // with the filter by it, so moving it means changing the tens in their offsets as well.
        left[10] = 1.0;
        left[110] = 0.6;
        left[length - 7] = -0.3;
        right[10] = 0.5;
        right[50] = 0.25;
    }
};

// A program the test started, ended when the test ends, however it ends.
class Started {
public:
    // Blocks for up to five seconds until the program runs; `started` stays false if it does not.
    // Errors go into the same log as normal output, which failure messages can then quote.
    Started(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
            const QString &logPath)
    {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardOutputFile(logPath);
        process.start(program, arguments);
        started = process.waitForStarted(5000);
    }
    ~Started() { stop(); }
    // Asks the program to end and kills it only if it has not done so within five seconds. A
    // second call finds it not running and returns, so a test may stop a program early and leave
    // the destructor to call this again.
    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    bool started = false;
    QProcess process;
};

// Polls every 100 ms. The condition is tested before the deadline, so one that already holds
// succeeds at once, and the last poll still counts when time ran out during the sleep.
bool waitUntil(const std::function<bool()> &done, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
    return true;
}

// Runs a program to its end and returns its output and errors together. One that overruns the time
// is killed and what it wrote so far is returned; one that cannot start gives an empty string. The
// exit status is not passed on, so callers judge by the output or by the files written.
QString run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
            int milliseconds = 10000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(milliseconds)) {
        process.kill();
        process.waitForFinished(5000);
    }
    return QString::fromUtf8(process.readAll());
}

// Level of `got` against `expected` in dB over the expected samples, and the
// largest sample difference.
struct Match {
    double levelDb;
    double largestDifference;
};

// Sums energy only over the samples of `expected`, so what follows them in `got` does not count.
// `expected` must not be all zero, as its energy is the divisor.
Match compare(const std::vector<double> &got, std::size_t offset, const std::vector<double> &expected)
{
    double gotEnergy = 0, expectedEnergy = 0, largest = 0;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        // Samples past the end of `got` count as silence, so a recording cut short shows up as a
        // lower level instead of being read out of bounds.
        const double g = offset + k < got.size() ? got[offset + k] : 0.0;
        gotEnergy += g * g;
        expectedEnergy += expected[k] * expected[k];
        largest = std::max(largest, std::fabs(g - expected[k]));
    }
    // A ratio of energies, hence 10 rather than 20: half the amplitude is a quarter of the energy,
    // about -6.02 dB. A silent `got` gives minus infinity, which fails the level check.
    return {10 * std::log10(gotEnergy / expectedEnergy), largest};
}

std::vector<double> scaled(const std::vector<double> &h, double factor)
{
    std::vector<double> out(h);
    for (double &x : out)
        x *= factor;
    return out;
}

// Returns the size of `x` when no sample exceeds the level, so a result equal to the size means
// silence.
std::size_t firstAbove(const std::vector<double> &x, double level)
{
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > level)
            return i;
    return x.size();
}

// Keeps the tool folder and a home folder inside one temporary folder. Programs are started with
// HOME pointing there, so they do not take settings from the home of whoever runs the tests.
class ConvolverPrograms : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // A tool folder name the configurations must quote rather than trip over.
        root = dir.path() + QStringLiteral("/My Tools é 'x'");
        home = dir.path() + QStringLiteral("/home");
        ASSERT_TRUE(QDir().mkpath(home));
    }
    // Writes the filter first, under the folder and name that the rate and type passed to
    // ConvolverSetups::write() lead to. It uses `root` as it stands at the call, so a test can
    // choose another folder beforehand.
    ConvolverSetups::Outcome writeSetups(const TestFilter &filter)
    {
        SampleFileWriting::write(root + QStringLiteral("/ConvolverFilters/Stereo48000SOFT.wav"),
                                 SampleFileWriting::wav(filter.left, filter.right, rate));
        return ConvolverSetups::write({root, QStringLiteral("48000"), QStringLiteral("SOFT")}, home);
    }
    QString file(const QString &suffix) const
    {
        return root + QStringLiteral("/ConvolverFilters/Stereo48000SOFT") + suffix;
    }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        return env;
    }

    // Deleted with its contents when the fixture goes. Programs held as locals of a test body have
    // ended by then, as the locals are destroyed first.
    QTemporaryDir dir;
    QString root, home;
};

// Swaps the sound devices in the written configuration for raw files, lets brutefir filter an
// impulse, and compares the output with the filter's own taps scaled by the impulse and the
// preamp.
TEST_F(ConvolverPrograms, BruteFirPlaysAnImpulseAsTheFilterTurnedDownByThePreamp)
{
    if (const QString missing = missingProgram({QStringLiteral("brutefir")}); !missing.isEmpty())
        GTEST_SKIP() << "BruteFIR is not installed here (no " << missing.toStdString() << " on the PATH).";
    // Longer than one partition, so the set-up's partitioning is exercised too.
    const TestFilter filter(6000);
    const auto outcome = writeSetups(filter);
    ASSERT_TRUE(outcome.failure.isEmpty()) << outcome.failure.toStdString();
    const double preamp = outcome.headroom.recommendedPreampDb;
    // The left taps can add up to at most 1.0 + 0.6 + 0.3 = 1.9, or 5.58 dB. Half a decibel more
    // is 6.08, and rounding up to the next half gives 6.5.
    ASSERT_DOUBLE_EQ(preamp, -6.5);

    // Only the sound input and output change: from ALSA to files.
    QString config = QString::fromUtf8(SampleFileWriting::read(file(QStringLiteral(".brutefir"))));
    const QString inPath = dir.path() + QStringLiteral("/in.raw"), outPath = dir.path() + QStringLiteral("/out.raw");
    // Each pattern runs past two closing "};": the first ends the nested device block, the second
    // the whole input or output. No other braces may stand inside the block.
    const QRegularExpression input(QStringLiteral("input \"left\", \"right\" \\{[^}]*\\};[^}]*\\};"));
    const QRegularExpression output(QStringLiteral("output \"left\", \"right\" \\{[^}]*\\};[^}]*\\};"));
    // A replace without a match would leave the configuration unchanged without a word, and
    // brutefir would then open the sound device.
    ASSERT_TRUE(config.contains(input) && config.contains(output)) << config.toStdString();
    config.replace(input, QStringLiteral("input \"left\", \"right\" { device: \"file\" { path: \"%1\"; }; "
                                         "sample: \"FLOAT_LE\"; channels: 2/0,1; };")
                              .arg(inPath));
    config.replace(output, QStringLiteral("output \"left\", \"right\" { device: \"file\" { path: \"%1\"; }; "
                                          "sample: \"FLOAT_LE\"; channels: 2/0,1; };")
                               .arg(outPath));
    const QString configPath = dir.path() + QStringLiteral("/files.brutefir");
    SampleFileWriting::write(configPath, config.toUtf8());

    // Half-scale impulses on both channels, then silence for the filter's tail.
    const std::size_t length = 4 * 8192;
    std::vector<double> interleaved(2 * length, 0.0);
    // Samples alternate left, right, so elements 0 and 1 are the two channels of the first frame.
    interleaved[0] = interleaved[1] = 0.5;
    SampleFileWriting::write(inPath, SampleFileWriting::rawFloats(interleaved));

    const QString log = run(QStringLiteral("brutefir"), {configPath}, environment(), 120000);
    const QByteArray bytes = SampleFileWriting::read(outPath);
    // Two channels of 7000 frames at 4 bytes a sample are 56000 bytes: the 6000 taps of the filter
    // and up to 1000 frames of delay. Less than that means brutefir did not get through, and its
    // log says more.
    ASSERT_GE(bytes.size(), qsizetype(2 * 7000 * 4)) << log.toStdString();
    std::vector<double> left, right;
    // Eight bytes make one frame, the left float first and the right one four bytes on. The bound
    // leaves out an incomplete frame at the end.
    for (qsizetype i = 0; i + 8 <= bytes.size(); i += 8) {
        left.push_back(qFromLittleEndian<float>(bytes.constData() + i));
        right.push_back(qFromLittleEndian<float>(bytes.constData() + i + 4));
    }
    // The impulse of 0.5 times the preamp: -6.5 dB is a factor of about 0.473, so a tap of 1.0
    // should come out near 0.237.
    const double factor = 0.5 * std::pow(10.0, preamp / 20.0);
    // BruteFIR may delay its output by whole blocks; the filter's first tap finds it.
    const std::size_t offset = firstAbove(left, 0.01) - 10;
    // The offset found on the left serves both channels, so a right channel shifted against the
    // left fails as well.
    for (const auto &[got, expected] : {std::pair{&left, &filter.left}, std::pair{&right, &filter.right}}) {
        const Match m = compare(*got, offset, scaled(*expected, factor));
        // Level alone would accept a wrong shape of equal energy, so the largest difference
        // between single samples is checked too.
        EXPECT_NEAR(m.levelDb, 0.0, 0.01);
        EXPECT_LT(m.largestDifference, 1e-4);
    }
}

// A PipeWire of its own: its own runtime folder, configuration folder and
// session bus, nothing of a user session.
class PrivatePipeWire {
public:
    // Prepares the folders, the environment and the test sink but starts nothing. That leaves room
    // to add further configuration to dropIns() before start().
    explicit PrivatePipeWire(const QString &base) : base(base)
    {
        QDir().mkpath(runtime());
        // The XDG rules ask for a runtime folder that only its owner can use.
        QFile::setPermissions(runtime(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir().mkpath(dropIns());
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), base + QStringLiteral("/config"));
        env.insert(QStringLiteral("HOME"), base);
        // Has to be the same address that start() hands to dbus-daemon, or the programs would look
        // for a bus that is not there.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + runtime() + QStringLiteral("/bus"));
        // Nothing may lead it to another server or configuration.
        for (const char *name :
             {"PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR", "PIPEWIRE_CONFIG_DIR", "PIPEWIRE_CONFIG_NAME"})
            env.remove(QString::fromLatin1(name));
        // The sink everything ends in, at the filter's rate; its monitor is the test recording.
        SampleFileWriting::write(dropIns() + QStringLiteral("/test-sink.conf"),
                                 "context.objects = [ { factory = adapter args = { factory.name = "
                                 "support.null-audio-sink node.name = \"testsink\" media.class = Audio/Sink "
                                 "audio.position = [ FL FR ] audio.rate = 48000 } } ]\n");
    }
    QString runtime() const { return base + QStringLiteral("/runtime"); }
    // PipeWire merges the .conf files of this folder into its main configuration, so the defaults
    // stay in force beside the sink and the filter.
    QString dropIns() const { return base + QStringLiteral("/config/pipewire/pipewire.conf.d"); }
    // Starts the bus, the server and its session manager; false with the
    // reason in `why` when one does not come up in time.
    bool start(QString *why)
    {
        // The order matters: the server and the session manager are pointed at this bus, and the
        // manager needs the server's socket. With --nofork the daemon stays the child process that
        // stop() can end.
        bus = std::make_unique<Started>(
            QStringLiteral("dbus-daemon"),
            QStringList{QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--address=unix:path=") + runtime() + QStringLiteral("/bus")},
            env, base + QStringLiteral("/dbus.log"));
        if (!waitUntil([&] { return QFileInfo::exists(runtime() + QStringLiteral("/bus")); }, 10000))
            return *why = QStringLiteral("the session bus did not start"), false;
        server = std::make_unique<Started>(QStringLiteral("pipewire"), QStringList{}, env,
                                           base + QStringLiteral("/pipewire.log"));
        // pipewire-0 is the default name of the server's socket; its appearance shows that clients
        // can find it.
        if (!waitUntil([&] { return QFileInfo::exists(runtime() + QStringLiteral("/pipewire-0")); }, 10000))
            return *why = QStringLiteral("PipeWire did not start: ") +
                          QString::fromUtf8(SampleFileWriting::read(base + QStringLiteral("/pipewire.log"))),
                   false;
        // Not waited for here. That it works shows in the links it makes, which the test waits
        // for.
        manager = std::make_unique<Started>(QStringLiteral("wireplumber"), QStringList{}, env,
                                            base + QStringLiteral("/wireplumber.log"));
        return true;
    }
    // Runs pw-link afresh on each call, in the private environment, so it lists the ports of this
    // server as they are at that moment.
    QString links() const { return run(QStringLiteral("pw-link"), {QStringLiteral("-l")}, env); }
    QString outputs() const { return run(QStringLiteral("pw-link"), {QStringLiteral("-o")}, env); }

    QString base;
    QProcessEnvironment env;
    // Ended in the reverse order of starting.
    std::unique_ptr<Started> bus, server, manager, other;
    ~PrivatePipeWire()
    {
        // Clients go before the server and the server before the bus. Resetting a pointer that was
        // never set does nothing, so this also holds after a start that failed halfway.
        for (auto *p : {&other, &manager, &server, &bus})
            p->reset();
    }
};

// Loads the written filter chain into a private server, plays an impulse into the filter's node,
// records what reaches the sink, and compares that with the filter's taps.
TEST_F(ConvolverPrograms, PipeWirePlaysThroughTheWrittenFilterChain)
{
    const QStringList needed{QStringLiteral("pipewire"), QStringLiteral("wireplumber"), QStringLiteral("pw-cat"),
                             QStringLiteral("pw-link"), QStringLiteral("dbus-daemon")};
    if (const QString missing = missingProgram(needed); !missing.isEmpty())
        GTEST_SKIP() << "PipeWire's programs are not all installed here (no " << missing.toStdString()
                     << " on the PATH).";
    // A quote too, which PipeWire's strings must carry escaped (BruteFIR's cannot).
    root = dir.path() + QStringLiteral("/My \"Tools\" é 'x' {a = b}");
    const TestFilter filter(512);
    const auto outcome = writeSetups(filter);
    ASSERT_TRUE(outcome.failure.isEmpty()) << outcome.failure.toStdString();

    PrivatePipeWire pipewire(dir.path() + QStringLiteral("/pw"));
    // Has to happen before start(), since the server reads its configuration when it starts.
    ASSERT_TRUE(QFile::copy(file(QStringLiteral(".pipewire.conf")),
                            pipewire.dropIns() + QStringLiteral("/Stereo48000SOFT.pipewire.conf")));
    QString why;
    ASSERT_TRUE(pipewire.start(&why)) << why.toStdString();
    // The session manager links the filter's output to the only sink.
    const QString node = QStringLiteral("quillet_stereo48000soft");
    // The server's socket appears before the links do, and sound played too early would not reach
    // the sink. The text matched is how pw-link lists a link: the output port, then the input it
    // feeds, indented below.
    ASSERT_TRUE(waitUntil(
        [&] {
            return pipewire.links().contains(node + QStringLiteral("_output:output_FR\n  |-> testsink:playback_FR"));
        },
        20000))
        << pipewire.links().toStdString()
        << SampleFileWriting::read(pipewire.base + QStringLiteral("/pipewire.log")).toStdString();

    // One second with impulses of 0.8 at its middle, played into the filter
    // while the sink's monitor records.
    std::vector<double> play(rate, 0.0);
    // Sample 24000, so half a second of silence lies before the impulse and half a second after
    // it.
    play[rate / 2] = 0.8;
    const QString playPath = dir.path() + QStringLiteral("/play.wav");
    const QString recordPath = dir.path() + QStringLiteral("/record.wav");
    SampleFileWriting::write(playPath, SampleFileWriting::wav(play, play, rate));
    // With stream.capture.sink the recorder takes what the sink plays instead of looking for a
    // source such as a microphone.
    Started recording(QStringLiteral("pw-cat"),
                      {QStringLiteral("--record"), QStringLiteral("--target"), QStringLiteral("testsink"),
                       QStringLiteral("-P"), QStringLiteral("{ stream.capture.sink = true }"), QStringLiteral("--rate"),
                       QString::number(rate), QStringLiteral("--channels"), QStringLiteral("2"),
                       QStringLiteral("--format"), QStringLiteral("f32"), recordPath},
                      pipewire.env, dir.path() + QStringLiteral("/record.log"));
    ASSERT_TRUE(recording.started);
    // Gives the recorder time to be connected before anything is played.
    QThread::msleep(500);
    run(QStringLiteral("pw-cat"), {QStringLiteral("--playback"), QStringLiteral("--target"), node, playPath},
        pipewire.env, 20000);
    // The end of the filtered sound may still be in buffers when the player exits, so the recorder
    // runs on a little.
    QThread::msleep(500);
    // The recorder must have ended before its file is read.
    recording.stop();

    const SampleFiles::Stereo recorded = SampleFiles::readStereoFilter(recordPath, rate);
    ASSERT_TRUE(recorded.ok()) << recorded.fault.toStdString();
    // Where the impulse falls in the recording depends on when each program got going, so the
    // first loud left sample marks the place.
    const std::size_t offset = firstAbove(recorded.left, 0.01);
    ASSERT_LT(offset, recorded.left.size()) << "nothing came out of the filter";
    const double factor = 0.8 * std::pow(10.0, outcome.headroom.recommendedPreampDb / 20.0);
    // That sample is tap 10, so the ten silent taps ahead of it are dropped from both channels.
    // The right channel is cut at the same place, which keeps a shift between the channels
    // visible.
    const std::vector<double> expectedLeft(filter.left.begin() + 10, filter.left.end());
    const std::vector<double> expectedRight(filter.right.begin() + 10, filter.right.end());
    for (const auto &[got, expected] :
         {std::pair{&recorded.left, &expectedLeft}, std::pair{&recorded.right, &expectedRight}}) {
        const Match m = compare(*got, offset, scaled(*expected, factor));
        EXPECT_NEAR(m.levelDb, 0.0, 0.01);
        EXPECT_LT(m.largestDifference, 1e-4);
    }

    // The trial file runs the same filter as a PipeWire client of its own.
    pipewire.other = std::make_unique<Started>(
        QStringLiteral("pipewire"), QStringList{QStringLiteral("-c"), file(QStringLiteral(".pipewire-trial.conf"))},
        pipewire.env, dir.path() + QStringLiteral("/trial.log"));
    // Checks only that the trial's output port appears on the running server; no sound is played
    // through it.
    EXPECT_TRUE(
        waitUntil([&] { return pipewire.outputs().contains(node + QStringLiteral("_trial_output:output_FL")); }, 20000))
        << SampleFileWriting::read(dir.path() + QStringLiteral("/trial.log")).toStdString();
}

} // namespace
