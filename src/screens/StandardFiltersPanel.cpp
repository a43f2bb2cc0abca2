/*
 * Builds the tab that generates the standard filters and starts their run. Changes of rate or of a
 * type's tick lead to one check that sets the button and the status line; a press then freezes the
 * ticked types, the rate and the start time and hands a DrcProcessor to the feedback object. The
 * worker asks back for the types through that object, and the run's end turns the frozen values
 * into an offer of the filters made. The frozen types are shared by the worker and the GUI thread
 * and are guarded by tickedMutex; the widgets belong to the GUI thread.
 */
#include "StandardFiltersPanel.h"
#include "UseFilterAction.h"

#include "RunProgress.h"
#include "TabPlumbing.h"
#include "engine/CalibrationFile.h"
#include "engine/DrcProcessor.h"
#include "settings/Options.h"
#include "tools/ToolFolder.h"
#include "tools/WorkerBridge.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <algorithm>
#include <iterator>
#include <optional>
#include <set>

namespace {

const QMargins allSides(5, 5, 5, 5);
const QString calibrationPrefix = QStringLiteral("Mic calibration file");
const QString compensationPrefix = QStringLiteral("Mic compensation file");

// Without a path the text ends at the colon, which is how the label shows that no file has been
// chosen.
QString labelText(const QString &prefix, const std::optional<QString> &path)
{
    return path ? prefix + QStringLiteral(": ") + *path : prefix + QLatin1Char(':');
}

} // namespace

StandardFiltersPanel::StandardFiltersPanel(Options &options, QWidget *parent) : QGroupBox(parent), options(options)
{
    // This has to come first: filling the rates can change the combo box's index, and the slot on
    // that signal uses the feedback object that initialize() makes.
    initialize();
    TabPlumbing::initializeSamplingRates(getCboSamplingRate());
    initializeMicCompensation();
    // Connected last, because the boxes are ticked as they are made and those first ticks need no
    // check of their own.
    for (FilterType type : FilterTypes::all)
        connect(checkBoxOf(type), &QCheckBox::toggled, this, [this] { enableDisableGenerateFiltersButton(); });
}

StandardFiltersPanel::~StandardFiltersPanel()
{
    // A worker waiting for an answer is let go before its thread is joined.
    feedback->closeForTabEnd();
}

void StandardFiltersPanel::stopRun()
{
    feedback->stopRun();
}

void StandardFiltersPanel::cancelRun()
{
    // Reached from the Cancel button of the progress strip; the strip has already locked its
    // button by then, and the run still reports its end in the usual way.
    feedback->cancelRun();
}

void StandardFiltersPanel::recheckToolFolder()
{
    // The check looks up the recordings afresh instead of keeping an earlier answer, so running it
    // again is all a change in the folder needs.
    enableDisableGenerateFiltersButton();
}

void StandardFiltersPanel::initialize()
{
    setTitle(QStringLiteral("Standard Filter Generation"));
    resize(800, 600);
    auto *grid = new QGridLayout(this);
    grid->setSpacing(0);
    // The controls fill one column from row 1; the stretching rows around
    // them centre the packed column vertically.
    grid->setRowStretch(0, 1);
    // The order here is the order on screen from top to bottom. Listing the controls also creates
    // them, since each getter makes its widget on first use.
    QWidget *const column[] = {
        getLblSamplingRate(),    getCboSamplingRate(),
        getLblRecordings(),      getLblSpace0(),
        getLblFilterTypes(),     getChkERB(),
        getChkMinimal(),         getChkSoft(),
        getChkNormal(),          getChkStrong(),
        getLblSpace1(),          getChkMicCompensation(),
        getLblMicCompensation(), getBtnGenerateFilters(),
        getLblStatus(),          getRunProgress(),
        getUseFilterAction(),
    };
    int row = 1;
    for (QWidget *control : column) {
        QMargins margins = allSides;
        // The calibration box and its file name read as one item.
        if (control == getChkMicCompensation())
            margins.setBottom(0);
        if (control == getLblMicCompensation())
            margins.setTop(0);
        // The status and the progress take the tab's width, so long texts wrap inside it.
        const bool wide = control == getLblStatus() || control == getRunProgress();
        TabPlumbing::place(grid, control,
                           {.row = row++, .margins = margins, .anchor = wide ? Qt::Alignment() : Qt::AlignLeft});
    }
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(0, 1);
    // Takes references to widgets that the column above has already made, and must exist before
    // any slot runs the button check.
    feedback = std::make_unique<RunFeedback>(*this, *getLblStatus(), *getRunProgress(), *getBtnGenerateFilters());
    // The run calls this from its own thread, so it goes through checkSelectedFilterType(), which
    // takes the lock or asks the GUI thread, and not straight to the boxes.
    feedback->setTypeChoice([this](FilterType type) { return checkSelectedFilterType(type); });
    feedback->setRunEnded([this] {
        // Names the types frozen at the press, not those ticked now, since the user may have
        // changed the boxes during the run. With nothing frozen the list stays empty.
        QStringList made;
        {
            std::lock_guard lock(tickedMutex);
            for (FilterType type : tickedAtPress.value_or(std::set<FilterType>{}))
                made << FilterTypes::upperName(type);
            // Clearing the set ends the freeze, so a later question is answered from the boxes
            // again until the next press.
            tickedAtPress.reset();
        }
        // Runs after the lock is released, so the mutex is held only for the copy and the reset.
        // The rate and the start time are likewise those of the press, whatever the combo box
        // shows by now.
        UseFilterAction::appendFailures(getLblStatus(), getUseFilterAction()->offer(runRate, made, runStart));
    });
    runtimeInstance = this;
}

