#include "CustomizedFilterPanel.h"

#include "settings/Options.h"

#include <QGridLayout>

CustomizedFilterPanel::CustomizedFilterPanel(Options &options, QWidget *parent) : QWidget(parent), options(options)
{
    initialize();
}

void CustomizedFilterPanel::initialize()
{
    setLayout(new QGridLayout(this));
}
