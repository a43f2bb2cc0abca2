#include "TargetDesignerPanel.h"

#include "TabPlumbing.h"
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
    TabPlumbing::place(layout, getTargetDesigner(), {.row = 0});
    layout->setRowStretch(0, 50);
    layout->setColumnStretch(0, 50);
    TabPlumbing::place(layout, getTargetLoader(), {.row = 1, .anchor = Qt::AlignCenter});
}

TargetDesigner *TargetDesignerPanel::getTargetDesigner()
{
    return TabPlumbing::lazy(targetDesigner, [this] { return new TargetDesigner(options, this); });
}

TargetLoader *TargetDesignerPanel::getTargetLoader()
{
    return TabPlumbing::lazy(targetLoader, [this] { return new TargetLoader(*this); });
}

void TargetDesignerPanel::drawTarget(TargetNames name)
{
    const Targets targets(options);
    getTargetDesigner()->drawTarget(targets.getTarget(name));
}
