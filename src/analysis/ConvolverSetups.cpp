/*
 * Turns one finished stereo filter into ready-to-use set-ups for several convolvers. Data runs one
 * way: write() reads the WAV once, works out its headroom, and hands both to one set-up function
 * per convolver through a shared Context. Those functions get their configuration from the public
 * text builders, which touch no audio data, and put files in place through written(). A set-up
 * that fails carries its own reason and doesn't stop the others, whereas an unreadable filter ends
 * the run before anything is written. The headroom goes into the filter's record last.
 */
#include "ConvolverSetups.h"

#include "analysis/FftPlans.h"
#include "analysis/SampleFiles.h"
#include "engine/RunRecord.h"
#include "settings/SamplingRate.h"
#include "tools/CheckedWrite.h"
#include "tools/ToolFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {

// BruteFIR splits a filter into partitions of this many taps: short enough
// for a modest latency, long enough that the partitions stay few.
constexpr int brutefirPartition = 4096;

// The common stem of the files, node names and descriptions made here: rate "48000" and name
// "SOFT" give "Stereo48000SOFT". It has no extension, so callers add their own.
QString baseName(const ConvolverSetups::Filter &filter)
{
    return QStringLiteral("Stereo") + filter.rate + filter.name;
}

// The preamp as a plain factor, for PipeWire's convolver, whose gain is a multiplier and not
// decibels. Nine significant digits are enough to carry any 32-bit float through text unchanged.
QString factorText(double preampDb)
{
    return QString::number(preampFactor(preampDb), 'g', 9);
}

// Quillet's own file names only: never a path, so a comment line can hold them.
QString rateLines(const ConvolverSetups::Filter &filter, const QString &commentMark)
{
    // Each line starts with the caller's mark and ends in a line break, so the text can stand in
    // front of configuration lines. With an empty mark the same text serves as prose in write().
    QString text = commentMark + QStringLiteral("The player or sound server must run at ") + filter.rate +
                   QStringLiteral(" Hz: this filter is made for that rate only.\n");
    // Looked up on disk at each call, so the list reflects the moment the set-up is written.
    // Filters made later at other rates don't appear until it is written again.
    const QStringList others = ConvolverSetups::otherRates(filter);
    text += commentMark +
            (others.isEmpty() ? QStringLiteral("Quillet has made this filter at no other rate yet.")
                              : QStringLiteral("The same filter at other rates: ") + others.join(QStringLiteral(", ")) +
                                    QLatin1Char('.')) +
            QLatin1Char('\n');
    return text;
}

// Lower-cases the stem and replaces what isn't an ASCII letter, digit or underscore:
// "Stereo48000CUSTOM_3" becomes "quillet_stereo48000custom_3".
QString nodeName(const ConvolverSetups::Filter &filter)
{
    QString name = QStringLiteral("quillet_") + baseName(filter).toLower();
    // pipewireText() puts this name between quotes without escaping it, so no quote, backslash or
    // space may survive here. The test against 128 is needed because isLetterOrNumber() also
    // accepts letters outside ASCII.
    for (QChar &c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_'))
            c = QLatin1Char('_');
    return name;
}

// Whether a path can stand between double quotes in a BruteFIR configuration unchanged. Control
// characters are turned down too, line breaks among them.
bool nameableInBrutefir(const QString &path)
{
    // BruteFIR's strings run to the next quote and its comments from any '#',
    // with no way to escape either.
    return std::none_of(path.begin(), path.end(), [](QChar c) {
        return c == QLatin1Char('"') || c == QLatin1Char('#') || c.unicode() < 0x20 || c.unicode() == 0x7f;
    });
}

// One channel as headerless 32-bit little-endian floats, the FLOAT_LE format that brutefirText()
// declares. `length` counts samples, not bytes, and must be at least samples.size(), because the
// loop writes every sample into a buffer of that length.
QByteArray rawFloats(const std::vector<double> &samples, std::size_t length)
{
    // Filled with zeros first, so whatever lies beyond the last sample is silence and lengthens
    // the filter without changing its sound.
    QByteArray bytes(qsizetype(length * 4), '\0');
    for (std::size_t i = 0; i < samples.size(); ++i)
        qToLittleEndian(float(samples[i]), bytes.data() + i * 4);
    return bytes;
}

// Puts the files in place in the order of `files` and stops at the first failure. `paths` is only
// what the user is shown, so its order may differ from the writing order.
ConvolverSetups::Setup written(const QString &convolver, const QStringList &paths, const QString &instructions,
                               const QVector<std::pair<QString, QByteArray>> &files)
{
    ConvolverSetups::Setup setup{convolver, {}, instructions, {}};
    for (const auto &[path, bytes] : files) {
        // A value here is the cause of a failure. Files placed before it stay where they are, but
        // the set-up lists none, since `files` is filled only after all have succeeded.
        if (const auto error = CheckedWrite::replace(path, bytes)) {
            setup.failure = QDir::toNativeSeparators(path) + QStringLiteral(": ") + *error;
            return setup;
        }
    }
    for (const QString &path : paths)
        setup.files << QDir::toNativeSeparators(path);
    return setup;
}

// A set-up for which no file is listed. `why` must not be empty, because Setup::ok() judges by the
// failure text alone.
ConvolverSetups::Setup refused(const QString &convolver, const QString &why)
{
    return {convolver, {}, {}, why};
}

} // namespace

