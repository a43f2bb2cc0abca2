/*
 * Keeps a list of filters in step with the tool folder and turns a button press into a
 * measureRequested signal. An entry carries the bare filter name as its data and shows a text
 * built from rate and name, so choices are read from the data. The list starts empty and is filled
 * by refresh().
 */
#include "FilterVerification.h"

#include "analysis/FilterCatalog.h"
#include "tools/ToolFolder.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>

FilterVerification::FilterVerification(QWidget *parent)
    : QWidget(parent), cboFilter(new QComboBox), btnMeasure(new QPushButton(QStringLiteral("Measure Through Filter")))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(btnMeasure);
    row->addWidget(cboFilter, 1);
    cboFilter->setAccessibleName(QStringLiteral("Filter to measure through"));
    btnMeasure->setToolTip(QStringLiteral("Plays each speaker's sweep through its channel of the chosen filter, at "
                                          "the filter's preamp, and records what the room then does; Results shows "
                                          "it beside the prediction"));
    // The button starts enabled, before any refresh(), so a press with nothing chosen is dropped
    // here.
    connect(btnMeasure, &QPushButton::clicked, this, [this] {
        if (!chosenFilter().isEmpty())
            emit measureRequested(chosenFilter());
    });
}

void FilterVerification::refresh(const QString &root, const QString &rate, bool allowed)
{
    // Read first, because clear() below drops the selection.
    const QString chosen = chosenFilter();
    const QStringList names = root.isEmpty() || rate.isEmpty() ? QStringList() : FilterCatalog::filtersOf(root, rate);
    // Two rates can offer equal names, so the first entry's text is compared too; otherwise the
    // labels would keep the old rate.
    QStringList offered;
    for (int i = 0; i < cboFilter->count(); ++i)
        offered << cboFilter->itemData(i).toString();
    // Refilled only when the list changed, so a choice is not reset on every check.
    if (offered != names ||
        (cboFilter->count() > 0 && cboFilter->itemText(0) != ToolFolder::stereoFilterName(rate, names.value(0)))) {
        cboFilter->clear();
        for (const QString &name : names)
            cboFilter->addItem(ToolFolder::stereoFilterName(rate, name), name);
        // When the earlier choice is gone this is -1, and the first entry stays selected.
        const int again = cboFilter->findData(chosen);
        if (again >= 0)
            cboFilter->setCurrentIndex(again);
    }
    cboFilter->setEnabled(!names.isEmpty());
    btnMeasure->setEnabled(allowed && !names.isEmpty());
}

QString FilterVerification::chosenFilter() const
{
    return cboFilter->currentData().toString();
}
