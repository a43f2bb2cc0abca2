/*
 * Drives the import of a measured impulse response through the tab's own widgets and checks the
 * files it leaves. A test writes a sound file made with click() into a temporary working
 * directory, importThroughTheDialog() feeds it to the dialog, and the test then reads the status
 * line, the sample folder and the recordingsChanged signal. The fixture keeps what the dialog said
 * before Import was pressed, because the tests check it after the dialog has closed. Files land
 * under a tool folder inside that working directory, so the tests share no files.
 */
#include "screens/RecordSweepPanel.h"

#include "SampleFileWriting.h"
#include "ScopedWorkingDirectory.h"
#include "settings/Options.h"

#include "QtPrinting.h"
#include "analysis/MeasurementCheck.h"
#include "analysis/SampleFiles.h"
#include "screens/ImpulseImportDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace {

class ImportImpulseResponseTest : public testing::Test {
protected:
    // The panel member is already built when this body runs, so the tests rely on the panel
    // reading the root from options when it needs it, not on a copy taken at construction.
    ImportImpulseResponseTest()
    {
        QDir().mkpath(root + QStringLiteral("/drc-3.2.0/sample"));
        options.setRoomCorrectionRoot(root);
        panel.show();
    }

    // Presses the button, fills in the dialog and presses Import.
    void importThroughTheDialog(const QString &file, int speaker, int position, const QString &rate)
    {
        QTest::mouseClick(panel.getBtnImport(), Qt::LeftButton);
        ImpulseImportDialog *dialog = panel.getImportDialog();
        // A failed ASSERT leaves this helper only, and the calling test goes on. The checks that
        // follow a call therefore still run after a failure here.
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->isVisible());
        EXPECT_FALSE(dialog->getBtnImport()->isEnabled()) << "no file chosen yet";
        dialog->getTxtFile()->setText(QDir::toNativeSeparators(file));
        // QLineEdit sends editingFinished on Return or loss of focus, not on setText(), so the
        // signal is sent by hand to make the dialog look at the file.
        emit dialog->getTxtFile()->editingFinished();
        about = dialog->getLblAbout()->text();
        speakerChoice = dialog->getCboSpeaker()->isEnabled();
        // Works on a disabled box too, which lets the stereo test pass a speaker that must have no
        // effect.
        dialog->getCboSpeaker()->setCurrentIndex(speaker);
        dialog->getCboPosition()->setCurrentIndex(position);
        dialog->getCboRate()->setCurrentText(rate);
        ASSERT_TRUE(dialog->getBtnImport()->isEnabled());
        QTest::mouseClick(dialog->getBtnImport(), Qt::LeftButton);
        EXPECT_FALSE(dialog->isVisible());
    }

    QString sampleFile(const char *name) const
    {
        return root + QStringLiteral("/drc-3.2.0/sample/") + QString::fromLatin1(name);
    }

    QStringList sampleFolder() const
    {
        return QDir(root + QStringLiteral("/drc-3.2.0/sample")).entryList(QDir::Files, QDir::Name);
    }

    // No window but the tab itself: failures go to the status line only.
    static int visibleDialogs()
    {
        int count = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            count += widget->isVisible() && qobject_cast<QDialog *>(widget) ? 1 : 0;
        return count;
    }

    // What the dialog said of the file, and whether it let the speaker be chosen.
    QString about;
    bool speakerChoice = false;
    // Members are built in this order and destroyed in reverse: root needs cwd for its path, and
    // the panel, which goes on using options, has to go before it.
    ScopedWorkingDirectory cwd;
    QString root = cwd.filePath(QStringLiteral("tools"));
    Options options;
    RecordSweepPanel panel{options};
};

QByteArray bytesOf(const QString &path)
{
    // A file that cannot be opened gives the same empty array as an empty file, so compare against
    // bytes known not to be empty.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A decaying cosine that starts at sample `at` with its largest value, 0.6, after plain zeros.
// With at = 1000, h[999] is 0, h[1000] is 0.6 and h[1001] is about 0.56. If `at` is not below
// length the result is all zeros.
std::vector<double> click(std::size_t length, std::size_t at)
{
    std::vector<double> h(length, 0.0);
    for (std::size_t i = at; i < length; ++i)
        h[i] = 0.6 * std::exp(-double(i - at) / 40.0) * std::cos(0.3 * double(i - at));
    return h;
}

} // namespace

TEST_F(ImportImpulseResponseTest, TheButtonImportsIntoTheChosenSpeakersPositionFile)
{
    const QString file = cwd.filePath(QStringLiteral("room.wav"));
    // 24000 samples at 48000 Hz are the 0.50 s the dialog is expected to name.
    SampleFileWriting::write(file, SampleFileWriting::encodedWav({click(24000, 1000)}, 48000, 1, 24));
    QSignalSpy changed(&panel, &RecordSweepPanel::recordingsChanged);
    importThroughTheDialog(file, 1, 2, QStringLiteral("48000"));
    EXPECT_EQ(about, "mono 24-bit integer WAV, 48000 Hz, 0.50 s");
    EXPECT_TRUE(speakerChoice);

    EXPECT_EQ(panel.getLblStatus()->text(),
              "Status: room.wav (mono 24-bit integer WAV) imported as the right recording of position 2 at 48000 Hz");
    EXPECT_EQ(sampleFolder(), QStringList{"RightSpeakerImpulseResponse48000_P2.pcm"});
    const SampleFiles::Mono kept =
        SampleFiles::readImpulse(sampleFile("RightSpeakerImpulseResponse48000_P2.pcm"), 48000);
    ASSERT_TRUE(kept.ok()) << kept.fault.toStdString();
    EXPECT_EQ(qsizetype(kept.samples.size()), MeasurementCheck::expectedLength(48000));
    // The peak was at sample 1000 of the source and must now sit at the pre-roll. The tolerance
    // leaves room for 24-bit rounding, whose step is about 1.2e-7.
    EXPECT_NEAR(kept.samples[std::size_t(MeasurementCheck::preRoll(48000))], 0.6, 1e-6);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(visibleDialogs(), 0);
}