QString ConvolverSetups::spaJsonString(const QString &text)
{
    QString quoted = QStringLiteral("\"");
    for (QChar c : text) {
        // The backslash has to be escaped as well as the quote: a text ending in one would
        // otherwise escape the closing quote and run on into the configuration.
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\') + QString(c);
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            quoted += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            quoted += c;
    }
    return quoted + QLatin1Char('"');
}

QString ConvolverSetups::preampText(double preampDb)
{
    return RunRecord::decibelsText(preampDb);
}

// Tries each known rate in the order of SamplingRates::all and keeps those whose filter file
// exists. The result is empty when there are none.
QStringList ConvolverSetups::otherRates(const Filter &filter)
{
    QStringList found;
    for (SamplingRate rate : SamplingRates::all) {
        const QString text = SamplingRates::text(rate);
        // The comparison is by text, so filter.rate must be spelled as SamplingRates::text()
        // spells it for the filter's own rate to be left out.
        if (text == filter.rate)
            continue;
        const QString name = ToolFolder::stereoFilterName(text, filter.name);
        // The check needs the file-system form of the path, while the list gets the bare file
        // name, which rateLines() can put in a comment line.
        if (QFileInfo(ToolFolder::fileSystemPath(ToolFolder::stereoFilterFile(filter.root, text, filter.name)))
                .isFile())
            found << name;
    }
    return found;
}