void StandardFiltersPanel::initializeMicCompensation()
{
    const auto path = options.getMicCompensationFilePath();
    // The box starts ticked only if the setting is on and a file is known. If only the file is
    // known, its path is still shown but greyed. setChecked() does not emit clicked, so restoring
    // the tick opens no chooser.
    if (options.isUseMicCompensationFile() && options.getMicCompensationFile()) {
        getChkMicCompensation()->setChecked(true);
        getLblMicCompensation()->setEnabled(true);
        getLblMicCompensation()->setText(labelText(calibrationPrefix, path));
    } else {
        getChkMicCompensation()->setChecked(false);
        getLblMicCompensation()->setText(
            labelText(calibrationPrefix, options.getMicCompensationFile() ? path : std::nullopt));
        getLblMicCompensation()->setEnabled(false);
    }
}

// Unticking switches the setting off but leaves the chosen file in the options, so a later tick
// can fall back to it. Ticking opens the chooser and ends in one of three ways: a readable file
// replaces the choice, a cancel or a bad file keeps the earlier one, and without an earlier one
// the box is unticked again.
void StandardFiltersPanel::micCompensationClicked(bool ticked)
{
    QLabel *label = getLblMicCompensation();
    if (!ticked) {
        options.setUseMicCompensationFile(false);
        label->setEnabled(false);
        return;
    }
    // Each tick gets a new dialog. The last one is kept after it closes and is deleted only here;
    // deleting the null pointer on the first tick does nothing.
    delete fcMicComp;
    fcMicComp = new QFileDialog(runtimeInstance);
    fcMicComp->setFileMode(QFileDialog::ExistingFile);
    fcMicComp->setAcceptMode(QFileDialog::AcceptOpen);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    fcMicComp->setDirectory(QFileInfo(documents).isDir() ? documents : QDir::homePath());
    fcMicComp->setModal(true);
    // exec() blocks this method in an event loop of its own until the dialog closes, so reports
    // from a run can still be shown meanwhile.
    const bool chosen = fcMicComp->exec() == QDialog::Accepted && !fcMicComp->selectedFiles().isEmpty();
    // The file is read at once, so a file DRC could not use is turned away
    // here, and the earlier choice stays as a cancel leaves it.
    const CalibrationFile read = chosen ? CalibrationFile::read(fcMicComp->selectedFiles().first()) : CalibrationFile();
    // A cancel leaves the status line as it was; a chosen file gets either its summary or the
    // fault that turned it away.
    if (chosen) {
        const QString name = QFileInfo(fcMicComp->selectedFiles().first()).fileName();
        TabPlumbing::showStatus(getLblStatus(), read.isValid()
                                                    ? QStringLiteral("Calibration: ") + read.summary()
                                                    : QStringLiteral("Calibration file ") + name + QLatin1Char(' ') +
                                                          read.fault() + QStringLiteral("; the previous choice stays"));
    }
    if (chosen && read.isValid()) {
        options.setUseMicCompensationFile(true);
        options.setMicCompensationFile(QDir::toNativeSeparators(fcMicComp->selectedFiles().first()));
        label->setEnabled(true);
        label->setText(labelText(compensationPrefix, options.getMicCompensationFilePath()));
    } else if (options.getMicCompensationFile()) {
        options.setUseMicCompensationFile(true);
        label->setEnabled(true);
        label->setText(labelText(compensationPrefix, options.getMicCompensationFilePath()));
    } else {
        label->setText(labelText(compensationPrefix, std::nullopt));
        label->setEnabled(false);
        // Takes back the user's tick. It does not emit clicked, so this method is not entered
        // again.
        getChkMicCompensation()->setChecked(false);
    }
}

