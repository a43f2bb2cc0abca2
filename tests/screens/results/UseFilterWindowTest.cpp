/*
 * Checks that UseFilterWindow turns a stereo filter file into set-ups for several convolvers, and
 * that it names a filter it can't find. The fixture points HOME and the room correction root into
 * one temporary folder. Each test calls useFilter() with a rate and a type, then reads the result
 * from the window's labels, its text box and the disk.
 */
#include "screens/UseFilterWindow.h"
#include "SampleFileWriting.h"
#include "settings/Options.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTextBrowser>

namespace {

// The window writes into the user's EasyEffects folder, so home is a temporary one.
struct UseFilter {
    QTemporaryDir dir;
    // Members are initialised before the constructor body runs, so this holds the real HOME, which
    // the destructor puts back.
    QByteArray oldHome = qgetenv("HOME");
    Options options;
    UseFilterWindow window{options};
    UseFilter()
    {
        qputenv("HOME", (dir.path() + QStringLiteral("/home")).toUtf8());
        options.setRoomCorrectionRoot(dir.path() + QStringLiteral("/tools"));
    }
    ~UseFilter() { qputenv("HOME", oldHome); }
    QString filterFolder() const { return dir.path() + QStringLiteral("/tools/ConvolverFilters"); }
};

TEST(UseFilterWindow, WritesTheSetupsAndNamesEachFileAndThePreamp)
{
    UseFilter f;
    std::vector<double> left(64, 0.0), right(64, 0.0);
    // A single sample of 2.0 has the same gain at every frequency, 20·log10(2) = 6.02 dB, so the
    // peak is known without a transform. The expected 7.0 is about 1 dB more than that.
    left[5] = 2.0; // +6.0 dB: preamp −7.0 dB
    right[5] = 1.0;
    SampleFileWriting::write(f.filterFolder() + QStringLiteral("/Stereo44100SOFT.wav"),
                             SampleFileWriting::wav(left, right, 44100));
    f.window.useFilter(QStringLiteral("44100"), QStringLiteral("SOFT"));
    EXPECT_TRUE(f.window.isVisible());
    EXPECT_FALSE(f.window.isModal());
    EXPECT_EQ(f.window.getLblStatus()->text(), QStringLiteral("Set-ups written beside Stereo44100SOFT.wav"));
    EXPECT_TRUE(f.window.getLblFilter()->text().contains(QStringLiteral("recommended preamp \u22127.0 dB")));
    const QString shown = f.window.getTxtSetups()->toPlainText();
#ifdef Q_OS_WIN
    // EasyEffects runs on Linux only.
    for (const char *convolver : {"PipeWire", "BruteFIR", "Equalizer APO"})
#else
    for (const char *convolver : {"PipeWire", "BruteFIR", "Equalizer APO", "EasyEffects"})
#endif
        EXPECT_TRUE(shown.contains(QLatin1String(convolver))) << convolver;
    EXPECT_TRUE(shown.contains(QStringLiteral("Stereo44100SOFT.pipewire.conf")));
    EXPECT_TRUE(QFileInfo(f.filterFolder() + QStringLiteral("/Stereo44100SOFT.brutefir")).isFile());
}

TEST(UseFilterWindow, AFilterThatIsNotThereIsNamedOnTheStatusLine)
{
    UseFilter f;
    // No file was written for this rate and type. Only the start of the message is compared, as
    // the reason after the colon may vary.
    f.window.useFilter(QStringLiteral("48000"), QStringLiteral("STRONG"));
    EXPECT_TRUE(
        f.window.getLblStatus()->text().startsWith(QStringLiteral("No set-ups written: Stereo48000STRONG.wav: ")))
        << f.window.getLblStatus()->text().toStdString();
    EXPECT_TRUE(f.window.getTxtSetups()->toPlainText().isEmpty());
}

} // namespace