// Builds either a fragment for the running PipeWire or, with `standAlone`, a whole configuration
// for a second process. Both share the filter-chain part, so a change there reaches the installed
// and the trial version alike.
QString ConvolverSetups::pipewireText(const QString &wavPath, const Filter &filter, double preampDb, bool standAlone)
{
    const QString description = spaJsonString(QStringLiteral("Room correction ") + baseName(filter));
    // The suffix keeps the trial's nodes apart from the installed ones when both are present at
    // the same time.
    const QString node = nodeName(filter) + (standAlone ? QStringLiteral("_trial") : QString());
    const QString file = spaJsonString(wavPath);
    QString text = QStringLiteral("# Quillet: the room correction ") + baseName(filter) +
                   QStringLiteral(".wav as a PipeWire filter-chain, turned down by ") +
                   QString::number(-preampDb, 'f', 1) + QStringLiteral(" dB so that its boosts cannot clip.\n") +
                   rateLines(filter, QStringLiteral("# "));
    // A process started with its own configuration gets nothing from the usual one, so the trial
    // must name the plugin libraries here and load the basic modules below. The fragment joins a
    // PipeWire that already has them.
    if (standAlone) {
        text += QStringLiteral("# A trial beside the running PipeWire, until Ctrl+C: pipewire -c <this file>\n"
                               "context.spa-libs = {\n"
                               "    audio.convert.* = audioconvert/libspa-audioconvert\n"
                               "    support.*       = support/libspa-support\n"
                               "}\n");
    } else {
        text += QStringLiteral("# Copy it to ~/.config/pipewire/pipewire.conf.d/, run\n"
                               "#     systemctl --user restart pipewire\n"
                               "# and choose \"Room correction ") +
                baseName(filter) + QStringLiteral("\" as the sound output.\n");
    }
    text += QStringLiteral("context.modules = [\n");
    if (standAlone) {
        text += QStringLiteral("    { name = libpipewire-module-rt flags = [ ifexists nofail ] }\n"
                               "    { name = libpipewire-module-protocol-native }\n"
                               "    { name = libpipewire-module-client-node }\n"
                               "    { name = libpipewire-module-adapter }\n");
    }
    // The preamp is applied inside the convolvers, with the same factor on both sides, so the
    // balance between left and right is kept.
    const QString gain = factorText(preampDb);
    // Two mono convolvers read the same WAV, channel 0 for the left and channel 1 for the right.
    // The order of `inputs` and `outputs` must follow `audio.position`, or the sides would be
    // swapped. The capture side is the sink that players see; the playback side sends the result
    // on.
    text += QStringLiteral("    { name = libpipewire-module-filter-chain\n"
                           "        args = {\n"
                           "            node.description = ") +
            description +
            QStringLiteral("\n"
                           "            media.name       = ") +
            description +
            QStringLiteral("\n"
                           "            audio.channels   = 2\n"
                           "            audio.position   = [ FL FR ]\n"
                           "            filter.graph = {\n"
                           "                nodes = [\n"
                           "                    { type = builtin label = convolver name = left\n"
                           "                      config = { filename = ") +
            file + QStringLiteral(" channel = 0 gain = ") + gain +
            QStringLiteral(" } }\n"
                           "                    { type = builtin label = convolver name = right\n"
                           "                      config = { filename = ") +
            file + QStringLiteral(" channel = 1 gain = ") + gain +
            QStringLiteral(" } }\n"
                           "                ]\n"
                           "                inputs  = [ \"left:In\" \"right:In\" ]\n"
                           "                outputs = [ \"left:Out\" \"right:Out\" ]\n"
                           "            }\n"
                           "            capture.props  = { node.name = \"") +
            node +
            QStringLiteral("\" media.class = Audio/Sink }\n"
                           "            playback.props = { node.name = \"") +
            node +
            QStringLiteral("_output\" node.passive = true }\n"
                           "        }\n"
                           "    }\n"
                           "]\n");
    return text;
}

// Only builds the text; the raw files it names are written by brutefirSetup(), which must pad them
// to the length declared here.
std::optional<QString> ConvolverSetups::brutefirText(const QString &leftPath, const QString &rightPath, int taps,
                                                     const Filter &filter, double preampDb)
{
    if (!nameableInBrutefir(leftPath) || !nameableInBrutefir(rightPath))
        return std::nullopt;
    // A filter shorter than one full partition gets the next power of two instead: 1000 taps give
    // 1024, while 5000 taps give 4096. Zero taps count as one, so the division below never has a
    // zero divisor.
    const int partition = std::min(brutefirPartition, int(FftPlans::powerOfTwoAtLeast(std::size_t(std::max(taps, 1)))));
    // Rounds up so that the last taps aren't cut off: 5000 taps in partitions of 4096 need 2, and
    // 65536 need exactly 16.
    const int partitions = std::max(1, (taps + partition - 1) / partition);
    // BruteFIR takes attenuation, not gain, after the slash in `from_inputs`, so the sign is
    // turned: a preamp of -7.5 dB is written as 7.5.
    const QString attenuation = QString::number(-preampDb, 'f', 1);
    QString text = QStringLiteral("# Quillet: the room correction ") + baseName(filter) +
                   QStringLiteral(".wav for BruteFIR, turned down by ") + attenuation +
                   QStringLiteral(" dB so that its boosts cannot clip.\n") + rateLines(filter, QStringLiteral("# ")) +
                   QStringLiteral("# Run: brutefir <this file>. Sound comes in from the ALSA loopback (the player\n"
                                  "# plays to hw:Loopback,0) and goes out to the first sound card; change the two\n"
                                  "# device lines to suit.\n");
    text += QStringLiteral("sampling_rate: ") + filter.rate + QStringLiteral(";\nfilter_length: ") +
            QString::number(partition) + QLatin1Char(',') + QString::number(partitions) +
            QStringLiteral(";\nfloat_bits: 32;\noverflow_warnings: true;\nshow_progress: false;\n\n");
    // These names tie the parts together: each is at once a coefficient set, an input, an output
    // and a filter. The input and output blocks below spell them out, so a change here must be
    // made there too.
    const QString channels[] = {QStringLiteral("left"), QStringLiteral("right")};
    const QString paths[] = {leftPath, rightPath};
    for (int i = 0; i < 2; ++i)
        text += QStringLiteral("coeff \"") + channels[i] + QStringLiteral("\" {\n        filename: \"") + paths[i] +
                QStringLiteral("\";\n        format: \"FLOAT_LE\";\n};\n");
    // The player writes to one side of the ALSA loopback, hw:Loopback,0, and BruteFIR reads the
    // same sound from the other, hw:Loopback,1.
    text += QStringLiteral("\ninput \"left\", \"right\" {\n"
                           "        device: \"alsa\" { device: \"hw:Loopback,1\"; ignore_xrun: true; };\n"
                           "        sample: \"AUTO\";\n"
                           "        channels: 2/0,1;\n"
                           "};\n\n"
                           "output \"left\", \"right\" {\n"
                           "        device: \"alsa\" { device: \"hw:0,0\"; ignore_xrun: true; };\n"
                           "        sample: \"AUTO\";\n"
                           "        channels: 2/0,1;\n"
                           "};\n");
    for (const QString &channel : channels)
        text += QStringLiteral("\nfilter \"") + channel + QStringLiteral("\" {\n        from_inputs: \"") + channel +
                QStringLiteral("\"/") + attenuation + QStringLiteral(";\n        to_outputs: \"") + channel +
                QStringLiteral("\";\n        coeff: \"") + channel + QStringLiteral("\";\n};\n");
    return text;
}