StandardFilterRunListener &StandardFiltersPanel::runListener()
{
    return *feedback;
}

// Answers the run, normally from the set frozen by runDRC() without touching a widget. Only when
// nothing is frozen does it have to ask the GUI thread.
bool StandardFiltersPanel::checkSelectedFilterType(FilterType type)
{
    {
        // A run gets the boxes as they stood at its press, whenever its
        // worker gets round to asking: all its types start side by side.
        std::lock_guard lock(tickedMutex);
        if (tickedAtPress)
            return tickedAtPress->contains(type);
    }
    // The lock must be released before this wait: the GUI thread takes the same mutex in runDRC()
    // and at the run's end, and would otherwise block while the worker waits for it.
    return feedback->workerBridge().ask<bool>([this, type] { return checkBoxOf(type)->isChecked(); }, false);
}

// Missing recordings come before a missing type, and a warning about the recordings is shown only
// when neither applies. A warning does not disable the button; a reason does.
void StandardFiltersPanel::enableDisableGenerateFiltersButton()
{
    const auto root = options.getRoomCorrectionRootPath();
    const QString rate = getCboSamplingRate()->currentText();
    auto reason = TabPlumbing::missingRecordings(root, rate);
    // A run of no type would make nothing and still end "Finished".
    if (!reason && std::none_of(std::begin(FilterTypes::all), std::end(FilterTypes::all),
                                [this](FilterType type) { return checkBoxOf(type)->isChecked(); }))
        reason = QStringLiteral("No filter type is ticked: tick at least one to generate");
    const auto warning = TabPlumbing::showRecordings(getLblRecordings(), root, rate);
    feedback->setGenerateAllowed(!reason);
    feedback->showReason(reason ? reason : warning);
}

void StandardFiltersPanel::runDRC()
{
    // The claim comes second because it marks the run as in flight: claiming while the button is
    // disabled would leave it locked with no run to end it.
    if (!getBtnGenerateFilters()->isEnabled() || !feedback->claimRun())
        return;
    {
        std::set<FilterType> ticked;
        for (FilterType type : FilterTypes::all) {
            if (checkBoxOf(type)->isChecked())
                ticked.insert(type);
        }
        std::lock_guard lock(tickedMutex);
        // Stored before the run starts, so the worker's first question already finds the set. The
        // set is built outside the lock, which then covers just the move.
        tickedAtPress = std::move(ticked);
    }
    options.setLastRate(getCboSamplingRate()->currentText());
    runRate = getCboSamplingRate()->currentText();
    // Whole seconds: some file systems keep file times no finer.
    runStart = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    feedback->startRun(std::make_unique<DrcProcessor>(options, runListener(), getCboSamplingRate()->currentText()));
}

QCheckBox *StandardFiltersPanel::checkBoxOf(FilterType type)
{
    // There is no default case, so compilers that check enum switches can point out a new type
    // that lacks a box. The return after the switch covers values outside the enumerators.
    switch (type) {
    case FilterType::erb:
        return getChkERB();
    case FilterType::minimal:
        return getChkMinimal();
    case FilterType::soft:
        return getChkSoft();
    case FilterType::normal:
        return getChkNormal();
    case FilterType::strong:
        return getChkStrong();
    }
    return getChkERB();
}

QLabel *StandardFiltersPanel::getLblSamplingRate()
{
    return TabPlumbing::lazy(lblSamplingRate, [this] { return new QLabel(QStringLiteral("Sampling Rate"), this); });
}

QComboBox *StandardFiltersPanel::getCboSamplingRate()
{
    return TabPlumbing::lazy(cboSamplingRate, [this] {
        auto *made = new QComboBox(this);
        // Each change of rate checks again, because the recordings needed are those of the
        // selected rate.
        connect(made, &QComboBox::currentIndexChanged, this, [this] { enableDisableGenerateFiltersButton(); });
        return made;
    });
}

