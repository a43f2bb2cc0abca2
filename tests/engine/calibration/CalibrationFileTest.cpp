/*
 * Feeds calibration texts and files to CalibrationFile and checks the three things it gives back:
 * the points it read, the fault that makes it unusable, and the curve it writes for DRC. Three
 * tables drive the parsing tests, one each for readable forms, faults and conversions, and a new
 * row becomes a test of its own under the row's name. The remaining tests work on a real file
 * system, where the source may be missing, binary, a pipe or a device, and where a write may fail
 * half way and must leave the earlier result intact.
 */
#include "engine/CalibrationFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#ifndef Q_OS_WIN
#include <sys/resource.h>
#endif

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

struct Shape {
    const char *name;
    const char *text;
    // Counts the points alone: header, comment and blank lines do not add to it, nor does a phase
    // column.
    std::size_t count;
    CalibrationFile::Point first;
    CalibrationFile::Point last;
    // Holds the range with its en dash as UTF-8, so it has to be read with fromUtf8 before it is
    // compared.
    const char *summary;
};

// The forms microphone vendors ship, trimmed to a few lines each.
const Shape shapes[] = {
    {"quoted_sens_factor_header_tabs",
     "\"Sens Factor =-1.378dB, AGain =18dB, SERNO: 7012345\"\r\n"
     "10.054\t-3.2031\r\n"
     "10.179\t-3.1286\r\n"
     "1000.0\t0.0\r\n"
     "20000\t-1.9\r\n",
     4,
     {10.054, -3.2031},
     {20000, -1.9},
     "4 points, 10.05 Hz–20 kHz"},
    {"star_comments_spaces_with_phase",
     "* Measurement microphone, serial 1234\n"
     "* Freq(Hz)  SPL(dB)  Phase(deg)\n"
     "\n"
     "20.0   -0.52   0.00\n"
     "  630  0.10  -1.5\n"
     "16000  1.25  -12.0\n",
     3,
     {20, -0.52},
     {16000, 1.25},
     "3 points, 20 Hz–16 kHz"},
    {"csv_text_header_and_hash_comment",
     "Frequency(Hz),Magnitude(dB)\n"
     "# written by a spreadsheet\n"
     "5,-6\n"
     "100.5,-0.25\n"
     "24000,-3\n",
     3,
     {5, -6},
     {24000, -3},
     "3 points, 5 Hz–24 kHz"},
    {"semicolons_with_decimal_commas",
     "; frequency;level\n"
     "31,5;-1,5\n"
     "1000;0\n"
     "12500;2,25\n",
     3,
     {31.5, -1.5},
     {12500, 2.25},
     "3 points, 31.5 Hz–12.5 kHz"},
    {"tabs_with_decimal_commas_and_phase",
     "Frequenz\tPegel\tPhase\n"
     "20,5\t-0,75\t1,5\n"
     "1000\t0\t0\n"
     "16000,25\t1,5\t-3\n",
     3,
     {20.5, -0.75},
     {16000.25, 1.5},
     "3 points, 20.5 Hz–16 kHz"},
    {"commas_without_decimals", "20,-1\n1000,0\n20000,2\n", 3, {20, -1}, {20000, 2}, "3 points, 20 Hz–20 kHz"},
};

// Carries no state of its own; the parameter is the table row. Row names become test names, so
// they must be unique within a table and made of letters, digits and underscores.
class CalibrationShapes : public testing::TestWithParam<Shape> {};

TEST_P(CalibrationShapes, ReadsEveryPointAndSkipsTheHeaders)
{
    const Shape &shape = GetParam();
    const CalibrationFile file = CalibrationFile::parse(QString::fromUtf8(shape.text));
    // Both checks have to end the test on failure, because front() and back() below need at least
    // one point.
    ASSERT_TRUE(file.isValid()) << file.fault().toStdString();
    ASSERT_EQ(file.points().size(), shape.count);
    EXPECT_DOUBLE_EQ(file.points().front().frequency, shape.first.frequency);
    EXPECT_DOUBLE_EQ(file.points().front().decibels, shape.first.decibels);
    EXPECT_DOUBLE_EQ(file.points().back().frequency, shape.last.frequency);
    EXPECT_DOUBLE_EQ(file.points().back().decibels, shape.last.decibels);
    EXPECT_EQ(file.summary(), QString::fromUtf8(shape.summary));
}

INSTANTIATE_TEST_SUITE_P(VendorForms, CalibrationShapes, testing::ValuesIn(shapes),
                         [](const auto &info) { return std::string(info.param.name); });