// Two lines, the preamp and the convolution, or nothing when the path holds a control character.
// The path needs no quotes, even with spaces in it.
std::optional<QString> ConvolverSetups::equalizerApoText(const QString &wavPath, double preampDb)
{
    // A Convolution line takes the rest of the line as the file's name, so
    // only a line break could change what it does.
    if (std::any_of(wavPath.begin(), wavPath.end(), [](QChar c) { return c.unicode() < 0x20; }))
        return std::nullopt;
    // QString::number() ignores the locale and writes an ordinary hyphen and a point, as a
    // configuration needs. preampText() is for people and must not be used here.
    return QStringLiteral("Preamp: ") + QString::number(preampDb, 'f', 1) + QStringLiteral(" dB\nConvolution: ") +
           QDir::toNativeSeparators(wavPath) + QLatin1Char('\n');
}

QString ConvolverSetups::easyEffectsImpulseFolder(const QString &home)
{
    const QString flatpak = home + QStringLiteral("/.var/app/com.github.wwmm.easyeffects/config/easyeffects");
    // Tests the configuration folder and not `irs` below it, which may not exist yet;
    // easyEffectsSetup() creates it when needed.
    if (QFileInfo(flatpak).isDir())
        return flatpak + QStringLiteral("/irs");
    return home + QStringLiteral("/.config/easyeffects/irs");
}

