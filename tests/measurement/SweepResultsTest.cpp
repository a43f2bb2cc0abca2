/*
 * Feeds made-up recorder console output to SweepResults::parseFile() and checks the channel
 * labels, their colours, the echo and the error output. The output names no speaker the parser
 * could go by, so a line's place in the order decides whether it belongs to the left or the right
 * channel. parseConsole() writes the text under a fixed relative name, so a test has to enter a
 * ScopedWorkingDirectory before calling it. A malformed peak line ends the parse, whereas a run
 * that reports its own failure just takes up its channel's label.
 */
#include "measurement/SweepResults.h"

#include "ScopedWorkingDirectory.h"

#include "QtPrinting.h"
#include <QFile>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using Colour = SweepResults::PeakColour;

struct Label {
    const char *text;
    Colour colour;
};

// The results together with what parsing printed: out holds the echoed lines, and a non-empty err
// is the sign that the parse broke off.
struct Parsed {
    SweepResults results;
    std::string out;
    std::string err;
};

Parsed parseConsole(const QByteArray &console)
{
    QFile file(QStringLiteral("recordSweepOutput.txt"));
    // A fatal ASSERT needs a function returning void, so this helper can only use EXPECT.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(console);
    file.close();
    // Capturing starts after the file is written and covers the parse alone. GoogleTest allows one
    // capture per stream at a time, so both are fetched before returning.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    SweepResults results = SweepResults::parseFile(QStringLiteral("recordSweepOutput.txt"));
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    return {std::move(results), std::move(out), std::move(err)};
}

void expectLabel(const std::optional<SweepResults::ChannelResult> &got, const std::optional<Label> &want,
                 const char *what)
{
    // On a mismatch this leaves only the helper, so the caller goes on with the other channel and
    // the next cases. It also keeps an empty result from being dereferenced below.
    ASSERT_EQ(got.has_value(), want.has_value()) << what;
    if (!want)
        return;
    EXPECT_EQ(got->text, QString::fromLatin1(want->text)) << what;
    EXPECT_EQ(got->colour, want->colour) << what;
}

} // namespace

TEST(SweepResults, ColourThresholds)
{
    // Orange lies on both sides of green: -3.0 is still orange and -3.1 green, -19.9 is green and
    // -20.0 orange again. Red starts at -35.0 itself and includes minus infinity.
    const std::pair<double, Colour> cases[] = {
        {0.0, Colour::Orange},    {-3.0, Colour::Orange},  {-3.1, Colour::DarkGreen}, {-19.9, Colour::DarkGreen},
        {-20.0, Colour::Orange},  {-34.9, Colour::Orange}, {-35.0, Colour::Red},      {-80.0, Colour::Red},
        {-INFINITY, Colour::Red}, {6.0, Colour::Orange},
    };
    for (const auto &[peak, colour] : cases)
        EXPECT_EQ(SweepResults::colourOfPeak(peak), colour) << peak;
}

