#include "RecordSweepPanel.h"

#include "settings/Options.h"

#include <QGridLayout>

RecordSweepPanel::RecordSweepPanel(Options &options, QWidget *parent) : QWidget(parent), options(options)
{
    initialize();
}

void RecordSweepPanel::initialize()
{
    setLayout(new QGridLayout(this));
}
