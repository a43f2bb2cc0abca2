/*
 * Runs a whole soft filter generation with a calibration file chosen and looks at what reaches
 * DRC. CalibratedRun does its work in the constructor: it sets up the fake tools and the options,
 * writes the calibration text and runs a DrcProcessor to its end, so a test just reads the
 * recorded calls, the converted file and the listener's statuses afterwards. One test follows a
 * usable file into the DRC command lines, the other shows that an unusable one stops the run
 * before a tool starts.
 */
#include "FakeToolFolder.h"
#include "ScopedWorkingDirectory.h"
#include "engine/DrcProcessor.h"
#include "settings/Options.h"
#include "target/Targets.h"
#include "tools/ToolFolder.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

struct CalibratedRun {
    // Declared first, so the working directory is in place before the tool folder is made and is
    // given back after the other members are gone.
    ScopedWorkingDirectory cwd;
    FakeToolFolder tools;
    Options options;
    RecordingListener listener{{FilterType::soft}};

    CalibratedRun(const QString &rate, const QByteArray &calibration)
    {
        tools.recordImpulses(rate);
        tools.useIn(options);
        options.setPoints(Targets(options).getTarget(TargetNames::Flat));
        const QString chosen = cwd.filePath(QStringLiteral("mic.txt"));
        // A null array writes nothing, which leaves the options naming a file that does not exist;
        // an empty but non-null one would still create it.
        if (!calibration.isNull())
            tools.writeFile(chosen, calibration);
        options.setUseMicCompensationFile(true);
        options.setMicCompensationFile(chosen);
        testing::internal::CaptureStderr();
        DrcProcessor(options, listener, rate).run();
        testing::internal::GetCapturedStderr();
    }
    QString converted(const QString &rate) const
    {
        return tools.drcFolder() + QLatin1Char('/') + ToolFolder::calibrationFileName(rate);
    }
};

TEST(CalibratedRun, DrcGetsTheChosenFileInItsFormForTheRunsRate)
{
    struct Case {
        const char *rate;
        const char *converted;
    };
    // A quoted header, tabs and a phase column in; 0 Hz to rate/2 out.
    const Case cases[] = {
        {"44100", "0.0 -2.5\n10.0 -2.5\n1000.0 0.0\n20000.0 1.0\n22050.0 1.0\n"},
        {"96000", "0.0 -2.5\n10.0 -2.5\n1000.0 0.0\n20000.0 1.0\n48000.0 1.0\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        const QString rate = QString::fromLatin1(c.rate);
        CalibratedRun run(rate, "\"Sens Factor =-1.2dB\"\r\n10\t-2.5\t0\r\n1000\t0\t-3\r\n20000\t1\t-9\r\n");
        // The end point is 44100 / 2 = 22050 Hz or 96000 / 2 = 48000 Hz and repeats the 1.0 dB of
        // 20 kHz, just as 0 Hz repeats the -2.5 dB of 10 Hz.
        EXPECT_EQ(readBytes(run.converted(rate)), c.converted);
        const auto calls = run.tools.calls();
        // A wrong count ends the test here, since the loop below indexes the first two calls.
        ASSERT_EQ(calls.size(), 3u) << "two DRC runs and one SoX merge";
        for (size_t i = 0; i < 2; ++i)
            EXPECT_EQ(QDir::cleanPath(calls[i].option(QStringLiteral("MCPointsFile"))),
                      QDir::cleanPath(run.converted(rate)));
        EXPECT_EQ(run.listener.lastStatus(), "Finished generating filters");
    }
}

TEST(CalibratedRun, AFileDrcCouldNotUseRunsNoToolAndSaysWhy)
{
    struct Case {
        const char *name;
        QByteArray text; // null: the file is gone
        const char *status;
    };
    const Case cases[] = {
        {"no numbers", "Frequency Level\n", "the calibration file mic.txt holds no frequency and level pairs"},
        {"descending", "1000 0\n20 -1\n",
         "the calibration file mic.txt has frequencies that do not rise, on line 2 (20 Hz after 1 kHz)"},
        {"a single point", "1000 0\n", "the calibration file mic.txt holds a single point; a curve needs two or more"},
        {"gone since it was chosen", QByteArray(),
         "the calibration file mic.txt cannot be read (No such file or directory)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CalibratedRun run(QStringLiteral("44100"), c.text);
        EXPECT_TRUE(run.tools.calls().empty());
        EXPECT_FALSE(QFileInfo::exists(run.converted(QStringLiteral("44100"))));
        EXPECT_EQ(run.listener.lastStatus(),
                  QStringLiteral("Finished generating filters; failed: soft 44100: ") + QLatin1String(c.status));
    }
}

} // namespace
