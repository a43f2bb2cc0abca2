#include "TargetLoader.h"

#include "TargetDesignerPanel.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>

TargetLoader::TargetLoader(TargetDesignerPanel &parent) : QWidget(&parent), targetDesignerPanel(parent)
{
    initialize();
}

void TargetLoader::initialize()
{
    getBtnGrpTarget();
    getLblLoadTarget();
    resize(440, 30);
    auto *layout = new QGridLayout(this);
    layout->addWidget(getLblLoadTarget(), 0, 0, Qt::AlignCenter);
    int column = 1;
    for (const TargetNames name : TargetNameList::all)
        layout->addWidget(getRdo(name), 0, column++, Qt::AlignCenter);
    for (const TargetNames name : TargetNameList::all)
        getBtnGrpTarget()->addButton(getRdo(name));
}

QString TargetLoader::labelOf(TargetNames name)
{
    switch (name) {
    case TargetNames::Flat:
        return QStringLiteral("Flat");
    case TargetNames::BK:
        return QStringLiteral("B&K");
    case TargetNames::BK2:
        return QStringLiteral("B&K2");
    case TargetNames::BK3:
        return QStringLiteral("B&K3");
    case TargetNames::DeepTilt:
        return QStringLiteral("Deep Tilt");
    case TargetNames::DeepTilt2:
        return QStringLiteral("Deep Tilt 2");
    }
    return QString();
}

void TargetLoader::setSelectedTarget(TargetNames name)
{
    // click() selects the button and emits clicked() even when it was
    // selected already; a disabled button ignores it.
    getRdo(name)->click();
}

QLabel *TargetLoader::getLblLoadTarget()
{
    if (!lblLoadTarget)
        lblLoadTarget = new QLabel(QStringLiteral("Load Target: "), this);
    return lblLoadTarget;
}

QButtonGroup *TargetLoader::getBtnGrpTarget()
{
    if (!btnGrpTarget) {
        btnGrpTarget = new QButtonGroup(this);
        btnGrpTarget->setExclusive(true);
    }
    return btnGrpTarget;
}

QRadioButton *TargetLoader::createRadioButton(TargetNames name)
{
    // A lone "&" would turn the next letter into a keyboard mnemonic.
    QString text = labelOf(name);
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    auto *button = new QRadioButton(text, this);
    connect(button, &QRadioButton::clicked, this, [this, name] { targetDesignerPanel.drawTarget(name); });
    return button;
}

QRadioButton *TargetLoader::getRdoFlat()
{
    if (!rdoFlat)
        rdoFlat = createRadioButton(TargetNames::Flat);
    return rdoFlat;
}

QRadioButton *TargetLoader::getRdoBK()
{
    if (!rdoBK)
        rdoBK = createRadioButton(TargetNames::BK);
    return rdoBK;
}

QRadioButton *TargetLoader::getRdoBK2()
{
    if (!rdoBK2)
        rdoBK2 = createRadioButton(TargetNames::BK2);
    return rdoBK2;
}

QRadioButton *TargetLoader::getRdoBK3()
{
    if (!rdoBK3)
        rdoBK3 = createRadioButton(TargetNames::BK3);
    return rdoBK3;
}

QRadioButton *TargetLoader::getRdoDeepTilt()
{
    if (!rdoDeepTilt)
        rdoDeepTilt = createRadioButton(TargetNames::DeepTilt);
    return rdoDeepTilt;
}

QRadioButton *TargetLoader::getRdoDeepTilt2()
{
    if (!rdoDeepTilt2)
        rdoDeepTilt2 = createRadioButton(TargetNames::DeepTilt2);
    return rdoDeepTilt2;
}

QRadioButton *TargetLoader::getRdo(TargetNames name)
{
    switch (name) {
    case TargetNames::Flat:
        return getRdoFlat();
    case TargetNames::BK:
        return getRdoBK();
    case TargetNames::BK2:
        return getRdoBK2();
    case TargetNames::BK3:
        return getRdoBK3();
    case TargetNames::DeepTilt:
        return getRdoDeepTilt();
    case TargetNames::DeepTilt2:
        return getRdoDeepTilt2();
    }
    return getRdoFlat();
}
