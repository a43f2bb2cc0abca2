// Several microphone positions recorded with the project's own sweep recorder
// on the test run's audio server; the test moves the microphone by pressing
// Continue when the recording dialog asks for it.
#include "RealRecorderFixture.h"

#include "analysis/PositionCombination.h"
#include "screens/RecordingDialog.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QSpinBox>
#include <iostream>

#include "QtPrinting.h"

using namespace RealRecorder;

namespace {

// Adds the set-up for a recording at three positions and the waiting for the dialog's request to
// move the microphone. The file names used here are fixed to 48000 Hz, so they match only while
// chooseThreePositions() selects that rate.
class RecordPositionsWithRealRecorder : public RecordWithRealRecorder {
protected:
    // Both speakers on the server's one monitored channel, at 48000, three positions.
    void chooseThreePositions()
    {
        choosePulse();
        // An ASSERT that failed in choosePulse() returned from that method alone. Without this
        // check the test would go on with no devices chosen.
        if (testing::Test::HasFatalFailure())
            return;
        panel->getCboRightOutputChannel()->setCurrentIndex(0);
        const int rate = panel->getCboSamplingRate()->findText(QStringLiteral("48000"));
        // findText() gives -1 when the devices do not share 48000 Hz.
        ASSERT_GE(rate, 0);
        panel->getCboSamplingRate()->setCurrentIndex(rate);
        panel->getSpnMicrophonePositions()->setValue(3);
        ASSERT_TRUE(panel->getBtnRecord()->isEnabled());
    }

    // The dialog's words once it waits for the move; both sweeps of a
    // position take about a hundred seconds.
    QString prompt()
    {
        // The wait ends when Continue appears or when the panel has dropped its dialog. The panel
        // is asked first, so the kept pointer is not used once the dialog is gone. In that case,
        // and after 300 s, the status text is returned in place of the prompt, so the caller's
        // comparison fails with the reason in view.
        RecordingDialog *dialog = panel->getRecordingDialog();
        if (!dialog ||
            !QTest::qWaitFor([&] { return !panel->getRecordingDialog() || !dialog->getBtnContinue()->isHidden(); },
                             300 * 1000) ||
            !panel->getRecordingDialog())
            return QStringLiteral("(no prompt; ") + panel->getLblStatus()->text() + QLatin1Char(')');
        return dialog->getLblSpeaker()->text();
    }

    QString sample(const QString &name) const { return toolFolder + QStringLiteral("/drc-3.2.0/sample/") + name; }

    QByteArray read(const QString &name) const
    {
        QFile file(sample(name));
        // The placeholder differs from the contents the tests expect, so a missing file cannot
        // pass for an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    // Puts known bytes where the combined pair goes, so that a test can tell whether the pair was
    // touched. The folder is created first because no recording has run yet.
    void writeEarlierPair() const
    {
        ASSERT_TRUE(QDir().mkpath(toolFolder + QStringLiteral("/drc-3.2.0/sample")));
        for (const auto &[name, bytes] : {std::pair{left, QByteArray("earlier combined left")},
                                          std::pair{right, QByteArray("earlier combined right")}}) {
            QFile file(sample(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
    }

    QString positionFile(const char *speaker, int position) const
    {
        // For "Left" and 1 this gives LeftSpeakerImpulseResponse48000_P1.pcm.
        return QStringLiteral("%1SpeakerImpulseResponse48000_P%2.pcm").arg(QLatin1String(speaker)).arg(position);
    }

    const QString left = QStringLiteral("LeftSpeakerImpulseResponse48000.pcm");
    const QString right = QStringLiteral("RightSpeakerImpulseResponse48000.pcm");
};

} // namespace

TEST_F(RecordPositionsWithRealRecorder, ThreePositionsLeaveSixPositionFilesAndTheCombinedPair)
{
    chooseThreePositions();
    if (HasFatalFailure())
        return;
    QTest::mouseClick(panel->getBtnRecord(), Qt::LeftButton);
    // Position 1 starts with the Record button, so the dialog asks twice, for positions 2 and 3.
    for (const int position : {2, 3}) {
        const QString shown = prompt();
        ASSERT_EQ(shown, QStringLiteral("Move the microphone to position %1 of 3, then press Continue").arg(position))
            << panel->getLblStatus()->text().toStdString();
        std::cout << "the dialog asked: " << shown.toStdString() << "\n";
        // The next prompt() returns as soon as Continue is not hidden, so this press has to hide
        // the button again before that call. Otherwise the words for position 2 would be read a
        // second time.
        QTest::mouseClick(panel->getRecordingDialog()->getBtnContinue(), Qt::LeftButton);
    }
    waitUntilIdle(*panel, 300);
    EXPECT_EQ(panel->getLblStatus()->text(),
              "Status: Positions 1, 2 and 3 recorded and combined into the pair the filters use (48000 Hz)");
    for (int position = 1; position <= 3; ++position) {
        for (const char *speaker : {"Left", "Right"}) {
            const QFileInfo info(sample(positionFile(speaker, position)));
            EXPECT_TRUE(info.isFile()) << info.fileName().toStdString();
            // 192000 bytes are 48000 samples of four bytes, so a file must hold more than one
            // second of sound.
            EXPECT_GT(info.size(), 48000 * 4) << info.fileName().toStdString();
        }
    }
    // Combining must keep the length: the combined files are as long as a single position's file.
    for (const QString &name : {left, right})
        EXPECT_EQ(read(name).size(), read(positionFile("Left", 1)).size()) << name.toStdString();
    EXPECT_EQ(PositionCombination::inUse(toolFolder, QStringLiteral("48000")), (QList<int>{1, 2, 3}));
}

TEST_F(RecordPositionsWithRealRecorder, CancelAtPositionTwoKeepsPositionOneAndTheEarlierCombinedPair)
{
    // Written before recording starts, so the bytes checked at the end can only be the earlier
    // ones.
    writeEarlierPair();
    chooseThreePositions();
    if (HasFatalFailure())
        return;
    QTest::mouseClick(panel->getBtnRecord(), Qt::LeftButton);
    ASSERT_EQ(prompt(), "Move the microphone to position 2 of 3, then press Continue");
    RecordingDialog *dialog = panel->getRecordingDialog();
    QTest::mouseClick(dialog->getBtnContinue(), Qt::LeftButton);
    // Cancelled once position 2's sweep is under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->getPrgSweep()->value() > 0; }, 60 * 1000))
        << "the sweep never started";
    QTest::mouseClick(dialog->getBtnCancel(), Qt::LeftButton);
    waitUntilIdle(*panel, 60);
    EXPECT_EQ(panel->getLblStatus()->text(), "Status: Recording cancelled at position 2 of 3: position 1 is kept; "
                                             "the pair the filters use is unchanged");
    for (const char *speaker : {"Left", "Right"}) {
        EXPECT_GT(QFileInfo(sample(positionFile(speaker, 1))).size(), 48000 * 4) << speaker;
        // Neither speaker of the cancelled position may leave a file, and position 3 was never
        // reached.
        EXPECT_FALSE(QFileInfo::exists(sample(positionFile(speaker, 2)))) << speaker;
        EXPECT_FALSE(QFileInfo::exists(sample(positionFile(speaker, 3)))) << speaker;
    }
    EXPECT_EQ(read(left), "earlier combined left");
    EXPECT_EQ(read(right), "earlier combined right");
}
