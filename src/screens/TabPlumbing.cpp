#include "TabPlumbing.h"

#include "settings/SamplingRate.h"

#include <QComboBox>
#include <QGridLayout>
#include <QVBoxLayout>

void TabPlumbing::place(QGridLayout *grid, QWidget *widget, const Cell &cell)
{
    if (cell.margins.isNull()) {
        grid->addWidget(widget, cell.row, cell.column, cell.rowSpan, cell.columnSpan, cell.anchor);
        return;
    }
    auto *holder = new QVBoxLayout;
    holder->setContentsMargins(cell.margins);
    holder->addWidget(widget, 0, cell.anchor);
    grid->addLayout(holder, cell.row, cell.column, cell.rowSpan, cell.columnSpan);
}

void TabPlumbing::initializeSamplingRates(QComboBox *rates)
{
    rates->clear();
    for (SamplingRate rate : SamplingRates::all)
        rates->addItem(SamplingRates::text(rate));
}
