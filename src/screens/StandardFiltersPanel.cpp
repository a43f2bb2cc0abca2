#include "StandardFiltersPanel.h"

#include "engine/DrcProcessor.h"
#include "settings/Options.h"
#include "settings/SamplingRate.h"
#include "tools/ToolFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QThread>
#include <QVBoxLayout>
#include <condition_variable>
#include <mutex>
#include <optional>

struct StandardFiltersPanel::Answers {
    std::mutex mutex;
    std::condition_variable changed;
    bool closing = false;
};

namespace {

const QMargins allSides(5, 5, 5, 5);
const QString calibrationPrefix = QStringLiteral("Mic calibration file");
const QString compensationPrefix = QStringLiteral("Mic compensation file");

QString labelText(const QString &prefix, const std::optional<QString> &path)
{
    return path ? prefix + QStringLiteral(": ") + *path : prefix + QLatin1Char(':');
}

} // namespace

StandardFiltersPanel::StandardFiltersPanel(Options &options, QWidget *parent)
    : QGroupBox(parent), options(options), answers(std::make_shared<Answers>())
{
    initialize();
    initializeSamplingRates();
    initializeMicCompensation();
}

StandardFiltersPanel::~StandardFiltersPanel()
{
    {
        std::lock_guard lock(answers->mutex);
        answers->closing = true;
    }
    answers->changed.notify_all();
    stopRun();
    processor.reset();
}

void StandardFiltersPanel::stopRun()
{
    if (processor)
        processor->requestStop();
}

void StandardFiltersPanel::initialize()
{
    setTitle(QStringLiteral("Standard Filter Generation"));
    resize(800, 600);
    auto *grid = new QGridLayout(this);
    grid->setSpacing(0);
    // Rows 1 to 14 hold the controls; the stretching rows around them centre
    // the packed column vertically.
    grid->setRowStretch(0, 1);
    place(getLblSamplingRate(), 0, allSides);
    place(getCboSamplingRate(), 1, allSides);
    place(getLblSpace0(), 2, allSides);
    place(getLblFilterTypes(), 3, allSides);
    place(getChkERB(), 4, allSides);
    place(getChkMinimal(), 5, allSides);
    place(getChkSoft(), 6, allSides);
    place(getChkNormal(), 7, allSides);
    place(getChkStrong(), 8, allSides);
    place(getLblSpace1(), 9, allSides);
    place(getChkMicCompensation(), 10, QMargins(5, 5, 5, 0));
    place(getLblMicCompensation(), 11, QMargins(5, 0, 5, 5));
    place(getBtnGenerateFilters(), 12, allSides);
    place(getLblStatus(), 13, allSides);
    grid->setRowStretch(15, 1);
    grid->setColumnStretch(0, 1);
    runtimeInstance = this;
}

void StandardFiltersPanel::place(QWidget *widget, int row, const QMargins &margins)
{
    auto *cell = new QVBoxLayout;
    cell->setContentsMargins(margins);
    cell->addWidget(widget, 0, Qt::AlignLeft);
    static_cast<QGridLayout *>(layout())->addLayout(cell, row + 1, 0);
}

void StandardFiltersPanel::initializeSamplingRates()
{
    QComboBox *rates = getCboSamplingRate();
    rates->clear();
    for (SamplingRate rate : SamplingRates::all)
        rates->addItem(SamplingRates::text(rate));
}

