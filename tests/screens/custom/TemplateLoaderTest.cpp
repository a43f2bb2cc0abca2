/*
 * Exercises the template strip by itself and inside the customized filter panel, checking that a
 * click or a program selection replaces the configuration entries and moves the six sliders. Where
 * impulse files are needed, the fixture records them for the chosen rates before it builds the
 * panel, and the tests then work through the panel's own loader. Results are read three ways:
 * slider positions, entry values, and the address of the entries object, which changes when a
 * template is loaded.
 */
#include "screens/TemplateLoader.h"
#include "CustomTabFixture.h"
#include "TemplatePositions.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QTest>

using Positions = std::array<int, 6>;

namespace {

// Maps a type to its radio button. The strip has no button for erb, so that type gives nullptr and
// the result must not be clicked for it.
QRadioButton *buttonOf(TemplateLoader &loader, FilterType type)
{
    switch (type) {
    case FilterType::minimal:
        return loader.getRdoMinimal();
    case FilterType::soft:
        return loader.getRdoSoft();
    case FilterType::normal:
        return loader.getRdoNormal();
    case FilterType::strong:
        return loader.getRdoStrong();
    case FilterType::erb:
        break;
    }
    return nullptr;
}

} // namespace

TEST(TemplateLoader, StripShowsFourTypesAndNothingSelected)
{
    CustomTabFixture tab;
    CustomizedFilterPanel &panel = tab.build();
    TemplateLoader loader(panel);
    EXPECT_EQ(loader.getLblLoadTemplate()->text(), "Load template: ");
    const QStringList texts = {loader.getRdoMinimal()->text(), loader.getRdoSoft()->text(),
                               loader.getRdoNormal()->text(), loader.getRdoStrong()->text()};
    EXPECT_EQ(texts, (QStringList{"Minimal", "Soft", "Normal", "Strong"}));
    // A loader built directly on the panel starts with nothing checked, unlike the panel's own
    // loader, which the last test finds with Soft checked.
    EXPECT_EQ(loader.getBtnGrpTypes()->checkedButton(), nullptr);
    EXPECT_TRUE(loader.getBtnGrpTypes()->exclusive());
    EXPECT_EQ(loader.getBtnGrpTypes()->buttons().size(), 4);
    EXPECT_EQ(loader.size(), QSize(340, 30));
}

// A user's click loads the type's template at the rate selected at that moment.
TEST(TemplateLoader, ClicksPositionTheSlidersForEveryTypeAndRate)
{
    using enum SamplingRate;
    CustomTabFixture tab;
    tab.recordBoth({_44100, _48000, _88200, _96000});
    CustomizedFilterPanel &panel = tab.build();
    TemplateLoader *loader = panel.getTemplateLoader();
    for (const TemplatePositions &c : templatePositions) {
        SCOPED_TRACE(testing::Message() << FilterTypes::name(c.type).toStdString() << " "
                                        << SamplingRates::text(c.rate).toStdString());
        // The rate has to be set before the click, because the click loads the template for the
        // rate shown at that moment. Swapping the two steps would compare the positions of the
        // previous rate.
        panel.getCboSamplingRate()->setCurrentText(SamplingRates::text(c.rate));
        QRadioButton *button = buttonOf(*loader, c.type);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(button->isChecked());
        EXPECT_EQ(CustomTabFixture::positions(panel), c.positions);
        // The expected value comes from a template built here for the same type and rate, so the
        // check also covers an entry that is read directly and not through a slider.
        EXPECT_EQ(panel.getConfigEntries().getValue(EntryNames::BCInitWindow),
                  ConfigurationEntries(c.type, c.rate).getValue(EntryNames::BCInitWindow));
    }
}