struct BadFile {
    const char *name;
    const char *text;
    const char *fault;
};

// The middle of the levels behaves as a median. In one_level_far_off the levels 94, 95, 94 and 20
// have the middle 94, and 20 lies 74 dB away, over the bound of 60. Their mean is 75.75, from
// which 20 would be just 55.75 dB away and would pass.
const BadFile badFiles[] = {
    {"empty", "", "holds no frequency and level pairs"},
    {"no_numbers", "\"Sens Factor =-1.2dB\"\nFrequency Level\nnot a calibration file\n",
     "holds no frequency and level pairs"},
    {"single_point", "* one line only\n1000 0.5\n", "holds a single point; a curve needs two or more"},
    {"descending", "20000 -1\n1000 0\n20 -2\n", "has frequencies that do not rise, on line 2 (1 kHz after 20 kHz)"},
    {"repeated_frequency", "\"hdr\"\n20 -1\n20 -2\n",
     "has frequencies that do not rise, on line 3 (20 Hz after 20 Hz)"},
    {"negative_frequency", "-10 -1\n20 0\n", "has a negative frequency on line 1"},
    // Absurd values once reached DRC as a "finished" filter, or passed as headers.
    {"level_not_a_number", "20 -1\n1000 nan\n20000 1\n", "has a level that is not a number on line 2"},
    {"level_infinite", "20 -1\n1000 -inf\n", "has a level that is not a number on line 2"},
    {"frequency_not_a_number", "\"hdr\"\nnan 0\n20 0\n", "has a frequency that is not a number on line 2"},
    {"absurd_levels", "20 1e30\n1000 0\n20000 -1e30\n",
     "has a level of 1e+30 dB on line 1, more than 60 dB from the curve's middle (0 dB)"},
    {"one_level_far_off", "20 94\n100 95\n1000 94\n20000 20\n",
     "has a level of 20 dB on line 4, more than 60 dB from the curve's middle (94 dB)"},
};

class CalibrationFaults : public testing::TestWithParam<BadFile> {};

TEST_P(CalibrationFaults, NamesTheFault)
{
    const CalibrationFile file = CalibrationFile::parse(QString::fromUtf8(GetParam().text));
    EXPECT_FALSE(file.isValid());
    EXPECT_EQ(file.fault(), QString::fromUtf8(GetParam().fault));
}

INSTANTIATE_TEST_SUITE_P(Unusable, CalibrationFaults, testing::ValuesIn(badFiles),
                         [](const auto &info) { return std::string(info.param.name); });

struct Conversion {
    const char *name;
    const char *input;
    int rate;
    // The expected text has one point on each line, and its first and last frequencies are 0 and
    // half of the rate.
    const char *drc;
};

// A curve that reaches past half the rate is cut by interpolation. Between 20000 Hz at -2 dB and
// 24000 Hz at -4 dB, 22050 Hz lies 2050 / 4000 of the way, which gives -2 - 2 * 0.5125 = -3.025. A
// curve that ends earlier has its last level repeated instead.
const Conversion conversions[] = {
    // The failing case users met: DRC needs 0 Hz and rate/2 points.
    {"end_points_added", "\"hdr\"\n10 -3\n1000 0\n20000 -2\n", 44100,
     "0.0 -3.0\n10.0 -3.0\n1000.0 0.0\n20000.0 -2.0\n22050.0 -2.0\n"},
    {"points_beyond_half_the_rate_give_way", "0 1\n20000 -2\n24000 -4\n", 44100,
     "0.0 1.0\n20000.0 -2.0\n22050.0 -3.025\n"},
    // A sensitivity offset moves the whole curve; only its spread is bounded.
    {"sensitivity_offset_is_kept", "20 94\n20000 153\n", 44100, "0.0 94.0\n20.0 94.0\n20000.0 153.0\n22050.0 153.0\n"},
    {"higher_rate_keeps_them", "0 1\n20000 -2\n24000 -4\n", 96000,
     "0.0 1.0\n20000.0 -2.0\n24000.0 -4.0\n48000.0 -4.0\n"},
};

class CalibrationConversion : public testing::TestWithParam<Conversion> {};

TEST_P(CalibrationConversion, GivesDrcAnAscendingCurveFromZeroToHalfTheRate)
{
    const Conversion &c = GetParam();
    EXPECT_EQ(CalibrationFile::parse(QString::fromUtf8(c.input)).drcText(c.rate, QStringLiteral("\n")),
              QString::fromUtf8(c.drc));
}

