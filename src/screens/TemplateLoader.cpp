/*
 * Offers four standard filter types as exclusive radio buttons and hands the panel a new set of
 * configuration entries for the one clicked. A click, whether from the user or from
 * setSelectedFilterTemplate(), runs loadTemplateOf(), which asks the panel for its sampling rate
 * and passes the entries back to it. The checked button is the only record of the current choice:
 * selectedType() reads it and clearSelection() resets it.
 */
#include "TemplateLoader.h"

#include "CustomizedFilterPanel.h"
#include "TabPlumbing.h"
#include "engine/ConfigurationEntries.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <memory>

TemplateLoader::TemplateLoader(CustomizedFilterPanel &panel) : QWidget(&panel)
{
    initialize();
    parentPanel = &panel;
}

void TemplateLoader::initialize()
{
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget *const row[] = {getLblLoadTemplate(), getRdoMinimal(), getRdoSoft(), getRdoNormal(), getRdoStrong()};
    // The bound equals the number of entries in row, so a widget added to the array needs a higher
    // bound to be placed.
    for (int column = 0; column < 5; ++column)
        TabPlumbing::place(layout, row[column], {.column = column, .anchor = Qt::AlignCenter});
    resize(340, 30);
}

QLabel *TemplateLoader::getLblLoadTemplate()
{
    return TabPlumbing::lazy(lblLoadTemplate, [this] { return new QLabel(QStringLiteral("Load template: "), this); });
}

QButtonGroup *TemplateLoader::getBtnGrpTypes()
{
    return TabPlumbing::lazy(btnGrpTypes, [this] {
        auto *made = new QButtonGroup(this);
        made->setExclusive(true);
        return made;
    });
}

QRadioButton *TemplateLoader::makeTypeButton(const QString &text, FilterType type)
{
    auto *button = new QRadioButton(text, this);
    // Each button joins the group as it is made, so the getters can be called in any order and the
    // buttons still exclude each other.
    getBtnGrpTypes()->addButton(button);
    // The type is captured by value, so each button keeps its own. clicked() fires on a repeated
    // click too, which reloads the template.
    connect(button, &QRadioButton::clicked, this, [this, type] { loadTemplateOf(type); });
    return button;
}

QRadioButton *TemplateLoader::getRdoMinimal()
{
    return TabPlumbing::lazy(rdoMinimal,
                             [this] { return makeTypeButton(QStringLiteral("Minimal"), FilterType::minimal); });
}

QRadioButton *TemplateLoader::getRdoSoft()
{
    return TabPlumbing::lazy(rdoSoft, [this] { return makeTypeButton(QStringLiteral("Soft"), FilterType::soft); });
}

QRadioButton *TemplateLoader::getRdoNormal()
{
    return TabPlumbing::lazy(rdoNormal,
                             [this] { return makeTypeButton(QStringLiteral("Normal"), FilterType::normal); });
}

QRadioButton *TemplateLoader::getRdoStrong()
{
    return TabPlumbing::lazy(rdoStrong,
                             [this] { return makeTypeButton(QStringLiteral("Strong"), FilterType::strong); });
}

void TemplateLoader::setSelectedFilterTemplate(FilterType type)
{
    // QAbstractButton::click() is exactly a user's click: it selects the
    // button and runs its handler, also when the button is selected already,
    // and does nothing at all while the button is disabled.
    switch (type) {
    // There is no button for erb, so the present selection and the panel's values stay as they
    // were.
    case FilterType::erb:
        return;
    case FilterType::minimal:
        getRdoMinimal()->click();
        return;
    case FilterType::soft:
        getRdoSoft()->click();
        return;
    case FilterType::normal:
        getRdoNormal()->click();
        return;
    case FilterType::strong:
        getRdoStrong()->click();
        return;
    }
}

std::optional<FilterType> TemplateLoader::selectedType()
{
    // Pairs each button with the type its maker was given in the getters above; the two lists have
    // to agree, or the wrong type would be reported.
    const std::pair<QRadioButton *, FilterType> buttons[] = {{getRdoMinimal(), FilterType::minimal},
                                                             {getRdoSoft(), FilterType::soft},
                                                             {getRdoNormal(), FilterType::normal},
                                                             {getRdoStrong(), FilterType::strong}};
    for (const auto &[button, type] : buttons) {
        if (button->isChecked())
            return type;
    }
    // Reached when no button is checked, as before the first click or after clearSelection().
    return std::nullopt;
}

void TemplateLoader::clearSelection()
{
    TabPlumbing::clearSelection(getBtnGrpTypes());
}

void TemplateLoader::enable(bool enabled)
{
    // Each child is switched on its own. While the buttons are disabled,
    // setSelectedFilterTemplate() has no effect, because click() ignores a disabled button.
    getLblLoadTemplate()->setEnabled(enabled);
    getRdoMinimal()->setEnabled(enabled);
    getRdoSoft()->setEnabled(enabled);
    getRdoNormal()->setEnabled(enabled);
    getRdoStrong()->setEnabled(enabled);
}

void TemplateLoader::loadTemplateOf(FilterType type)
{
    // Still null while initialize() runs, since the constructor assigns it only afterwards.
    if (!parentPanel)
        return;
    // Read at each click and not stored, so a template follows the rate chosen in the panel at
    // that time. Without a rate no entries can be built, and the panel is left alone.
    const auto rate = parentPanel->getSamplingRate();
    if (!rate)
        return;
    // The entries are built anew for each click and passed on as a unique_ptr; this class keeps no
    // reference to them.
    parentPanel->loadTemplate(std::make_unique<ConfigurationEntries>(type, *rate));
}
