/*
 * Builds and updates the controls that tabs share, keeping no state of its own. The checks on the
 * tool folder return an optional text, where nothing means there is nothing to report, and
 * showReason takes that same form. Which kind of text a status line holds is remembered on the
 * label itself, as a dynamic property that showStatus and showReason both keep up to date.
 */
#include "TabPlumbing.h"

#include "measurement/RecordingPair.h"
#include "settings/SamplingRate.h"
#include "tools/ToolFolder.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Marks a status line whose text is a reason rather than a run's words.
constexpr const char *givesReason = "quilletGivesReason";

} // namespace

void TabPlumbing::place(QGridLayout *grid, QWidget *widget, const Cell &cell)
{
    if (cell.margins.isNull()) {
        grid->addWidget(widget, cell.row, cell.column, cell.rowSpan, cell.columnSpan, cell.anchor);
        return;
    }
    // The anchor applies inside the holder; the holder gets no alignment, so it fills the whole
    // cell and the margins count from the cell's edges.
    auto *holder = new QVBoxLayout;
    holder->setContentsMargins(cell.margins);
    holder->addWidget(widget, 0, cell.anchor);
    grid->addLayout(holder, cell.row, cell.column, cell.rowSpan, cell.columnSpan);
}

void TabPlumbing::initializeSamplingRates(QComboBox *rates)
{
    // Clearing also drops the current choice, and Qt selects the first item added to an empty box,
    // so an earlier rate has to be chosen again with selectRate.
    rates->clear();
    for (SamplingRate rate : SamplingRates::all)
        rates->addItem(SamplingRates::text(rate));
}

std::optional<QString> TabPlumbing::missingRecordings(const std::optional<QString> &toolFolder, const QString &rate)
{
    if (!toolFolder)
        return QStringLiteral("No tool folder: choose one with Options > Set DRC Application Directory");
    if (ToolFolder::hasBothImpulseFiles(*toolFolder, rate))
        return std::nullopt;
    // Asked only once the files were not found, and before the advice to record, which would
    // mislead if the folder cannot be read.
    if (const auto unreadable = unreadableToolFolder(*toolFolder))
        return unreadable;
    return QStringLiteral("No recordings at ") + rate +
           QStringLiteral(": record both speakers on the Record Sweep tab first");
}

std::optional<QString> TabPlumbing::showRecordings(QLabel *times, const std::optional<QString> &toolFolder,
                                                   const QString &rate)
{
    const RecordingPair pair = toolFolder ? RecordingPair::of(*toolFolder, rate) : RecordingPair();
    times->setText(pair.timesText());
    if (!pair.fromDifferentSessions())
        return std::nullopt;
    return QStringLiteral("Warning: ") + pair.mismatch() +
           QStringLiteral(", so they may not be one session's; record both again for a matching pair");
}

void TabPlumbing::clearSelection(QButtonGroup *group)
{
    // An exclusive group keeps one button checked; it lets go only while
    // it is not exclusive.
    QAbstractButton *checked = group->checkedButton();
    if (!checked)
        return;
    group->setExclusive(false);
    checked->setChecked(false);
    group->setExclusive(true);
}

void TabPlumbing::selectRate(QComboBox *rates, const QString &rate)
{
    if (const int at = rates->findText(rate); at >= 0)
        rates->setCurrentIndex(at);
}

std::optional<QString> TabPlumbing::unreadableToolFolder(const QString &toolFolder)
{
    // The outer folder comes first, so when both are unreadable the text names that one.
    for (const QString &folder : {ToolFolder::fileSystemPath(toolFolder),
                                  ToolFolder::fileSystemPath(toolFolder + ToolFolder::drcSampleFolder)}) {
        // The text starts a sentence on the status line; indexing its first character requires it
        // not to be empty.
        if (auto unreadable = ToolFolder::unreadableFolder(folder)) {
            (*unreadable)[0] = unreadable->at(0).toUpper();
            return unreadable;
        }
    }
    return std::nullopt;
}

QLabel *TabPlumbing::newStatusLabel(QWidget *tab)
{
    auto *label = new QLabel(QStringLiteral("Status:"), tab);
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

void TabPlumbing::showStatus(QLabel *status, const QString &text)
{
    status->setProperty(givesReason, false);
    status->setText(QStringLiteral("Status: ") + text);
}

void TabPlumbing::showReason(QLabel *status, const std::optional<QString> &reason)
{
    // After showReason("A"), an empty reason resets the line to "Status:"; after showStatus("B"),
    // it leaves "Status: B", because the flag is false. A label never flagged reads as false too.
    if (reason) {
        status->setText(QStringLiteral("Status: ") + *reason);
        status->setProperty(givesReason, true);
    } else if (status->property(givesReason).toBool()) {
        status->setText(QStringLiteral("Status:"));
        status->setProperty(givesReason, false);
    }
}
