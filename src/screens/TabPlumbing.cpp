#include "TabPlumbing.h"

#include "settings/SamplingRate.h"
#include "tools/ToolFolder.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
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

std::optional<QString> TabPlumbing::missingRecordings(const std::optional<QString> &toolFolder, const QString &rate)
{
    if (!toolFolder)
        return QStringLiteral("No tool folder: choose one with Options > Set DRC Application Directory");
    if (ToolFolder::hasBothImpulseFiles(*toolFolder, rate))
        return std::nullopt;
    return QStringLiteral("No recordings at ") + rate +
           QStringLiteral(": record both speakers on the Record Sweep tab first");
}

QLabel *TabPlumbing::newStatusLabel(QWidget *tab)
{
    auto *label = new QLabel(QStringLiteral("Status:"), tab);
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}