void StandardFiltersPanel::initializeMicCompensation()
{
    const auto path = options.getMicCompensationFilePath();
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

void StandardFiltersPanel::micCompensationClicked(bool ticked)
{
    QLabel *label = getLblMicCompensation();
    if (!ticked) {
        options.setUseMicCompensationFile(false);
        label->setEnabled(false);
        return;
    }
    delete fcMicComp;
    fcMicComp = new QFileDialog(runtimeInstance);
    fcMicComp->setFileMode(QFileDialog::ExistingFile);
    fcMicComp->setAcceptMode(QFileDialog::AcceptOpen);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    fcMicComp->setDirectory(QFileInfo(documents).isDir() ? documents : QDir::homePath());
    fcMicComp->setModal(true);
    const bool chosen = fcMicComp->exec() == QDialog::Accepted && !fcMicComp->selectedFiles().isEmpty();
    if (chosen) {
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
        getChkMicCompensation()->setChecked(false);
    }
}

bool StandardFiltersPanel::onGuiThread() const
{
    return QThread::currentThread() == thread();
}

void StandardFiltersPanel::setStatus(const QString &text)
{
    if (!onGuiThread()) {
        QMetaObject::invokeMethod(
            this, [this, text] { setStatus(text); }, Qt::QueuedConnection);
        return;
    }
    getLblStatus()->setText(QStringLiteral("Status: ") + text);
}

void StandardFiltersPanel::enableDisableGenerateFiltersButton(bool enabled)
{
    if (!onGuiThread()) {
        QMetaObject::invokeMethod(
            this, [this, enabled] { enableDisableGenerateFiltersButton(enabled); }, Qt::QueuedConnection);
        return;
    }
    if (!enabled) {
        getBtnGenerateFilters()->setEnabled(false);
        return;
    }
    // A run enables the button as its last step. The rate may have changed
    // meanwhile, so the impulse files of the rate selected now decide.
    runInFlight = false;
    enableDisableGenerateFiltersButton();
}

bool StandardFiltersPanel::checkSelectedFilterType(FilterType type)
{
    if (onGuiThread())
        return checkBoxOf(type)->isChecked();

    // Ask the GUI thread and wait for its answer; the box is read when the
    // run reaches the type, not when the run started.
    const std::shared_ptr<Answers> shared = answers;
    auto answer = std::make_shared<std::optional<bool>>();
    QMetaObject::invokeMethod(
        this,
        [this, shared, answer, type] {
            const bool ticked = checkBoxOf(type)->isChecked();
            {
                std::lock_guard lock(shared->mutex);
                *answer = ticked;
            }
            shared->changed.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(shared->mutex);
    shared->changed.wait(lock, [&] { return answer->has_value() || shared->closing; });
    return answer->value_or(false);
}

void StandardFiltersPanel::enableDisableGenerateFiltersButton()
{
    const QString root = options.getRoomCorrectionRootPath().value_or(QString());
    const QString rate = getCboSamplingRate()->currentText();
    const bool recorded = ToolFolder::hasBothImpulseFiles(root, rate);
    // While a run is in flight the button stays disabled, so no second run
    // can start before the first has ended.
    getBtnGenerateFilters()->setEnabled(recorded && !runInFlight);
}

void StandardFiltersPanel::runDRC()
{
    if (runInFlight)
        return;
    runInFlight = true;
    getBtnGenerateFilters()->setEnabled(false);
    processor.reset();
    processor = std::make_unique<DrcProcessor>(options, *this, getCboSamplingRate()->currentText());
    processor->start();
}

QCheckBox *StandardFiltersPanel::checkBoxOf(FilterType type)
{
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
    if (!lblSamplingRate)
        lblSamplingRate = new QLabel(QStringLiteral("Sampling Rate"), this);
    return lblSamplingRate;
}

QComboBox *StandardFiltersPanel::getCboSamplingRate()
{
    if (!cboSamplingRate) {
        cboSamplingRate = new QComboBox(this);
        connect(cboSamplingRate, &QComboBox::currentIndexChanged, this,
                [this] { enableDisableGenerateFiltersButton(); });
    }
    return cboSamplingRate;
}

QPushButton *StandardFiltersPanel::getBtnGenerateFilters()
{
    if (!btnGenerateFilters) {
        btnGenerateFilters = new QPushButton(QStringLiteral("Generate Selected Filters     "), this);
        connect(btnGenerateFilters, &QPushButton::clicked, this, [this] { runDRC(); });
    }
    return btnGenerateFilters;
}

QLabel *StandardFiltersPanel::getLblStatus()
{
    if (!lblStatus)
        lblStatus = new QLabel(QStringLiteral("Status:"), this);
    return lblStatus;
}

QLabel *StandardFiltersPanel::getLblFilterTypes()
{
    if (!lblFilterTypes)
        lblFilterTypes = new QLabel(QStringLiteral("Filter Types:"), this);
    return lblFilterTypes;
}

namespace {

QCheckBox *tickedBox(const QString &text, QWidget *parent)
{
    auto *box = new QCheckBox(text, parent);
    box->setChecked(true);
    return box;
}

} // namespace

QCheckBox *StandardFiltersPanel::getChkERB()
{
    if (!chkERB)
        chkERB = tickedBox(QStringLiteral("ERB Psycho Acoustic"), this);
    return chkERB;
}

QCheckBox *StandardFiltersPanel::getChkMinimal()
{
    if (!chkMinimal)
        chkMinimal = tickedBox(QStringLiteral("Minimal"), this);
    return chkMinimal;
}

QCheckBox *StandardFiltersPanel::getChkSoft()
{
    if (!chkSoft)
        chkSoft = tickedBox(QStringLiteral("Soft"), this);
    return chkSoft;
}

QCheckBox *StandardFiltersPanel::getChkNormal()
{
    if (!chkNormal)
        chkNormal = tickedBox(QStringLiteral("Normal"), this);
    return chkNormal;
}

QLabel *StandardFiltersPanel::getLblSpace1()
{
    if (!lblSpace1)
        lblSpace1 = new QLabel(QStringLiteral("   "), this);
    return lblSpace1;
}

QLabel *StandardFiltersPanel::getLblSpace0()
{
    if (!lblSpace0)
        lblSpace0 = new QLabel(QStringLiteral("  "), this);
    return lblSpace0;
}

QCheckBox *StandardFiltersPanel::getChkStrong()
{
    if (!chkStrong)
        chkStrong = tickedBox(QStringLiteral("Strong"), this);
    return chkStrong;
}

QCheckBox *StandardFiltersPanel::getChkMicCompensation()
{
    if (!chkMicCompensation) {
        chkMicCompensation = new QCheckBox(QStringLiteral("Use Microphone Calibration File"), this);
        // clicked, not toggled: only the user's ticks open the chooser.
        connect(chkMicCompensation, &QCheckBox::clicked, this, [this](bool ticked) { micCompensationClicked(ticked); });
    }
    return chkMicCompensation;
}

QLabel *StandardFiltersPanel::getLblMicCompensation()
{
    if (!lblMicCompensation)
        lblMicCompensation = new QLabel(this);
    return lblMicCompensation;
}
