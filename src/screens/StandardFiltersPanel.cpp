#include "StandardFiltersPanel.h"

#include "settings/Options.h"

#include <QGridLayout>

StandardFiltersPanel::StandardFiltersPanel(Options &options, QWidget *parent) : QWidget(parent), options(options)
{
    initialize();
}

void StandardFiltersPanel::initialize()
{
    setLayout(new QGridLayout(this));
}
