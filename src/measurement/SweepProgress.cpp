/*
 * Turns the growing console output of a sweep run into per-speaker state that can be polled. Bytes
 * enter through follow or feed and are cut into lines, and readLine files each line under the
 * speaker whose echoed record command came last. The count of bytes taken in is also the file
 * offset at which the next follow resumes.
 */
#include "SweepProgress.h"

#include <algorithm>

#include "RecorderProgram.h"
#include "SweepResults.h"

#include <QFile>
#include <QFileInfo>

SweepProgress::SweepProgress(QString recorderProgram, QString rate, QString filterName)
    : program(std::move(recorderProgram)), rate(std::move(rate)), filterName(std::move(filterName))
{
}

const SweepProgress::Run &SweepProgress::run(ToolFolder::Speaker speaker) const
{
    return speaker == ToolFolder::Speaker::left ? left : right;
}

void SweepProgress::feed(const QByteArray &bytes)
{
    consumed += bytes.size();
    pending += bytes;
    qsizetype start = 0;
    for (qsizetype i = 0; i < pending.size(); ++i) {
        const char c = pending.at(i);
        if (c != '\n' && c != '\r')
            continue;
        readLine(QString::fromLocal8Bit(pending.mid(start, i - start)));
        start = i + 1;
    }
    // The unfinished tail stays for the next call: after "Peak Mic le" arrives, nothing is read
    // until the rest and its line end have come. A "\r\n" pair yields an extra empty line, which
    // readLine drops.
    pending.remove(0, start);
}

void SweepProgress::follow(const QString &outputFile)
{
    // Only a regular file: a named pipe in its place would block the open for good.
    QFile file(outputFile);
    if (!QFileInfo(outputFile).isFile() || !file.open(QIODevice::ReadOnly))
        return;
    if (file.size() < consumed)
        *this = SweepProgress(program, rate, filterName);
    if (!file.seek(consumed))
        return;
    feed(file.readAll());
}

void SweepProgress::readLine(const QString &line)
{
    if (line.trimmed().isEmpty())
        return;
    for (const ToolFolder::Speaker speaker : ToolFolder::speakers) {
        // The echo of a record line: "<folder>>rec_impDS.exe LeftSpeakerImpulseResponse44100.pcm 44100 ...".
        const QString recordLine = program + QLatin1Char(' ') +
                                   ToolFolder::recordingFileName(speaker, rate, filterName) + QLatin1Char(' ') + rate;
        if (line.contains(recordLine, Qt::CaseInsensitive)) {
            current = speaker;
            currentPercent.reset();
            (speaker == ToolFolder::Speaker::left ? left : right).started = true;
            return;
        }
    }
    // Output before the first echo, when current is left merely by default, must not count against
    // the left run.
    Run &run = current == ToolFolder::Speaker::left ? left : right;
    if (!run.started)
        return;
    if (SweepResults::isClippingWarning(line)) {
        run.clipped = true;
    } else if (SweepResults::isPeakLine(line)) {
        run.peakLine = true;
    } else if (const auto percent = RecorderProgram::progressOf(line)) {
        currentPercent = percent;
    } else if (RecorderProgram::isProgramNotFound(line)) {
        run.programNotFound = true;
        run.failure = line.trimmed();
    } else if (const auto failure = RecorderProgram::failureOf(line)) {
        // The first failure stays; only a program-not-found line replaces it.
        if (!run.failure)
            run.failure = RecorderProgram::failureInPlainWords(*failure, rate);
    } else if (const auto drift = RecorderProgram::clockDriftOf(line)) {
        run.clockDriftPpm = drift;
    }
}

int SweepProgress::shownPercent(std::optional<int> recorderPercent, qint64 msRunning, int secondsPerSpeaker)
{
    // With 49 seconds per speaker, 24500 ms gives 50, and 60000 ms gives 122, held at 99. The
    // minimum of one second avoids a division by zero.
    const qint64 total = std::max(1, secondsPerSpeaker) * qint64(1000);
    const int byTime = static_cast<int>(std::clamp<qint64>(msRunning * 100 / total, 0, 99));
    return std::clamp(std::max(recorderPercent.value_or(0), byTime), 0, 100);
}