TEST_F(ImportImpulseResponseTest, AStereoFileIsBothSpeakersWhateverSpeakerIsChosen)
{
    const QString file = cwd.filePath(QStringLiteral("pair.wav"));
    // The right channel's peak comes 44 samples after the left's (344 - 300), about 1 ms at 44100
    // Hz.
    SampleFileWriting::write(file, SampleFileWriting::encodedWav({click(22050, 300), click(22050, 344)}, 44100, 3, 32));
    // What the tab showed of an earlier recording goes with the files it described.
    panel.getLblLeftCheck()->setText(QStringLiteral("Peak -6.0 dBFS"));
    panel.getLblRightChannelPeak()->setText(QStringLiteral("Right channel peak: -7.00 db"));
    importThroughTheDialog(file, 1, 0, QStringLiteral("44100"));
    EXPECT_EQ(panel.getLblLeftCheck()->text(), "");
    EXPECT_EQ(panel.getLblRightChannelPeak()->text(), "Right channel peak:");
    EXPECT_EQ(about, "stereo 32-bit float WAV, 44100 Hz, 0.50 s: channel 1 is the left speaker, channel 2 the right");
    EXPECT_FALSE(speakerChoice);
    EXPECT_EQ(sampleFolder(),
              (QStringList{"LeftSpeakerImpulseResponse44100.pcm", "RightSpeakerImpulseResponse44100.pcm"}))
        << panel.getLblStatus()->text().toStdString();
    const auto right = SampleFiles::readImpulse(sampleFile("RightSpeakerImpulseResponse44100.pcm"), 44100);
    ASSERT_TRUE(right.ok()) << right.fault.toStdString();
    // Right is not lined up on its own peak: it stays 44 samples behind the pre-roll, so the delay
    // between the speakers survives the import.
    EXPECT_NEAR(right.samples[std::size_t(MeasurementCheck::preRoll(44100) + 44)], 0.6, 1e-6);
}

TEST_F(ImportImpulseResponseTest, ABadFileReachesTheStatusLineAndKeepsTheEarlierRecording)
{
    const QString good = cwd.filePath(QStringLiteral("left.pcm"));
    SampleFileWriting::write(good, SampleFileWriting::rawFloats(click(20000, 200)));
    importThroughTheDialog(good, 0, 0, QStringLiteral("44100"));
    ASSERT_EQ(sampleFolder(), QStringList{"LeftSpeakerImpulseResponse44100.pcm"})
        << panel.getLblStatus()->text().toStdString();
    const QByteArray before = bytesOf(sampleFile("LeftSpeakerImpulseResponse44100.pcm"));

    const QString bad = cwd.filePath(QStringLiteral("room.wav"));
    SampleFileWriting::write(bad, "this is no sound file");
    // Made after the good import, so it counts the signals of the bad one alone.
    QSignalSpy changed(&panel, &RecordSweepPanel::recordingsChanged);
    // The helper requires Import to be enabled for this file too, so the refusal comes after the
    // dialog has closed and must show in the status line.
    importThroughTheDialog(bad, 0, 0, QStringLiteral("44100"));

    EXPECT_EQ(panel.getLblStatus()->text(), "Status: Not imported: room.wav: not a WAV file");
    EXPECT_EQ(bytesOf(sampleFile("LeftSpeakerImpulseResponse44100.pcm")), before);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(visibleDialogs(), 0);
}

TEST_F(ImportImpulseResponseTest, WithoutDevicesTheDialogOffersTheLastRateAndCancelImportsNothing)
{
    options.setLastRate(QStringLiteral("88200"));
    const QString file = cwd.filePath(QStringLiteral("room.wav"));
    SampleFileWriting::write(file, SampleFileWriting::encodedWav({click(30000, 1000)}, 44100, 3, 32));
    const QString status = panel.getLblStatus()->text();
    QTest::mouseClick(panel.getBtnImport(), Qt::LeftButton);
    ASSERT_NE(panel.getImportDialog(), nullptr);
    // Read before a file is named, so 88200 can come from the options and not from the 44100 Hz
    // file.
    EXPECT_EQ(panel.getImportDialog()->getCboRate()->currentText(), "88200");
    panel.getImportDialog()->getTxtFile()->setText(file);
    panel.getImportDialog()->reject();
    EXPECT_EQ(sampleFolder(), QStringList{});
    EXPECT_EQ(panel.getLblStatus()->text(), status);
}
