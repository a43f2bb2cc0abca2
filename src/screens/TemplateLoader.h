#pragma once

#include "settings/FilterType.h"

#include <QWidget>
#include <optional>

class CustomizedFilterPanel;
class QButtonGroup;
class QLabel;
class QRadioButton;

// The "Load template: " strip of the custom tab: one radio button per
// standard DRC type. Every click, also on the button already selected, gives
// the tab a fresh template of that type at the rate selected at that moment.
class TemplateLoader : public QWidget {
    Q_OBJECT

public:
    // A child of `panel`, which receives the templates.
    explicit TemplateLoader(CustomizedFilterPanel &panel);

    // Clicks the type's button as a user would; erb has none and changes nothing.
    void setSelectedFilterTemplate(FilterType type);
    // Enables the caption and the four buttons; the strip itself stays as it is.
    void enable(bool enabled);
    // The template the sliders still show, if any.
    std::optional<FilterType> selectedType();
    // Leaves no template selected: the sliders were moved away from it.
    void clearSelection();

    QLabel *getLblLoadTemplate();
    QButtonGroup *getBtnGrpTypes();
    QRadioButton *getRdoMinimal();
    QRadioButton *getRdoSoft();
    QRadioButton *getRdoNormal();
    QRadioButton *getRdoStrong();

private:
    void initialize();
    QRadioButton *makeTypeButton(const QString &text, FilterType type);
    void loadTemplateOf(FilterType type);

    QLabel *lblLoadTemplate = nullptr;
    QButtonGroup *btnGrpTypes = nullptr;
    QRadioButton *rdoMinimal = nullptr;
    QRadioButton *rdoSoft = nullptr;
    QRadioButton *rdoNormal = nullptr;
    // Set once the buttons exist, so no click can reach a half-built strip.
    CustomizedFilterPanel *parentPanel = nullptr;
    QRadioButton *rdoStrong = nullptr;
};
