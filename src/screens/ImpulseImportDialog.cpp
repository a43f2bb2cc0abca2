/*
 * Collects the file, speaker, position and rate for an impulse response import, and imports
 * nothing itself. Import and Cancel just accept or reject the dialog; the choices are read through
 * the four getters at the end. Each text change updates the Import button, while a finished edit
 * or a browsed file is described and decides whether the speaker list is usable.
 */
#include "ImpulseImportDialog.h"

#include "TabPlumbing.h"
#include "analysis/ImpulseImport.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

ImpulseImportDialog::ImpulseImportDialog(const QString &rate, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Import Impulse Response"));
    auto *form = new QFormLayout(this);

    auto *fileRow = new QHBoxLayout;
    txtFile = new QLineEdit;
    txtFile->setMinimumWidth(320);
    auto *browseButton = new QPushButton(QStringLiteral("Browse…"));
    connect(browseButton, &QPushButton::clicked, this, &ImpulseImportDialog::browse);
    fileRow->addWidget(txtFile, 1);
    fileRow->addWidget(browseButton);
    form->addRow(QStringLiteral("File:"), fileRow);
    lblAbout = new QLabel;
    lblAbout->setWordWrap(true);
    form->addRow(QString(), lblAbout);
    // Fires on Enter or loss of focus, so the file is not examined at every keystroke.
    connect(txtFile, &QLineEdit::editingFinished, this, &ImpulseImportDialog::describeFile);

    // speaker() goes by index, so the right speaker must stay second.
    cboSpeaker = new QComboBox;
    cboSpeaker->addItems({QStringLiteral("Left speaker"), QStringLiteral("Right speaker")});
    form->addRow(QStringLiteral("Speaker:"), cboSpeaker);

    // The index is the result of position(): 0 is the main recording and "Position 3" is 3, so the
    // order matters.
    cboPosition = new QComboBox;
    cboPosition->addItem(QStringLiteral("Main recording"));
    for (int k = 1; k <= ImpulseImport::positions; ++k)
        cboPosition->addItem(QStringLiteral("Position %1").arg(k));
    form->addRow(QStringLiteral("Keep as:"), cboPosition);

    cboRate = new QComboBox;
    // The list has to be filled before a rate can be selected in it; an empty rate leaves the
    // selection as it is.
    TabPlumbing::initializeSamplingRates(cboRate);
    if (!rate.isEmpty())
        TabPlumbing::selectRate(cboRate, rate);
    form->addRow(QStringLiteral("Sampling rate:"), cboRate);

    auto *note = new QLabel(QStringLiteral(
        "A WAV file (mono or stereo, 16, 24 or 32-bit integer, 32 or 64-bit float) or headerless 32-bit float. "
        "A stereo file gives both speakers, channel 1 the left and channel 2 the right, and keeps the delay "
        "between them; the speaker chosen above is for a mono file. A file at another rate is converted by SoX; "
        "a headerless file is taken to be at the rate chosen here."));
    note->setWordWrap(true);
    form->addRow(note);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    btnImport = buttons->addButton(QStringLiteral("Import"), QDialogButtonBox::AcceptRole);
    btnImport->setEnabled(false);
    // Unlike editingFinished, this also follows setText() in browse(). Only blank text keeps the
    // button disabled.
    connect(txtFile, &QLineEdit::textChanged, this,
            [this](const QString &text) { btnImport->setEnabled(!text.trimmed().isEmpty()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

void ImpulseImportDialog::browse()
{
    const QString chosen =
        QFileDialog::getOpenFileName(this, QStringLiteral("Import Impulse Response"), txtFile->text(),
                                     QStringLiteral("Impulse responses (*.wav *.wave *.pcm *.raw);;All files (*)"));
    // A cancelled file dialog returns an empty string, and the path already entered stays.
    if (chosen.isEmpty())
        return;
    // Setting the text by program does not emit editingFinished, so describeFile() is called
    // directly afterwards.
    txtFile->setText(QDir::toNativeSeparators(chosen));
    describeFile();
}

void ImpulseImportDialog::describeFile()
{
    bool stereo = false;
    // With no path, stereo stays false, so clearing the field also clears the description and
    // frees the speaker list.
    const QString about = file().isEmpty() ? QString() : ImpulseImport::describe(file(), &stereo);
    lblAbout->setText(stereo ? about + QStringLiteral(": channel 1 is the left speaker, channel 2 the right") : about);
    cboSpeaker->setEnabled(!stereo);
}

QString ImpulseImportDialog::file() const
{
    // Turns the native separators shown in the field back into Qt's forward slashes.
    return QDir::fromNativeSeparators(txtFile->text().trimmed());
}

ToolFolder::Speaker ImpulseImportDialog::speaker() const
{
    // Any index but 1 counts as left, including -1 for no selection.
    return cboSpeaker->currentIndex() == 1 ? ToolFolder::Speaker::right : ToolFolder::Speaker::left;
}

int ImpulseImportDialog::position() const
{
    // No selection is index -1, which becomes 0, the main recording.
    return std::max(0, cboPosition->currentIndex());
}

QString ImpulseImportDialog::rate() const
{
    return cboRate->currentText();
}
