#include "TargetDesignerPanel.h"

#include "settings/Options.h"

#include <QGridLayout>

TargetDesignerPanel::TargetDesignerPanel(Options &options, QWidget *parent) : QWidget(parent), options(options)
{
    initialize();
}

void TargetDesignerPanel::initialize()
{
    setLayout(new QGridLayout(this));
}