namespace {

// Narrows both channels to floats for the headroom calculation. write() and recordHeadroom() both
// go through here, so they record the same figures for the same filter.
Headroom headroomOf(const SampleFiles::Stereo &samples, int rate)
{
    return filterHeadroom({std::vector<float>(samples.left.begin(), samples.left.end()),
                           std::vector<float>(samples.right.begin(), samples.right.end())},
                          rate);
}

// What the set-up functions share for one filter. It holds references to the filter and its
// samples, so it must not outlive either. `folder` is the one that holds `wavPath`, and `preampDb`
// is the recommended preamp.
struct Context {
    const ConvolverSetups::Filter &filter;
    const SampleFiles::Stereo &samples;
    QString folder;
    QString wavPath;
    double preampDb;
};

// A path beside the WAV with the filter's stem, such as Stereo48000SOFT.brutefir. Each file needs
// its own suffix, or one set-up would overwrite another's.
QString pathIn(const Context &c, const QString &suffix)
{
    return c.folder + QLatin1Char('/') + baseName(c.filter) + suffix;
}

ConvolverSetups::Setup pipewireSetup(const Context &c)
{
    const QString installed = pathIn(c, QStringLiteral(".pipewire.conf"));
    const QString trial = pathIn(c, QStringLiteral(".pipewire-trial.conf"));
    // The values go in through a single arg() call, which replaces all the markers at once. With
    // chained calls, a "%2" inside a folder name would be taken for a marker.
    const QString instructions =
        QStringLiteral("Copy %1 to ~/.config/pipewire/pipewire.conf.d/ and run \"systemctl --user restart pipewire\"; "
                       "then choose \"Room correction %2\" as the sound output. To try it first without installing "
                       "anything, run \"pipewire -c %3\" and stop it with Ctrl+C.")
            .arg(QFileInfo(installed).fileName(), baseName(c.filter), QDir::toNativeSeparators(trial));
    return written(QStringLiteral("PipeWire"), {installed, trial}, instructions,
                   {{installed, ConvolverSetups::pipewireText(c.wavPath, c.filter, c.preampDb, false).toUtf8()},
                    {trial, ConvolverSetups::pipewireText(c.wavPath, c.filter, c.preampDb, true).toUtf8()}});
}

ConvolverSetups::Setup brutefirSetup(const Context &c)
{
    const QString config = pathIn(c, QStringLiteral(".brutefir"));
    const QString left = pathIn(c, QStringLiteral(".brutefir-left.raw"));
    const QString right = pathIn(c, QStringLiteral(".brutefir-right.raw"));
    // The longer channel decides, as a single filter_length covers both.
    const std::size_t taps = std::max(c.samples.left.size(), c.samples.right.size());
    // The text is built before any file is written, so a path that BruteFIR can't name leaves no
    // raw files behind.
    const auto text = ConvolverSetups::brutefirText(left, right, int(taps), c.filter, c.preampDb);
    if (!text)
        return refused(QStringLiteral("BruteFIR"),
                       QStringLiteral("BruteFIR cannot name a file whose path holds a double quote, a # or a line "
                                      "break: ") +
                           QDir::toNativeSeparators(c.folder));
    // The same rule as in brutefirText(); the two must change together, or the raw files would no
    // longer match the declared filter_length.
    const int partition = std::min(brutefirPartition, int(FftPlans::powerOfTwoAtLeast(std::max<std::size_t>(taps, 1))));
    // Whole partitions, counted in samples: 5000 taps become 2 × 4096 = 8192, which makes 32768
    // bytes for each channel.
    const std::size_t padded = (std::max<std::size_t>(taps, 1) + partition - 1) / partition * partition;
    const QString instructions =
        QStringLiteral("Run \"brutefir %1\". It reads the two channels from %2 and %3, "
                       "takes sound from the ALSA loopback and plays to the first sound "
                       "card; change its two device lines to suit.")
            .arg(QDir::toNativeSeparators(config), QFileInfo(left).fileName(), QFileInfo(right).fileName());
    // The raw files are written first and the configuration last, so a failure on either channel
    // returns before a configuration naming them is put in place. The user is shown the
    // configuration first.
    return written(QStringLiteral("BruteFIR"), {config, left, right}, instructions,
                   {{left, rawFloats(c.samples.left, padded)},
                    {right, rawFloats(c.samples.right, padded)},
                    {config, text->toUtf8()}});
}

ConvolverSetups::Setup equalizerApoSetup(const Context &c)
{
    const QString lines = pathIn(c, QStringLiteral(".EqualizerAPO.txt"));
    const auto text = ConvolverSetups::equalizerApoText(c.wavPath, c.preampDb);
    if (!text)
        return refused(QStringLiteral("Equalizer APO"),
                       QStringLiteral("Equalizer APO cannot name a file whose path holds a line break"));
    const QString instructions = QStringLiteral("On Windows, add the two lines of %1 to Equalizer APO's config.txt "
                                                "(in its config folder), after any Preamp line already there.")
                                     .arg(QFileInfo(lines).fileName());
    // The rate notes go in as comment lines, so only the two command lines take effect.
    const QString withRates = rateLines(c.filter, QStringLiteral("# ")) + *text;
    return written(QStringLiteral("Equalizer APO"), {lines}, instructions, {{lines, withRates.toUtf8()}});
}

// Windows has no EasyEffects, so there the set-up is never made.
[[maybe_unused]] ConvolverSetups::Setup easyEffectsSetup(const Context &c, const QString &home)
{
    // Unlike the other set-ups, this one puts its file in EasyEffects' own folder below `home`,
    // where the program looks for impulses, and not beside the filter.
    const QString folder = ConvolverSetups::easyEffectsImpulseFolder(home);
    const QString copy = folder + QLatin1Char('/') + baseName(c.filter) + QStringLiteral(".irs");
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        return refused(QStringLiteral("EasyEffects"),
                       QStringLiteral("could not create the folder ") + QDir::toNativeSeparators(folder));
    QFile source(c.wavPath);
    if (!source.open(QIODevice::ReadOnly))
        return refused(QStringLiteral("EasyEffects"), QDir::toNativeSeparators(c.wavPath) + QStringLiteral(": ") +
                                                          CheckedWrite::plainCause(source.errorString()));
    const QByteArray bytes = source.readAll();
    const QString instructions =
        QStringLiteral("In EasyEffects add the Convolver effect, pick the impulse \"%1\" and set the input gain "
                       "to %2.")
            .arg(baseName(c.filter), ConvolverSetups::preampText(c.preampDb));
    // The .irs file is the WAV byte for byte, so the preamp isn't part of it. That is why the
    // instructions ask the user to set the input gain by hand.
    return written(QStringLiteral("EasyEffects"), {copy}, instructions, {{copy, bytes}});
}

} // namespace