TEST(SweepResults, AssignsPeakLinesAndClippingByOrder)
{
    struct Case {
        const char *what;
        QByteArray console;
        // An empty optional means the channel must have no result. In the first clipping case the
        // warning takes the left label, -0.01 goes to the right, and -35.0 then replaces it there.
        std::optional<Label> left;
        std::optional<Label> right;
        bool failure;
    };
    // The character after "(" is skipped and the next five are shown: " -12.3456" gives "-12.3",
    // and " -3.0 dB" gives "-3.0 " with its blank, hence the two blanks before "db". The colour
    // follows the same number.
    const Case cases[] = {
        {"left then right", "Recording L\nPeak Mic level ( -6.02 dB)\n1 file(s) moved.\nPeak Mic level ( -19.9 dB)\n",
         Label{"Left channel peak: -6.02 db", Colour::DarkGreen},
         Label{"Right channel peak: -19.9 db", Colour::DarkGreen}, false},
        {"a clipping warning first sends every peak to the right",
         "Warning: Probable clipping occurred on microphone input\nPeak Mic level ( -0.01 dB)\n"
         "Peak Mic level ( -35.0 dB)\n",
         Label{"Left channel clip: lower input level", Colour::Red}, Label{"Right channel peak: -35.0 db", Colour::Red},
         false},
        {"a clipping warning of the right recording",
         "Peak Mic level ( -20.0 dB)\nWarning: Probable clipping occurred on microphone input (right)\n",
         Label{"Left channel peak: -20.0 db", Colour::Orange},
         Label{"Right channel clip: lower input level", Colour::Red}, false},
        {"at the thresholds", "Peak Mic level ( -3.0 dB)\nPeak Mic level ( -3.1 dB)\n",
         Label{"Left channel peak: -3.0  db", Colour::Orange}, Label{"Right channel peak: -3.1  db", Colour::DarkGreen},
         false},
        {"a range longer than five characters is cut", "Peak Mic level ( -12.3456 dB)\nPeak Mic level (x-40.25xyz)\n",
         Label{"Left channel peak: -12.3 db", Colour::DarkGreen}, Label{"Right channel peak: -40.2 db", Colour::Red},
         false},
        {"only the left recording printed a peak", "Peak Mic level ( -8.5 dB)\nError: no device\n",
         Label{"Left channel peak: -8.5  db", Colour::DarkGreen}, std::nullopt, false},
        {"no peak lines at all", "The system cannot find the file specified.\n", std::nullopt, std::nullopt, false},
        {"a failed left run leaves the right run's peak on the right label",
         "Error: The sound stream dropped input\nMeasurement failed: the sound stream dropped input\n"
         "Peak Mic level ( -6.02 dB)\n",
         Label{"Left channel peak: failed (dropouts)", Colour::Red},
         Label{"Right channel peak: -6.02 db", Colour::DarkGreen}, false},
        {"a failed right run", "Peak Mic level ( -12.3 dB)\nMeasurement failed: the run was interrupted\r\n",
         Label{"Left channel peak: -12.3 db", Colour::DarkGreen},
         Label{"Right channel peak: failed (interrupted)", Colour::Red}, false},
        {"a reason of a later recorder is shown as it stands",
         "Measurement failed: the microphone is muted \nMeasurement failed:\n",
         Label{"Left channel peak: failed (the microphone is muted)", Colour::Red},
         Label{"Right channel peak: failed (no reason given)", Colour::Red}, false},
        {"a line without \")\" ends the parse",
         "Peak Mic level ( -6.02 dB)\nPeak Mic level ( -7.0 dB\n"
         "Peak Mic level ( -9.0 dB)\n",
         Label{"Left channel peak: -6.02 db", Colour::DarkGreen}, std::nullopt, true},
        {"a peak that is no number ends the parse", "Peak Mic level ( loud dB)\nPeak Mic level ( -9.0 dB)\n",
         std::nullopt, std::nullopt, true},
    };
    for (const Case &c : cases) {
        ScopedWorkingDirectory cwd;
        const Parsed parsed = parseConsole(c.console);
        // The file counts as found even where the parse breaks off inside it.
        EXPECT_TRUE(parsed.results.fileFound()) << c.what;
        expectLabel(parsed.results.left(), c.left, c.what);
        expectLabel(parsed.results.right(), c.right, c.what);
        EXPECT_EQ(!parsed.err.empty(), c.failure) << c.what << "\nerror output: " << parsed.err;
    }
}

TEST(SweepResults, EchoesEveryLineUpToAFailure)
{
    ScopedWorkingDirectory cwd;
    // The last peak line lacks its ")", so neither it nor "never" is echoed. "after" still is,
    // although both channels have their peak by then, and the carriage returns are gone from the
    // echo.
    const Parsed parsed = parseConsole("before\r\nPeak Mic level ( -6.02 dB)\r\nbetween\r\n"
                                       "Peak Mic level ( -6.5 dB)\r\nafter\r\nPeak Mic level (\r\nnever\r\n");
    EXPECT_EQ(parsed.out, "before\nPeak Mic level ( -6.02 dB)\nbetween\nPeak Mic level ( -6.5 dB)\nafter\n");
    EXPECT_FALSE(parsed.err.empty());
}

TEST(SweepResults, MissingFileSetsNothing)
{
    ScopedWorkingDirectory cwd;
    testing::internal::CaptureStdout();
    const SweepResults results = SweepResults::parseFile(QStringLiteral("recordSweepOutput.txt"));
    // A missing file is reported on standard output, not as an error.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Record sweep results file not found\n");
    EXPECT_FALSE(results.fileFound());
    EXPECT_FALSE(results.left());
    EXPECT_FALSE(results.right());
}
