/*
 * Checks how the designer tab's curve travels out to DRC points files and back in. A table of
 * expected text pins what each preset writes at each rate; the other tests export, import or
 * refuse files through the panel or its buttons. The fixture builds a tool folder in a scoped
 * working directory and hands one Options object to the panel, and that object is the meeting
 * point: radio buttons and imports change its curve, and the tests read it back beside the status
 * line and the checked presets.
 */
#include "DesignerTestSupport.h"
#include "ScopedWorkingDirectory.h"
#include "screens/TargetDesigner.h"
#include "screens/TargetDesignerPanel.h"
#include "screens/TargetLoader.h"
#include "settings/Options.h"
#include "target/Targets.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#ifndef Q_OS_WIN
#include <sys/resource.h>
#endif

using namespace designer_test;

namespace {

#ifdef Q_OS_WIN
// Files are read back as raw bytes, so the expected text has to spell out the platform's own line
// end.
const QString eol = QStringLiteral("\r\n");
#else
const QString eol = QStringLiteral("\n");
#endif

// "a|b" is the file "a<eol>b<eol>".
QString fileText(const char *lines)
{
    // The last line has no bar after it, so its line end is added here; a row that closed with a
    // bar would ask for an extra empty line.
    return QString::fromLatin1(lines).replace(QLatin1Char('|'), eol) + eol;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    // Opened without the Text flag, so that CR LF reaches the comparison unchanged. The marker
    // keeps a file that was never written from passing as an empty one, and it shows up in the
    // failure message.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

void write(const QString &path, const QByteArray &bytes)
{
    // The bytes reach the disk at the latest when this object closes the file on return, before
    // the caller goes on to import it. A failed ASSERT here only leaves this helper; the calling
    // test carries on.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// One expected file: `lines` is in the bar form that fileText() expands, and `rate` is in Hz. Only
// the last two frequencies of a preset depend on the rate, and the very last is half of it: 44100
// ends at 21000 and 22050, 96000 at 34000 and 48000.
struct PresetFile {
    TargetNames preset;
    int rate;
    const char *lines;
};

// Each preset's points file, as DRC reads it, at each rate.
const PresetFile presetFiles[] = {
    {TargetNames::Flat, 44100, "0 -30.0|10 -10.0|20 0.0|18000 0.0|20000 0.0|21000 -3.0|22050 -30.0"},
    {TargetNames::Flat, 48000, "0 -30.0|10 -10.0|20 0.0|18000 0.0|20000 0.0|22000 -3.0|24000 -30.0"},
    {TargetNames::Flat, 88200, "0 -30.0|10 -10.0|20 0.0|18000 0.0|20000 0.0|32050 -3.0|44100 -30.0"},
    {TargetNames::Flat, 96000, "0 -30.0|10 -10.0|20 0.0|18000 0.0|20000 0.0|34000 -3.0|48000 -30.0"},
    {TargetNames::BK, 44100, "0 -30.0|10 -10.0|20 0.0|400 0.0|12800 -5.0|20000 -6.0|21000 -10.0|22050 -30.0"},
    {TargetNames::BK, 48000, "0 -30.0|10 -10.0|20 0.0|400 0.0|12800 -5.0|20000 -6.0|22000 -10.0|24000 -30.0"},
    {TargetNames::BK, 88200, "0 -30.0|10 -10.0|20 0.0|400 0.0|12800 -5.0|20000 -6.0|32050 -10.0|44100 -30.0"},
    {TargetNames::BK, 96000, "0 -30.0|10 -10.0|20 0.0|400 0.0|12800 -5.0|20000 -6.0|34000 -10.0|48000 -30.0"},
    {TargetNames::BK2, 44100, "0 -30.0|10 -10.0|20 0.0|200 0.0|12800 -3.0|20000 -3.5|21000 -10.0|22050 -30.0"},
    {TargetNames::BK2, 48000, "0 -30.0|10 -10.0|20 0.0|200 0.0|12800 -3.0|20000 -3.5|22000 -10.0|24000 -30.0"},
    {TargetNames::BK2, 88200, "0 -30.0|10 -10.0|20 0.0|200 0.0|12800 -3.0|20000 -3.5|32050 -10.0|44100 -30.0"},
    {TargetNames::BK2, 96000, "0 -30.0|10 -10.0|20 0.0|200 0.0|12800 -3.0|20000 -3.5|34000 -10.0|48000 -30.0"},
    {TargetNames::BK3, 44100, "0 -30.0|10 -10.0|20 0.0|100 0.0|12800 -3.5|20000 -4.0|21000 -10.0|22050 -30.0"},
    {TargetNames::BK3, 48000, "0 -30.0|10 -10.0|20 0.0|100 0.0|12800 -3.5|20000 -4.0|22000 -10.0|24000 -30.0"},
    {TargetNames::BK3, 88200, "0 -30.0|10 -10.0|20 0.0|100 0.0|12800 -3.5|20000 -4.0|32050 -10.0|44100 -30.0"},
    {TargetNames::BK3, 96000, "0 -30.0|10 -10.0|20 0.0|100 0.0|12800 -3.5|20000 -4.0|34000 -10.0|48000 -30.0"},
    {TargetNames::DeepTilt, 44100,
     "0 -30.0|10 -10.0|20 0.0|40 0.0|200 -1.0|500 -1.0|20000 -2.0|21000 -10.0|22050 -30.0"},
    {TargetNames::DeepTilt, 48000,
     "0 -30.0|10 -10.0|20 0.0|40 0.0|200 -1.0|500 -1.0|20000 -2.0|22000 -10.0|24000 -30.0"},
    {TargetNames::DeepTilt, 88200,
     "0 -30.0|10 -10.0|20 0.0|40 0.0|200 -1.0|500 -1.0|20000 -2.0|32050 -10.0|44100 -30.0"},
    {TargetNames::DeepTilt, 96000,
     "0 -30.0|10 -10.0|20 0.0|40 0.0|200 -1.0|500 -1.0|20000 -2.0|34000 -10.0|48000 -30.0"},
    {TargetNames::DeepTilt2, 44100,
     "0 -30.0|10 -10.0|20 0.0|40 0.0|200 -2.0|500 -2.0|20000 -4.0|21000 -10.0|22050 -30.0"},
    {TargetNames::DeepTilt2, 48000,
     "0 -30.0|10 -10.0|20 0.0|40 0.0|200 -2.0|500 -2.0|20000 -4.0|22000 -10.0|24000 -30.0"},
    {TargetNames::DeepTilt2, 88200,
     "0 -30.0|10 -10.0|20 0.0|40 0.0|200 -2.0|500 -2.0|20000 -4.0|32050 -10.0|44100 -30.0"},
    {TargetNames::DeepTilt2, 96000,
     "0 -30.0|10 -10.0|20 0.0|40 0.0|200 -2.0|500 -2.0|20000 -4.0|34000 -10.0|48000 -30.0"},
};

// A tool folder with its sample folder, and the tab on settings that use it.
class PointsFileTab : public testing::Test {
protected:
    // The panel is made last, so it starts from settings that already name a tool folder which
    // exists on disk.
    void SetUp() override
    {
        ASSERT_TRUE(QDir(cwd.path()).mkpath(QStringLiteral("tools/drc-3.2.0/sample")));
        options.setRoomCorrectionRoot(cwd.filePath(QStringLiteral("tools")));
        panel = std::make_unique<TargetDesignerPanel>(options);
    }

    QString status() const { return panel->getLblStatus()->text(); }
    // Collects every checked preset instead of stopping at the first, so a test can tell no
    // selection from one, and two buttons checked at once would show as well.
    std::vector<TargetNames> selected() const
    {
        std::vector<TargetNames> names;
        for (const TargetNames name : TargetNameList::all)
            if (panel->getTargetLoader()->getRdo(name)->isChecked())
                names.push_back(name);
        return names;
    }

    // Members are destroyed in reverse order: the panel goes before the Options it was given, and
    // both go before the working directory.
    ScopedWorkingDirectory cwd;
    Options options;
    std::unique_ptr<TargetDesignerPanel> panel;
};

TEST_F(PointsFileTab, EachPresetWritesItsPointsFileAtEachRate)
{
    // All rows overwrite this one file. Neighbouring rows always differ in their end frequencies,
    // so a write that did nothing would leave the previous row's text and fail.
    const QString written = cwd.filePath(QStringLiteral("tools/drc-3.2.0/sample/QuilletCustomizedPoints.txt"));
    for (const PresetFile &expected : presetFiles) {
        panel->getTargetLoader()->getRdo(expected.preset)->click();
        // A separate Targets on the same Options does the writing, so a row passes only if the
        // click on the radio button reached the settings.
        Targets(options).writeTargetPointsFile(expected.rate);
        EXPECT_EQ(QString::fromLatin1(contents(written)), fileText(expected.lines))
            << TargetLoader::labelOf(expected.preset).toStdString() << " at " << expected.rate;
    }
}

TEST_F(PointsFileTab, ExportWritesTheCurveAsDrcsFileAndImportBringsItBack)
{
    const QString path = cwd.filePath(QStringLiteral("mine.txt"));
    panel->getTargetLoader()->getRdoBK2()->click();
    panel->exportPoints(path);
    EXPECT_EQ(QString::fromLatin1(contents(path)),
              fileText("0 -30.0|10 -10.0|20 0.0|200 0.0|12800 -3.0|20000 -3.5|21000 -10.0|22050 -30.0"));
    EXPECT_EQ(status(), "Status: Exported 8 points to mine.txt, DRC's points file for 44100 Hz");

    // Moving to another preset gives the import something to change. With BK2 still selected, the
    // comparison with BK2's points below would pass even if the import did nothing.
    panel->getTargetLoader()->getRdoFlat()->click();
    const auto before = options.getPoints();
    panel->importPoints(path);
    EXPECT_NE(options.getPoints(), before);
    EXPECT_EQ(panel->getTargetDesigner()->getFap(), options.getPoints());
    EXPECT_EQ(pointsOf(*options.getPoints()), pointsOf(*Targets(options).getTarget(TargetNames::BK2)));
    EXPECT_TRUE(selected().empty()) << "an imported curve is no preset";
    EXPECT_EQ(status(), "Status: Imported 8 points from mine.txt");
}

TEST_F(PointsFileTab, ImportPutsAnyRatesEndPointsOnTheEndColumns)
{
    // DRC's own target files: other rates' end frequencies, "0.00" levels, CR LF.
    const QString path = cwd.filePath(QStringLiteral("bk-96.0.txt"));
    write(path, "0 -30.0\r\n10 -10.0\r\n20 0.00\r\n400 0.00\r\n12800 -5.00\r\n20000 -6.00\r\n34000 -10.0\r\n"
                "48000 -30.0\r\n");
    panel->importPoints(path);
    // The file ends at 34000 and 48000 Hz, yet the curve must equal the preset's own points, which
    // belong to no single rate. Written for 96000 it gets those two frequencies back, and "0.00"
    // returns as "0.0".
    EXPECT_EQ(pointsOf(*options.getPoints()), pointsOf(*Targets(options).getTarget(TargetNames::BK)));
    // The separator also follows the last point, hence the closing bar that the rows of the preset
    // table lack.
    EXPECT_EQ(Targets::pointsFileText(*options.getPoints(), 96000, QStringLiteral("|")),
              "0 -30.0|10 -10.0|20 0.0|400 0.0|12800 -5.0|20000 -6.0|34000 -10.0|48000 -30.0|");
}

TEST_F(PointsFileTab, AnImportedCurveKeepsItsFrequenciesThroughExport)
{
    // A user's own curve, without the ends every preset has.
    const QString path = cwd.filePath(QStringLiteral("room.txt"));
    // Five points go in and nine come out. The added points at 0, 10 and 22050 Hz get -30, -10 and
    // -30 dB as in the presets, while the one at 21000 Hz carries on the -9 dB of the last point
    // in the file.
    write(path, "20 0\n100 -2\n300 -6\n1000 -6\n20000 -9\n");
    panel->importPoints(path);
    EXPECT_EQ(status().toStdString(),
              "Status: Imported 5 points from room.txt; added the end points at 0, 10, 21000 and 22050 Hz");
    const QString exported = cwd.filePath(QStringLiteral("back.txt"));
    panel->exportPoints(exported);
    EXPECT_EQ(QString::fromLatin1(contents(exported)),
              fileText("0 -30.0|10 -10.0|20 0.0|100 -2.0|300 -6.0|1000 -6.0|20000 -9.0|21000 -9.0|22050 -30.0"));
}

TEST_F(PointsFileTab, AFileThatCannotBeATargetLeavesTheCurveAndSaysWhy)
{
    // `status` holds only the part that differs; the loop adds the "Status: " in front and the
    // closing words about the unchanged curve.
    struct Bad {
        const char *name;
        const char *text; // nullptr: no such file
        const char *status;
    };
    // In wide.txt the last two points, 34000 and 48000, may lie above 20 kHz, but 30000 stands
    // before them. In huge.txt "2e6" has to be read as 2 MHz, not as 2, for the limit of 1 MHz to
    // be what stops it.
    const Bad bads[] = {
        {"words.txt", "a target\nof words\n", "Could not import words.txt: it holds no frequency and level pairs"},
        {"falling.txt", "0 -30\n1000 0\n500 -1\n22050 -30\n",
         "Could not import falling.txt: it has frequencies that do not rise, on line 3 (500 Hz after 1 kHz)"},
        {"two.txt", "0 -30\n22050 -30\n", "Could not import two.txt: it holds 2 points; a target needs 3 or more"},
        {"huge.txt", "0 -30\n10 0\n21000 -3\n2e6 -30\n", "Could not import huge.txt: it has a frequency above 1 MHz"},
        {"wide.txt", "0 -30\n10 0\n30000 -1\n34000 -3\n48000 -30\n",
         "Could not import wide.txt: it has points above 20 kHz before its last two"},
        {"boost.txt", "0 -30\n10 0\n100 6\n21000 -3\n22050 -30\n",
         "Could not import boost.txt: it has a level of 6.0 dB at 100 Hz, outside the graph's 0 to -30 dB"},
        {"deep.txt", "0 -40\n10 0\n21000 -3\n22050 -30\n",
         "Could not import deep.txt: it has a level of -40.0 dB at 0 Hz, outside the graph's 0 to -30 dB"},
        {"missing.txt", nullptr, "Could not import missing.txt: it cannot be read (No such file or directory)"},
    };
    panel->getTargetLoader()->getRdoDeepTilt()->click();
    const auto shown = options.getPoints();
    // A copy of the values, taken before any import. If an import edited the curve in place,
    // `shown` would change along with the settings, and only this copy would reveal it.
    const PointList points = pointsOf(*shown);
    for (const Bad &bad : bads) {
        const QString path = cwd.filePath(QString::fromLatin1(bad.name));
        if (bad.text)
            write(path, bad.text);
        panel->importPoints(path);
        EXPECT_EQ(status(), QStringLiteral("Status: ") + bad.status + QStringLiteral("; the curve is unchanged"))
            << bad.name << ": " << status().toStdString();
        EXPECT_EQ(options.getPoints(), shown) << bad.name;
        EXPECT_EQ(pointsOf(*shown), points) << bad.name;
        EXPECT_EQ(selected(), std::vector{TargetNames::DeepTilt}) << bad.name;
    }
}

TEST_F(PointsFileTab, AnExportThatCannotBeWrittenKeepsTheOlderFile)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows has no file-size limit to make a write fail part way";
#else
    const QString path = cwd.filePath(QStringLiteral("kept.txt"));
    write(path, "older\n");
    // A disk that fills up after a few bytes.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write fail with an error that the export can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards without special rights.
    rlimit small = saved;
    // A preset's first two lines take 8 and 9 bytes, 17 in all, so a limit of 20 falls inside the
    // third line.
    small.rlim_cur = 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    panel->exportPoints(path);
    // Limit and signal handling belong to the whole process, so both are put back before the
    // checks; otherwise later files would be cut at 20 bytes too. The limit goes first, while the
    // signal is still ignored.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(contents(path), "older\n");
    EXPECT_EQ(status().toStdString(), "Status: Could not export to kept.txt: the disk is full");
    // Only plain files are listed, so the tools folder does not count; a temporary file left
    // beside the old one would.
    EXPECT_EQ(QDir(cwd.path()).entryList(QDir::Files), QStringList{"kept.txt"}) << "a partial file is left";

    // The status names just the file, not the folders on the way to it.
    panel->exportPoints(cwd.filePath(QStringLiteral("no/such/folder/x.txt")));
    EXPECT_EQ(status().toStdString(), "Status: Could not export to x.txt: No such file or directory");
#endif
}

// Answers the next file dialog with `path`.
void answerFileDialog(const QString &path)
{
    // Call this before the click that opens the dialog. The click does not return while the dialog
    // is open, and the timer fires from the dialog's own event loop. The path is captured by value
    // because this function has returned by then.
    QTimer::singleShot(0, [path] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(path);
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

TEST_F(PointsFileTab, TheButtonsGoThroughAFileChooser)
{
    const QString path = cwd.filePath(QStringLiteral("chosen.txt"));
    panel->getTargetLoader()->getRdoBK3()->click();
    answerFileDialog(path);
    panel->getBtnExportPoints()->click();
    EXPECT_EQ(QString::fromLatin1(contents(path)),
              fileText("0 -30.0|10 -10.0|20 0.0|100 0.0|12800 -3.5|20000 -4.0|21000 -10.0|22050 -30.0"));

    panel->getTargetLoader()->getRdoFlat()->click();
    // Each timer fires once, so the second dialog needs an answer of its own.
    answerFileDialog(path);
    panel->getBtnImportPoints()->click();
    EXPECT_EQ(pointsOf(*options.getPoints()), pointsOf(*Targets(options).getTarget(TargetNames::BK3)));
}

} // namespace
