#include "TargetDesignerPanel.h"

#include "TargetDesigner.h"
#include "TargetLoader.h"
#include "settings/Options.h"
#include "target/Targets.h"

#include <QGridLayout>

TargetDesignerPanel::TargetDesignerPanel(Options &options, QWidget *parent) : QWidget(parent), options(options)
{
    initialize();
    if (auto stored = options.getPoints())
        getTargetDesigner()->drawTarget(std::move(stored));
    else
        getTargetLoader()->setSelectedTarget(TargetNames::Flat);
}

void TargetDesignerPanel::initialize()
{
    resize(800, 600);
    auto *layout = new QGridLayout(this);
    layout->addWidget(getTargetDesigner(), 0, 0);
    layout->setRowStretch(0, 50);
    layout->setColumnStretch(0, 50);
    layout->addWidget(getTargetLoader(), 1, 0, Qt::AlignCenter);
}

TargetDesigner *TargetDesignerPanel::getTargetDesigner()
{
    if (!targetDesigner)
        targetDesigner = new TargetDesigner(options, this);
    return targetDesigner;
}

TargetLoader *TargetDesignerPanel::getTargetLoader()
{
    if (!targetLoader)
        targetLoader = new TargetLoader(*this);
    return targetLoader;
}

void TargetDesignerPanel::drawTarget(TargetNames name)
{
    const Targets targets(options);
    getTargetDesigner()->drawTarget(targets.getTarget(name));
}