INSTANTIATE_TEST_SUITE_P(ForDrc, CalibrationConversion, testing::ValuesIn(conversions),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CalibrationFileOnDisk, ReadsFilesAndNamesMissingOrForeignOnes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString utf16 = dir.filePath(QStringLiteral("utf16.txt"));
    QFile out(utf16);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    const QString text = QStringLiteral("\"Sens Factor =-1dB\"\r\n20\t-1\r\n20000\t1\r\n");
    // Byte order mark of little-endian UTF-16. The text after it is written in the host's own
    // order, so the two agree on a little-endian machine.
    out.write("\xff\xfe");
    out.write(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    // Closing flushes the buffered bytes; read() opens the file by its path and would otherwise
    // find it short.
    out.close();
    EXPECT_EQ(CalibrationFile::read(utf16).summary(), QStringLiteral("2 points, 20 Hz–20 kHz"));

    const CalibrationFile missing = CalibrationFile::read(dir.filePath(QStringLiteral("nothing.txt")));
    EXPECT_FALSE(missing.isValid());
    EXPECT_TRUE(missing.fault().startsWith(QStringLiteral("cannot be read"))) << missing.fault().toStdString();

    const QString binary = dir.filePath(QStringLiteral("sweep.pcm"));
    QFile pcm(binary);
    ASSERT_TRUE(pcm.open(QIODevice::WriteOnly));
    // These bytes form no number in a text, so a recording picked by mistake gets the same fault
    // as a file that holds nothing but headers.
    pcm.write(QByteArray(4096, '\x80'));
    pcm.close();
    EXPECT_EQ(CalibrationFile::read(binary).fault(), QStringLiteral("holds no frequency and level pairs"));
}

TEST(CalibrationFileOnDisk, AFailedWriteKeepsThePreviousFile)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows has no file-size limit to make a write fail part way";
#else
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("QuilletMicCalibration44100.txt"));
    const CalibrationFile file = CalibrationFile::parse(QStringLiteral("10 -3\n1000 0\n20000 -2\n"));
    QString error;
    ASSERT_TRUE(file.writeDrcFile(path, 44100, &error)) << error.toStdString();
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Kept as the reference for the failed write further down, which has to leave exactly these
    // bytes.
    const QByteArray good = written.readAll();
    written.close();
    EXPECT_TRUE(good.startsWith("0.0 -3.0")) << good.constData();

    // A disk that fills up after a few bytes.
    const CalibrationFile longer = CalibrationFile::parse(QStringLiteral("10 -3.125\n1000 0.0625\n20000 -2.5\n"));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding the size limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error instead and the code under test can report it.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Just the soft limit is lowered. The hard one stays, so an unprivileged process may raise the
    // soft limit again afterwards.
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool wrote = longer.writeDrcFile(path, 96000, &error);
    // Limit and handler are put back before the first check, because the limit holds for the whole
    // process and would also cut off test output that goes to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(wrote);
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), good);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "the temporary file is left behind";

    // An invalid file refuses to be written and hands its own fault over as the error.
    EXPECT_FALSE(CalibrationFile::parse(QStringLiteral("1 2\n")).writeDrcFile(path, 44100, &error));
    EXPECT_EQ(error, QStringLiteral("holds a single point; a curve needs two or more"));
#endif
}

} // namespace

#ifdef Q_OS_UNIX
TEST(CalibrationFileOnDisk, APipeOrADeviceIsRefusedWithoutWaitingOrFillingTheMemory)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pipe = dir.filePath(QStringLiteral("cal.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString linkToZero = dir.filePath(QStringLiteral("cal.txt"));
    // The link has an ordinary .txt name, so the refusal must come from what the link leads to and
    // not from the path.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), linkToZero));
    const struct {
        QString path;
        const char *fault;
    } cases[] = {
        // No writer ever opens the pipe: a plain open would wait for good.
        {pipe, "cannot be read (it is a named pipe, not a file)"},
        // Reports size 0 and never ends.
        {linkToZero, "cannot be read (it is a device, not a file)"},
        {QStringLiteral("/dev/zero"), "cannot be read (it is a device, not a file)"},
        {dir.path(), "cannot be read (it is a folder, not a file)"},
    };
    // The whole fault is compared, so each kind of path has to be told apart by name and not just
    // refused.
    for (const auto &c : cases)
        EXPECT_EQ(CalibrationFile::read(c.path).fault(), QString::fromUtf8(c.fault)) << c.path.toStdString();
}
#endif