// Reads and measures first, since every set-up needs the preamp that comes from the headroom.
// Callers should look at Outcome::failure first and then at each set-up's own ok().
ConvolverSetups::Outcome ConvolverSetups::write(const Filter &filter, const QString &home)
{
    Outcome outcome;
    const int rate = filter.rate.toInt();
    const QString wavTool = ToolFolder::stereoFilterFile(filter.root, filter.rate, filter.name);
    // Made absolute because the path is written into configurations that other programs read, and
    // those may run in a different working folder.
    const QString wavPath = QFileInfo(ToolFolder::fileSystemPath(wavTool)).absoluteFilePath();
    const SampleFiles::Stereo samples = SampleFiles::readStereoFilter(wavPath, rate);
    if (!samples.ok()) {
        outcome.failure = ToolFolder::stereoFilterName(filter.rate, filter.name) + QStringLiteral(": ") + samples.fault;
        return outcome;
    }
    outcome.headroom = headroomOf(samples, rate);
    const Context c{filter, samples, QFileInfo(wavPath).absolutePath(), wavPath, outcome.headroom.recommendedPreampDb};
    outcome.setups = {pipewireSetup(c), brutefirSetup(c), equalizerApoSetup(c)};
#ifndef Q_OS_WIN
    // EasyEffects runs on Linux only.
    outcome.setups << easyEffectsSetup(c, home);
#else
    Q_UNUSED(home);
#endif
    // Without a mark this is two sentences on two lines. trimmed() takes off the last line break,
    // and the loop turns the one between them into a space, so the note continues the instructions
    // as running text.
    const QString rateNote = rateLines(filter, QString()).trimmed();
    for (Setup &setup : outcome.setups)
        if (setup.ok())
            setup.instructions += QLatin1Char(' ') + QString(rateNote).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // A record that can't be updated is reported as one more failed entry, because the set-ups
    // already written remain usable. It is added after the loop above, and when all goes well
    // there is no such entry.
    if (const auto why = RunRecord::addHeadroom(RunRecord::fileIn(filter.root, filter.rate, filter.name),
                                                outcome.headroom.largestGainDb, outcome.headroom.peakSample,
                                                outcome.headroom.recommendedPreampDb))
        outcome.setups << refused(QStringLiteral("Filter record"), *why);
    return outcome;
}

// Takes the same reading and measuring steps as write() but makes no set-ups. An empty result
// means success.
std::optional<QString> ConvolverSetups::recordHeadroom(const Filter &filter)
{
    const QString path =
        ToolFolder::fileSystemPath(ToolFolder::stereoFilterFile(filter.root, filter.rate, filter.name));
    const SampleFiles::Stereo samples = SampleFiles::readStereoFilter(path, filter.rate.toInt());
    if (!samples.ok())
        return ToolFolder::stereoFilterName(filter.rate, filter.name) + QStringLiteral(": ") + samples.fault;
    const Headroom h = headroomOf(samples, filter.rate.toInt());
    return RunRecord::addHeadroom(RunRecord::fileIn(filter.root, filter.rate, filter.name), h.largestGainDb,
                                  h.peakSample, h.recommendedPreampDb);
}
