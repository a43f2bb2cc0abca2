/*
 * Lets the user pick one of the filters a run has just made and opens the window that writes its
 * convolver set-ups. offer() has to come first: it stores the rate and fills the chooser, and
 * open() later reads both.
 */
#include "UseFilterAction.h"

#include "UseFilterWindow.h"
#include "analysis/ConvolverSetups.h"
#include "settings/Options.h"
#include "tools/ToolFolder.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

UseFilterAction::UseFilterAction(Options &options, QWidget *parent) : QWidget(parent), options(options)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    cboFilter = new QComboBox;
    cboFilter->setToolTip(QStringLiteral("A filter the last run made"));
    btnUseFilter = new QPushButton(QStringLiteral("Use This Filter\u2026"));
    btnUseFilter->setToolTip(QStringLiteral("Write the convolver set-ups for the chosen filter"));
    connect(btnUseFilter, &QPushButton::clicked, this, &UseFilterAction::open);
    layout->addWidget(cboFilter);
    layout->addWidget(btnUseFilter);
    layout->addStretch(1);
    // Hidden explicitly, so showing the surrounding tab does not reveal the strip; offer() decides
    // when it appears.
    setVisible(false);
}

QStringList UseFilterAction::offer(const QString &filterRate, const QStringList &names, const QDateTime &since)
{
    rate = filterRate;
    cboFilter->clear();
    QStringList failures;
    const QString root = options.getRoomCorrectionRootPath().value_or(QString());
    for (const QString &name : names) {
        const QFileInfo wav(ToolFolder::fileSystemPath(ToolFolder::stereoFilterFile(root, rate, name)));
        // With a run started at 12:00:00, a file from 11:59:59 is left over from earlier and
        // skipped, while one from 12:00:00 counts.
        if (root.isEmpty() || !wav.isFile() || wav.lastModified() < since)
            continue;
        // The item shows the file name but carries the bare filter name as data, which open()
        // passes on.
        cboFilter->addItem(ToolFolder::stereoFilterName(rate, name), name);
        // A failure here is only reported; the filter stays in the chooser.
        if (const auto why = ConvolverSetups::recordHeadroom({root, rate, name}))
            failures << *why;
    }
    setVisible(cboFilter->count() > 0);
    return failures;
}

void UseFilterAction::appendFailures(QLabel *status, const QStringList &failures)
{
    // Adds to the text already there, so set the status first: "Done" with failures a and b
    // becomes "Done; headroom not recorded: a; b".
    if (!failures.isEmpty())
        status->setText(status->text() + QStringLiteral("; headroom not recorded: ") +
                        failures.join(QStringLiteral("; ")));
}

void UseFilterAction::open()
{
    if (cboFilter->currentIndex() < 0)
        return;
    // Made on the first press and reused afterwards. As a child of this widget it is deleted along
    // with it.
    if (!useFilter)
        useFilter = new UseFilterWindow(options, this);
    useFilter->useFilter(rate, cboFilter->currentData().toString());
}