QLabel *StandardFiltersPanel::getLblRecordings()
{
    return TabPlumbing::lazy(lblRecordings, [this] { return new QLabel(this); });
}

QPushButton *StandardFiltersPanel::getBtnGenerateFilters()
{
    return TabPlumbing::lazy(btnGenerateFilters, [this] {
        auto *made = new QPushButton(QStringLiteral("Generate Selected Filters     "), this);
        connect(made, &QPushButton::clicked, this, [this] { runDRC(); });
        return made;
    });
}

QLabel *StandardFiltersPanel::getLblStatus()
{
    return TabPlumbing::lazy(lblStatus, [this] { return TabPlumbing::newStatusLabel(this); });
}

QLabel *StandardFiltersPanel::getLblFilterTypes()
{
    return TabPlumbing::lazy(lblFilterTypes, [this] { return new QLabel(QStringLiteral("Filter Types:"), this); });
}

namespace {

// The type boxes start ticked, so a first press makes every standard type unless the user unticks
// some.
QCheckBox *tickedBox(const QString &text, QWidget *parent)
{
    auto *box = new QCheckBox(text, parent);
    box->setChecked(true);
    return box;
}

} // namespace

QCheckBox *StandardFiltersPanel::getChkERB()
{
    // The slot is the enumerator's own value, so typeBoxes needs an element for each FilterType,
    // and renumbering the enum moves the slots along with it.
    return TabPlumbing::lazy(typeBoxes[static_cast<std::size_t>(FilterType::erb)],
                             [this] { return tickedBox(QStringLiteral("ERB Psycho Acoustic"), this); });
}

QCheckBox *StandardFiltersPanel::getChkMinimal()
{
    return TabPlumbing::lazy(typeBoxes[static_cast<std::size_t>(FilterType::minimal)],
                             [this] { return tickedBox(QStringLiteral("Minimal"), this); });
}

QCheckBox *StandardFiltersPanel::getChkSoft()
{
    return TabPlumbing::lazy(typeBoxes[static_cast<std::size_t>(FilterType::soft)],
                             [this] { return tickedBox(QStringLiteral("Soft"), this); });
}

QCheckBox *StandardFiltersPanel::getChkNormal()
{
    return TabPlumbing::lazy(typeBoxes[static_cast<std::size_t>(FilterType::normal)],
                             [this] { return tickedBox(QStringLiteral("Normal"), this); });
}

QLabel *StandardFiltersPanel::getLblSpace1()
{
    return TabPlumbing::lazy(lblSpace1, [this] { return new QLabel(QStringLiteral("   "), this); });
}

QLabel *StandardFiltersPanel::getLblSpace0()
{
    return TabPlumbing::lazy(lblSpace0, [this] { return new QLabel(QStringLiteral("  "), this); });
}

QCheckBox *StandardFiltersPanel::getChkStrong()
{
    return TabPlumbing::lazy(typeBoxes[static_cast<std::size_t>(FilterType::strong)],
                             [this] { return tickedBox(QStringLiteral("Strong"), this); });
}

QCheckBox *StandardFiltersPanel::getChkMicCompensation()
{
    return TabPlumbing::lazy(chkMicCompensation, [this] {
        auto *made = new QCheckBox(QStringLiteral("Use Microphone Calibration File"), this);
        // clicked, not toggled: only the user's ticks open the chooser.
        connect(made, &QCheckBox::clicked, this, [this](bool ticked) { micCompensationClicked(ticked); });
        return made;
    });
}

QLabel *StandardFiltersPanel::getLblMicCompensation()
{
    // Stays empty until initializeMicCompensation() sets the text, which the constructor does
    // after the layout is built.
    return TabPlumbing::lazy(lblMicCompensation, [this] { return new QLabel(this); });
}

UseFilterAction *StandardFiltersPanel::getUseFilterAction()
{
    // Made without a parent, unlike the other controls; it gets one when initialize() places it in
    // the grid installed on this panel.
    return TabPlumbing::lazy(useFilterAction, [this] { return new UseFilterAction(options); });
}

RunProgress *StandardFiltersPanel::getRunProgress()
{
    return TabPlumbing::lazy(runProgress, [this] {
        auto *made = new RunProgress(this);
        // The strip emits this at most once per run, because cancelPressed() ignores presses while
        // a cancel is under way.
        connect(made, &RunProgress::cancelClicked, this, &StandardFiltersPanel::cancelRun);
        return made;
    });
}