TEST(TemplateLoader, ClickOnTheSelectedButtonLoadsAFreshTemplate)
{
    CustomTabFixture tab;
    tab.recordBoth({SamplingRate::_48000});
    CustomizedFilterPanel &panel = tab.build();
    panel.getCboSamplingRate()->setCurrentText("48000");
    TemplateLoader *loader = panel.getTemplateLoader();
    // Reference copy of the untouched Strong template, compared with the panel's entries once a
    // reload has moved no slider that rewrites them.
    const ConfigurationEntries strong(FilterType::strong, SamplingRate::_48000);

    // From Soft 48000 the low-frequency sliders move, so their handlers write
    // derived values over the template's.
    QTest::mouseClick(loader->getRdoStrong(), Qt::LeftButton);
    EXPECT_EQ(CustomTabFixture::positions(panel), (Positions{50, 41, 33, 67, 30, 33}));
    // This is the value derived by the slider handler, not the template's own. The second click
    // below leaves this slider where it is, and the comparison with the reference then finds no
    // difference.
    EXPECT_EQ(panel.getConfigEntries().getValue(EntryNames::MPLowerWindow), "52490");

    // The user moves one slider; clicking Strong again puts it back and, since
    // no other slider moves, the rest keep the template's own values.
    panel.getSldMaxCorrectionBoost()->setValue(80);
    // Kept only to compare addresses. It is not dereferenced after the click, since the click puts
    // another entries object in its place.
    const ConfigurationEntries *previous = &panel.getConfigEntries();
    QTest::mouseClick(loader->getRdoStrong(), Qt::LeftButton);
    EXPECT_NE(&panel.getConfigEntries(), previous);
    EXPECT_TRUE(loader->getRdoStrong()->isChecked());
    EXPECT_EQ(panel.getSldMaxCorrectionBoost()->value(), 33);
    EXPECT_EQ(CustomTabFixture::differences(panel.getConfigEntries(), strong), QStringList());

    // Program selection is the same click: it reloads, also when selected.
    panel.getSldHighFrequencyStrength()->setValue(0);
    loader->setSelectedFilterTemplate(FilterType::strong);
    EXPECT_EQ(panel.getSldHighFrequencyStrength()->value(), 30);
    EXPECT_EQ(panel.getConfigEntries().getValue(EntryNames::MPUpperWindow), "52");
    loader->setSelectedFilterTemplate(FilterType::minimal);
    EXPECT_TRUE(loader->getRdoMinimal()->isChecked());
    // The low-frequency slider moved from 41 to 9 and wrote its own value.
    EXPECT_EQ(panel.getConfigEntries().getValue(EntryNames::MPLowerWindow), "24310");
    EXPECT_EQ(panel.getConfigEntries().getValue(EntryNames::RTLowerWindow), "24000");
}

TEST(TemplateLoader, ErbAndDisabledButtonsChangeNothing)
{
    CustomTabFixture tab;
    tab.recordBoth({SamplingRate::_44100});
    CustomizedFilterPanel &panel = tab.build();
    TemplateLoader *loader = panel.getTemplateLoader();
    // An unchanged address shows that no template was loaded, which equal values alone could not
    // prove.
    const ConfigurationEntries *before = &panel.getConfigEntries();
    loader->setSelectedFilterTemplate(FilterType::erb);
    EXPECT_EQ(&panel.getConfigEntries(), before);
    EXPECT_TRUE(loader->getRdoSoft()->isChecked());

    // Without impulse files for 48000 the strip is disabled: neither a user
    // click nor a program selection selects or loads anything.
    panel.getCboSamplingRate()->setCurrentText("48000");
    // Taken again after the rate change, so that the checks below judge only the click and the
    // program selection.
    before = &panel.getConfigEntries();
    const Positions positions = CustomTabFixture::positions(panel);
    QTest::mouseClick(loader->getRdoNormal(), Qt::LeftButton);
    loader->setSelectedFilterTemplate(FilterType::strong);
    EXPECT_EQ(&panel.getConfigEntries(), before);
    EXPECT_EQ(CustomTabFixture::positions(panel), positions);
    EXPECT_TRUE(loader->getRdoSoft()->isChecked());
    EXPECT_FALSE(loader->getRdoNormal()->isChecked());
    EXPECT_FALSE(loader->getLblLoadTemplate()->isEnabled());
    // The strip itself stays enabled while its label and buttons are disabled one by one.
    // Disabling the whole strip would also disable its children, so the label check alone could
    // not tell the two apart.
    EXPECT_TRUE(loader->isEnabled());
}
