/*
 * Shows the presets as a row of exclusive radio buttons and turns each click into a call of the
 * panel's drawTarget(). TargetNameList::all decides which buttons appear and in what order, while
 * labelOf() and getRdo() map a name to its text and its button. Clicks by the user and by
 * setSelectedTarget() take the same path, so the program needs no drawing code of its own here.
 */
#include "TargetLoader.h"

#include "TabPlumbing.h"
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
    TabPlumbing::place(layout, getLblLoadTarget(), {.anchor = Qt::AlignCenter});
    // Buttons count up from column 1, so the first name in the list lands in column 1 and the
    // second in column 2, after the caption.
    int column = 1;
    for (const TargetNames name : TargetNameList::all)
        TabPlumbing::place(layout, getRdo(name), {.column = column++, .anchor = Qt::AlignCenter});
    // Buttons join the group here and not where they are made, so a preset outside the list would
    // have no part in the exclusive selection.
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
    // A name without a case above gets an empty label.
    return QString();
}

void TargetLoader::setSelectedTarget(TargetNames name)
{
    // click() selects the button and emits clicked() even when it was
    // selected already; a disabled button ignores it.
    getRdo(name)->click();
}

void TargetLoader::clearSelection()
{
    // Qt refuses to uncheck the checked button of an exclusive group through setChecked(false), so
    // the whole group is handed to the helper.
    TabPlumbing::clearSelection(getBtnGrpTarget());
}

QLabel *TargetLoader::getLblLoadTarget()
{
    return TabPlumbing::lazy(lblLoadTarget, [this] { return new QLabel(QStringLiteral("Load Target: "), this); });
}

QButtonGroup *TargetLoader::getBtnGrpTarget()
{
    return TabPlumbing::lazy(btnGrpTarget, [this] {
        auto *made = new QButtonGroup(this);
        made->setExclusive(true);
        return made;
    });
}

QRadioButton *TargetLoader::createRadioButton(TargetNames name)
{
    // A lone "&" would turn the next letter into a keyboard mnemonic.
    QString text = labelOf(name);
    // "B&K" becomes "B&&K", which Qt displays as "B&K" again. labelOf() itself keeps the single
    // ampersand for other uses.
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    auto *button = new QRadioButton(text, this);
    // clicked() also fires for a button that is already selected, where toggled() would stay
    // silent, so a second click restores the preset after edits.
    connect(button, &QRadioButton::clicked, this, [this, name] { targetDesignerPanel.drawTarget(name); });
    return button;
}

QRadioButton *TargetLoader::getRdoFlat()
{
    return TabPlumbing::lazy(rdoFlat, [this] { return createRadioButton(TargetNames::Flat); });
}

QRadioButton *TargetLoader::getRdoBK()
{
    return TabPlumbing::lazy(rdoBK, [this] { return createRadioButton(TargetNames::BK); });
}

QRadioButton *TargetLoader::getRdoBK2()
{
    return TabPlumbing::lazy(rdoBK2, [this] { return createRadioButton(TargetNames::BK2); });
}

QRadioButton *TargetLoader::getRdoBK3()
{
    return TabPlumbing::lazy(rdoBK3, [this] { return createRadioButton(TargetNames::BK3); });
}

QRadioButton *TargetLoader::getRdoDeepTilt()
{
    return TabPlumbing::lazy(rdoDeepTilt, [this] { return createRadioButton(TargetNames::DeepTilt); });
}

QRadioButton *TargetLoader::getRdoDeepTilt2()
{
    return TabPlumbing::lazy(rdoDeepTilt2, [this] { return createRadioButton(TargetNames::DeepTilt2); });
}

// A new preset needs a case here as well as in labelOf() and a getter of its own.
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
    // A name without a case falls back to Flat's button, so the result is not null, but a click on
    // it would load Flat.
    return getRdoFlat();
}
