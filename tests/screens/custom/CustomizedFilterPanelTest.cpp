/*
 * Checks the custom filter tab through its own widgets: which controls are usable, where the
 * sliders stand, what the read-outs say and what the parameter set holds. The tests build the
 * panel on a temporary tool folder, act through the rate list, the sliders or the run listener,
 * and read the results back. Files meant to count at construction must be recorded before build().
 * Two sources write the parameters: a template load writes its raw values, and the handler of a
 * slider that moves writes values computed from its whole-number position. Many expected numbers
 * depend on which of the two wrote last.
 */
#include "CustomTabFixture.h"
#include "EventWait.h"
#include "screens/RunProgress.h"
#include "screens/TemplateLoader.h"
#include "screens/UseFilterAction.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <thread>

using Positions = std::array<int, 6>;
using LabelGetter = QLabel *(CustomizedFilterPanel::*)();

namespace {

// Every control that follows the impulse files.
std::vector<QWidget *> followingControls(CustomizedFilterPanel &p)
{
    // The loader itself stays enabled without impulse files, so its label and radio buttons are
    // listed one by one instead of the loader.
    TemplateLoader *loader = p.getTemplateLoader();
    // The generate button belongs here although a run can hold it back as well, so expecting the
    // whole list to be enabled makes sense only while no run is going.
    return {p.getLblLowFrequencyStrength(),
            p.getLblMidFrequencyStrength(),
            p.getLblHighFrequencyStrength(),
            p.getSldLowFrequencyStrength(),
            p.getSldMidFrequencyStrength(),
            p.getSldHighFrequencyStrength(),
            p.getLblLowFrequencyValue(),
            p.getLblMidFrequencyValue(),
            p.getLblHighFrequencyValue(),
            p.getLblMpUpperWindow(),
            p.getLblMpLowerWindow(),
            p.getLblMpWindowExponent(),
            p.getLblEpLowerWindow(),
            p.getLblEpWindowExponent(),
            p.getLblRtWindowExponent(),
            p.getLblEpUpperWindow(),
            p.getLblPeakLimitingMaxGain(),
            p.getLblLowFrequencyPreEchoControl(),
            p.getSldLowFrequencyPreEchoControlStrength(),
            p.getLblLowFrequencyPreEchoValue(),
            p.getLblMidFrequencyPreEchoControl(),
            p.getSldMidFrequencyPreEchoControlStrength(),
            p.getLblMidFrequencyPreEchoValue(),
            p.getLblMaxCorrectionBoost(),
            p.getSldMaxCorrectionBoost(),
            p.getLblMaxCorrectionBoostValue(),
            p.getBtnGenerateCustomFilter(),
            loader->getLblLoadTemplate(),
            loader->getRdoMinimal(),
            loader->getRdoSoft(),
            loader->getRdoNormal(),
            loader->getRdoStrong()};
}

// Compares with EXPECT, not ASSERT, so one call reports every control in the wrong state and the
// calling test goes on.
void expectEnabled(CustomizedFilterPanel &p, bool enabled)
{
    for (QWidget *control : followingControls(p))
        EXPECT_EQ(control->isEnabled(), enabled) << control->metaObject()->className();
    // The rate list and the status line stay usable whatever the files.
    QWidget *const alwaysUsable[] = {p.getLblSamplingRate(), p.getCboSamplingRate(), p.getTemplateLoader(),
                                     p.getLblStatus(), &p};
    // A widget under a disabled parent reports itself as disabled, so having the panel in this
    // list rules out switching the tab off as a whole, which would also lock the rate list needed
    // to get back to a usable rate.
    for (QWidget *control : alwaysUsable)
        EXPECT_TRUE(control->isEnabled());
}

// A parameter missing from the set comes back as a marker text, so a comparison with an expected
// number fails with a readable message instead of reading an empty optional.
QString value(const CustomizedFilterPanel &p, EntryNames name)
{
    return p.getConfigEntries().getValue(name).value_or(QStringLiteral("<absent>"));
}

// Goes through the combo box so that the panel's own reaction to the change runs. Picking the rate
// already shown changes nothing, so a test that needs the reaction has to move to a different
// rate.
void selectRate(CustomizedFilterPanel &p, SamplingRate rate)
{
    p.getCboSamplingRate()->setCurrentText(SamplingRates::text(rate));
}

// Holds a pointer to the getter rather than to a label, so tables of expected texts can be written
// before any panel exists and used for several panels.
struct LabelText {
    LabelGetter label;
    const char *text;
};

// Compares only the labels listed; a table may leave out read-outs that its case says nothing
// about.
void expectLabels(CustomizedFilterPanel &p, const std::vector<LabelText> &labels)
{
    for (const auto &[getter, text] : labels)
        EXPECT_EQ((p.*getter)()->text(), text);
}

} // namespace

// Covers the three outcomes of construction: files for further rates, files for the first rate
// only, and no complete pair for the first rate. In each the list shows 44100 with Soft ticked;
// the differences lie in which values were written last and in what is enabled.
TEST(CustomizedFilterPanel, ConstructionFollowsTheImpulseFilesFound)
{
    using enum SamplingRate;
    using enum EntryNames;
    // Read-outs after construction when the tab is usable: the Soft template of
    // 44100 positions the sliders, and the labels show what the handlers
    // computed from those positions (33116, not the template's 32768).
    const std::vector<LabelText> usableLabels = {
        {&CustomizedFilterPanel::getLblMpLowerWindow, "Min phase lower window: 33116"},
        {&CustomizedFilterPanel::getLblEpLowerWindow, "Excess phase lower window: 1379"},
        {&CustomizedFilterPanel::getLblMpWindowExponent, "Min phase window exponent: 1.0"},
        {&CustomizedFilterPanel::getLblRtWindowExponent, "Ringing truncation window exponent: 1.0"},
        {&CustomizedFilterPanel::getLblEpWindowExponent, "Excess phase window exponent: 1.0"},
        {&CustomizedFilterPanel::getLblMpUpperWindow, "Min phase upper window: 32"},
        {&CustomizedFilterPanel::getLblEpUpperWindow, "Excess phase upper window: 32"},
        {&CustomizedFilterPanel::getLblPeakLimitingMaxGain, "Peak limiting max gain: 1.8"},
        {&CustomizedFilterPanel::getLblMaxCorrectionBoostValue, "5.11 dB"},
        {&CustomizedFilterPanel::getLblLowFrequencyPreEchoValue, "50 %"},
        {&CustomizedFilterPanel::getLblLowFrequencyValue, "19 %"},
        {&CustomizedFilterPanel::getLblMidFrequencyValue, "33 %"},
        {&CustomizedFilterPanel::getLblMidFrequencyPreEchoValue, "67 %"},
        {&CustomizedFilterPanel::getLblHighFrequencyValue, "10 %"},
        {&CustomizedFilterPanel::getLblStatus, "Status:"},
    };
    // These are the values at slider position 0: 16384 for the low slider, exponent 0.5 for the
    // mid slider and 22 for the high slider. The excess phase window is 16384 / 16 = 1024, since
    // the low pre-echo slider is at 0 too.
    const std::vector<LabelText> disabledLabels = {
        {&CustomizedFilterPanel::getLblMpLowerWindow, "Min phase lower window: 16384"},
        {&CustomizedFilterPanel::getLblEpLowerWindow, "Excess phase lower window: 1024"},
        {&CustomizedFilterPanel::getLblMpWindowExponent, "Min phase window exponent: 0.5"},
        {&CustomizedFilterPanel::getLblMpUpperWindow, "Min phase upper window: 22"},
        {&CustomizedFilterPanel::getLblLowFrequencyValue, "0 %"},
        {&CustomizedFilterPanel::getLblStatus,
         "Status: No recordings at 44100: record both speakers on the Record Sweep tab first"},
    };
    // One folder content and the state expected right after construction. The positions follow the
    // order given at CustomTabFixture::positions(), which starts with the low pre-echo slider, not
    // with the low one.
    struct Case {
        const char *name;
        std::vector<SamplingRate> recorded;
        std::vector<QString> extraFiles;
        bool enabled;
        Positions positions;
        // Where the parameter set differs from the Soft template of 44100.
        std::vector<std::pair<EntryNames, const char *>> changed;
        // Refers to one of the two label tables above, so those must stay declared before the
        // cases and outlive them.
        const std::vector<LabelText> &labels;
    };
    // The low slider runs from 16384 at 0 to 104448 at 100, so position 19 gives 16384 + 88064 *
    // 0.19 = 33116. With low pre-echo at 50 the excess phase window is 33116 / 24 = 1379, half of
    // that is 689, and three quarters of 689 is 516, fractions dropped each time. The template's
    // 32768 lies between two positions, which is why a moved slider does not reproduce it.
    const Case cases[] = {
        // Two loads of 44100 at the end: the second moves nothing.
        {"all rates", {_44100, _48000, _88200, _96000}, {}, true, {50, 19, 33, 67, 10, 27}, {}, usableLabels},
        // 48000 is disabled, so 44100 is loaded once and the moved sliders write.
        {"44100 only",
         {_44100},
         {},
         true,
         {50, 19, 33, 67, 10, 27},
         {{MPLowerWindow, "33116"},
          {MPPFFinalWindow, "33116"},
          {RTOutWindow, "33116"},
          {EPLowerWindow, "1379"},
          {EPPFFinalWindow, "1379"},
          {ISPELowerWindow, "689"},
          {MSFilterDelay, "689"},
          {ISPEUpperWindow, "516"}},
         usableLabels},
        // The first rate still loads Soft 44100; then the four zeroed sliders stay.
        {"none",
         {},
         {},
         false,
         {0, 0, 0, 67, 0, 27},
         {{MPLowerWindow, "16384"},
          {MPPFFinalWindow, "16384"},
          {RTOutWindow, "16384"},
          {EPLowerWindow, "1024"},
          {EPPFFinalWindow, "1024"},
          {ISPELowerWindow, "512"},
          {MSFilterDelay, "512"},
          {ISPEUpperWindow, "384"},
          {MPWindowExponent, "0.5"},
          {RTWindowExponent, "0.5"},
          {MPUpperWindow, "22"},
          {EPUpperWindow, "22"},
          {RTUpperWindow, "22"},
          {RTWindowGap, "22"}},
         disabledLabels},
        // A left response alone is not enough.
        {"44100 left only",
         {},
         {"LeftSpeakerImpulseResponse44100.pcm"},
         false,
         {0, 0, 0, 67, 0, 27},
         {{MPLowerWindow, "16384"}, {EPLowerWindow, "1024"}, {MPWindowExponent, "0.5"}, {MPUpperWindow, "22"}},
         disabledLabels},
    };
    // Every case gets its own fixture and so its own empty folder; files left by an earlier case
    // would otherwise make a later one look recorded.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CustomTabFixture tab;
        tab.recordBoth(c.recorded);
        // Extra files are written before build() as well, because files that turn up after
        // construction are not noticed until a rate change.
        for (const QString &file : c.extraFiles)
            tab.record(file);
        CustomizedFilterPanel &panel = tab.build();

        EXPECT_EQ(panel.getCboSamplingRate()->currentText(), "44100");
        EXPECT_EQ(panel.getCboSamplingRate()->count(), 4);
        // Soft stays ticked even when the tab is disabled and four sliders have been set to 0, so
        // the tick alone does not say that the sliders match the template.
        EXPECT_TRUE(panel.getTemplateLoader()->getRdoSoft()->isChecked());
        expectEnabled(panel, c.enabled);
        EXPECT_EQ(CustomTabFixture::positions(panel), c.positions);
        expectLabels(panel, c.labels);
        // Starts from the raw template and lays the expected changes over it, so a parameter
        // written without being listed shows up as a difference too.
        ConfigurationEntries expected(FilterType::soft, _44100);
        for (const auto &[name, text] : c.changed)
            expected.setValue(name, text);
        // The left-only case lists just four of its changes, so comparing its whole set would
        // report the others. It is covered by the value checks below alone.
        if (c.extraFiles.empty()) {
            EXPECT_EQ(CustomTabFixture::differences(panel.getConfigEntries(), expected), QStringList());
        }
        for (const auto &[name, text] : c.changed)
            EXPECT_EQ(value(panel, name), text);
    }
}

// The first load moves the sliders and their handlers overwrite the template's values; the second
// load writes the raw values again and, with every slider already in place, starts no handler.
// Values and read-outs therefore come from different loads.
TEST(CustomizedFilterPanel, RateChangeLoadsTheNewRatesSoftTemplateTwice)
{
    CustomTabFixture tab;
    tab.recordBoth({SamplingRate::_44100, SamplingRate::_96000});
    CustomizedFilterPanel &panel = tab.build();
    // A user's changes before the rate change do not survive it.
    panel.getSldMaxCorrectionBoost()->setValue(90);
    // Both sliders touched here have the same Soft positions at 44100 and 96000, 33 and 27, so
    // finding them there again shows that the load moved them back.
    panel.getSldMidFrequencyStrength()->setValue(80);

    selectRate(panel, SamplingRate::_96000);

    EXPECT_EQ(CustomTabFixture::positions(panel), (Positions{49, 62, 33, 67, 46, 27}));
    // The second load moved nothing, so the set is the raw template...
    EXPECT_EQ(CustomTabFixture::differences(panel.getConfigEntries(),
                                            ConfigurationEntries(FilterType::soft, SamplingRate::_96000)),
              QStringList());
    // The raw 71040 sits at 62.06 percent of the low slider's range. The slider rounds that to 62,
    // and its handler computes 16384 + 88064 * 0.62 = 70984, the number the label shows further
    // down.
    EXPECT_EQ(value(panel, EntryNames::MPLowerWindow), "71040");
    EXPECT_EQ(value(panel, EntryNames::EPLowerWindow), "2976");
    // ...while the read-outs show what the first load's handlers computed.
    expectLabels(panel, {{&CustomizedFilterPanel::getLblMpLowerWindow, "Min phase lower window: 70984"},
                         {&CustomizedFilterPanel::getLblEpLowerWindow, "Excess phase lower window: 2957"},
                         {&CustomizedFilterPanel::getLblMpUpperWindow, "Min phase upper window: 68"},
                         {&CustomizedFilterPanel::getLblLowFrequencyPreEchoValue, "49 %"}});
    expectEnabled(panel, true);

    // Back to a rate without files: the Soft template of that rate is still
    // loaded once while the tab is enabled, then the tab disables.
    selectRate(panel, SamplingRate::_48000);
    // The sliders keep the 48000 template's positions although the tab is now disabled. Only
    // construction without files puts four of them to 0.
    EXPECT_EQ(CustomTabFixture::positions(panel), (Positions{49, 22, 33, 67, 12, 27}));
    // Position 22 gives 16384 + 88064 * 0.22 = 35758; with no second load after it, the handler's
    // number stays in the set.
    EXPECT_EQ(value(panel, EntryNames::MPLowerWindow), "35758"); // moved from 62 to 22
    expectEnabled(panel, false);
}

// Guards a user's slider changes against a pick of the entry already shown: a reload there would
// throw them away.
TEST(CustomizedFilterPanel, SelectingTheSelectedRateRunsNothing)
{
    CustomTabFixture tab;
    tab.recordBoth({SamplingRate::_44100});
    CustomizedFilterPanel &panel = tab.build();
    panel.getSldHighFrequencyStrength()->setValue(90);
    // The address tells whether the set was exchanged for another object; the values checked below
    // would show a reload into the same one.
    const ConfigurationEntries *before = &panel.getConfigEntries();

    panel.getCboSamplingRate()->setCurrentIndex(0);

    EXPECT_EQ(&panel.getConfigEntries(), before);
    // The high slider adds its position to 22, so 90 gives 112. A reload of Soft 44100 would bring
    // back 32 and position 10.
    EXPECT_EQ(value(panel, EntryNames::MPUpperWindow), "112");
    EXPECT_EQ(panel.getSldHighFrequencyStrength()->value(), 90);
}

// Walks one panel through files and folders that change behind its back. The enabled state is a
// snapshot taken at construction or at the last rate change, so each change on disk is checked
// twice: first without effect, then after a rate change.
TEST(CustomizedFilterPanel, ImpulseFilesAreLookedForOnlyAtARateChange)
{
    CustomTabFixture tab;
    tab.recordBoth({SamplingRate::_48000});
    CustomizedFilterPanel &panel = tab.build();
    // The list starts at 44100, which has no files here; the pair for 48000 does not count until
    // that rate is picked.
    expectEnabled(panel, false);

    // Recorded later: noticed at the next rate change, not before.
    tab.recordBoth({SamplingRate::_44100});
    expectEnabled(panel, false);
    selectRate(panel, SamplingRate::_48000);
    expectEnabled(panel, true);
    selectRate(panel, SamplingRate::_44100);
    expectEnabled(panel, true);

    // Another tool folder counts from the next rate change on.
    QTemporaryDir empty;
    // The options object belongs to the fixture and is the one given to the panel, so the panel
    // can meet the new folder without being rebuilt.
    tab.options.setRoomCorrectionRoot(empty.path());
    expectEnabled(panel, true);
    selectRate(panel, SamplingRate::_48000);
    expectEnabled(panel, false);

    // A folder that does not exist counts like one without recordings. The rate has to change as
    // well, or the panel would not look at all.
    tab.options.setRoomCorrectionRoot(tab.folder.path() + "/missing");
    selectRate(panel, SamplingRate::_44100);
    expectEnabled(panel, false);
}

// Moves the sliders one after another and checks both the read-outs and the parameters written.
// The steps build on each other, so inserting or reordering one changes the numbers expected after
// it.
TEST(CustomizedFilterPanel, SliderHandlersWriteTheirParametersAndLabels)
{
    using enum EntryNames;
    // The values list also names parameters that must stay put, such as RTLowerWindow at 32768
    // while RTOutWindow goes to 104448, or EPWindowExponent while the mid slider changes the other
    // two exponents.
    struct Step {
        QSlider *(CustomizedFilterPanel::*slider)();
        // The position asked for, which may lie outside the slider's range.
        int position;
        std::vector<LabelText> labels;
        std::vector<std::pair<EntryNames, const char *>> values;
    };
    // Applied in order from the state after construction (all files present).
    const Step steps[] = {
        {&CustomizedFilterPanel::getSldLowFrequencyStrength,
         100,
         {{&CustomizedFilterPanel::getLblLowFrequencyValue, "100 %"},
          {&CustomizedFilterPanel::getLblMpLowerWindow, "Min phase lower window: 104448"},
          {&CustomizedFilterPanel::getLblEpLowerWindow, "Excess phase lower window: 4352"}},
         {{MPLowerWindow, "104448"},
          {MPPFFinalWindow, "104448"},
          {RTOutWindow, "104448"},
          {RTLowerWindow, "32768"},
          {EPLowerWindow, "4352"},
          {EPPFFinalWindow, "4352"},
          {ISPELowerWindow, "2176"},
          {MSFilterDelay, "2176"},
          {ISPEUpperWindow, "1632"}}},
        // Only the excess-phase group follows the pre-echo slider.
        {&CustomizedFilterPanel::getSldLowFrequencyPreEchoControlStrength,
         0,
         {{&CustomizedFilterPanel::getLblLowFrequencyPreEchoValue, "0 %"},
          {&CustomizedFilterPanel::getLblMpLowerWindow, "Min phase lower window: 104448"},
          {&CustomizedFilterPanel::getLblEpLowerWindow, "Excess phase lower window: 6528"}},
         {{MPLowerWindow, "104448"}, {EPLowerWindow, "6528"}, {ISPELowerWindow, "3264"}, {ISPEUpperWindow, "2448"}}},
        {&CustomizedFilterPanel::getSldLowFrequencyStrength,
         19,
         {{&CustomizedFilterPanel::getLblMpLowerWindow, "Min phase lower window: 33116"}},
         {{MPLowerWindow, "33116"}, {EPLowerWindow, "2069"}}},
        {&CustomizedFilterPanel::getSldMidFrequencyStrength,
         47,
         {{&CustomizedFilterPanel::getLblMidFrequencyValue, "47 %"},
          {&CustomizedFilterPanel::getLblMpWindowExponent, "Min phase window exponent: 1.2"},
          {&CustomizedFilterPanel::getLblRtWindowExponent, "Ringing truncation window exponent: 1.2"}},
         {{MPWindowExponent, "1.2"}, {RTWindowExponent, "1.2"}, {EPWindowExponent, "1.0"}}},
        {&CustomizedFilterPanel::getSldMidFrequencyPreEchoControlStrength,
         65,
         {{&CustomizedFilterPanel::getLblMidFrequencyPreEchoValue, "65 %"},
          {&CustomizedFilterPanel::getLblEpWindowExponent, "Excess phase window exponent: 1.03"}},
         {{EPWindowExponent, "1.03"}, {MPWindowExponent, "1.2"}}},
        {&CustomizedFilterPanel::getSldHighFrequencyStrength,
         100,
         {{&CustomizedFilterPanel::getLblHighFrequencyValue, "100 %"},
          {&CustomizedFilterPanel::getLblMpUpperWindow, "Min phase upper window: 122"},
          {&CustomizedFilterPanel::getLblEpUpperWindow, "Excess phase upper window: 122"}},
         {{MPUpperWindow, "122"}, {EPUpperWindow, "122"}, {RTUpperWindow, "122"}, {RTWindowGap, "122"}}},
        {&CustomizedFilterPanel::getSldMaxCorrectionBoost,
         45,
         {{&CustomizedFilterPanel::getLblMaxCorrectionBoostValue, "7.6 dB"},
          {&CustomizedFilterPanel::getLblPeakLimitingMaxGain, "Peak limiting max gain: 2.4"}},
         {{PLMaxGain, "2.4"}, {BCInitWindow, "131072"}}},
        // Out-of-range positions are clamped by the slider itself.
        {&CustomizedFilterPanel::getSldMaxCorrectionBoost,
         140,
         {{&CustomizedFilterPanel::getLblMaxCorrectionBoostValue, "12.04 dB"}},
         {{PLMaxGain, "4.0"}}},
    };
    // One panel serves all steps on purpose. Returning the low slider to 19 gives 33116 / 16 =
    // 2069 for the excess phase window, because the step before left low pre-echo at 0; with the
    // initial 50 it would be 1379.
    CustomTabFixture tab;
    tab.recordBoth({SamplingRate::_44100, SamplingRate::_48000, SamplingRate::_88200, SamplingRate::_96000});
    CustomizedFilterPanel &panel = tab.build();
    for (const Step &step : steps) {
        SCOPED_TRACE(step.position);
        (panel.*step.slider)()->setValue(step.position);
        expectLabels(panel, step.labels);
        for (const auto &[name, text] : step.values)
            EXPECT_EQ(value(panel, name), text) << EntryNameTexts::name(name).toStdString();
    }
}

// The button needs two things at once: no run in progress and impulse files for the selected rate.
// The test changes each while the other is unmet and expects the button to stay off until both
// hold.
TEST(CustomizedFilterPanel, RunHoldsTheGenerateButtonUntilItEnds)
{
    CustomTabFixture tab;
    tab.recordBoth({SamplingRate::_44100, SamplingRate::_96000});
    CustomizedFilterPanel &panel = tab.build();
    QPushButton *button = panel.getBtnGenerateCustomFilter();

    // Calls from a worker thread take effect on the GUI thread.
    std::thread worker([&panel] {
        // Both calls come from a thread that may not touch widgets itself, so the listener has to
        // pass them on to the GUI thread.
        panel.runListener().enableDisableGenerateFiltersButton(false);
        panel.runListener().setStatus("Generating left channel custom 44100 filter");
    });
    // Joined before the first ASSERT, since a failing ASSERT leaves the test and destroying a
    // thread that is still joinable terminates the program. The effects may arrive after the join,
    // hence the waits.
    worker.join();
    ASSERT_TRUE(waitUntil([&] { return !button->isEnabled(); }, 5000));
    ASSERT_TRUE(waitUntil(
        [&] { return panel.getLblStatus()->text() == QString("Status: Generating left channel custom 44100 filter"); },
        5000))
        << panel.getLblStatus()->text().toStdString();

    // A rate change that enables the tab leaves the button to the run.
    selectRate(panel, SamplingRate::_96000);
    // The slider shows that the rate change did enable the tab, so the button being off can only
    // come from the run.
    EXPECT_TRUE(panel.getSldLowFrequencyStrength()->isEnabled());
    EXPECT_FALSE(button->isEnabled());

    // A run ending on a rate without files does not free the button either:
    // there is nothing it could generate there.
    selectRate(panel, SamplingRate::_48000);
    // The end of the run must be remembered although the button cannot come on at this rate;
    // otherwise it would stay off at 44100 below.
    panel.runListener().enableDisableGenerateFiltersButton(true);
    EXPECT_FALSE(button->isEnabled());
    selectRate(panel, SamplingRate::_44100);
    EXPECT_TRUE(button->isEnabled());
}

// Compares the grid with a full table of places, in both directions: every listed control must be
// found, and the item count leaves no room for one that is not listed.
TEST(CustomizedFilterPanel, GridPlacesEveryControl)
{
    struct Cell {
        // The getters return different widget types; std::function takes each member pointer and
        // converts its result to QWidget, so one table can hold them all.
        std::function<QWidget *(CustomizedFilterPanel &)> widget;
        int row, column, columnSpan;
    };
    using P = CustomizedFilterPanel;
    const Cell cells[] = {
        {&P::getLblSamplingRate, 0, 0, 1},
        {&P::getCboSamplingRate, 1, 0, 1},
        {&P::getLblRecordings, 1, 1, 2},
        {&P::getLblLowFrequencyStrength, 2, 0, 1},
        {&P::getLblMidFrequencyStrength, 2, 1, 1},
        {&P::getLblHighFrequencyStrength, 2, 2, 1},
        {&P::getSldLowFrequencyStrength, 3, 0, 1},
        {&P::getSldMidFrequencyStrength, 3, 1, 1},
        {&P::getSldHighFrequencyStrength, 3, 2, 1},
        {&P::getLblLowFrequencyValue, 4, 0, 1},
        {&P::getLblMidFrequencyValue, 4, 1, 1},
        {&P::getLblHighFrequencyValue, 4, 2, 1},
        {&P::getLblMpLowerWindow, 5, 0, 1},
        {&P::getLblMpWindowExponent, 5, 1, 1},
        {&P::getLblMpUpperWindow, 5, 2, 1},
        {&P::getLblEpLowerWindow, 6, 0, 1},
        {&P::getLblEpWindowExponent, 6, 1, 1},
        {&P::getLblEpUpperWindow, 6, 2, 1},
        {&P::getLblRtWindowExponent, 7, 1, 1},
        {&P::getLblPeakLimitingMaxGain, 7, 2, 1},
        {&P::getLblLowFrequencyPreEchoControl, 8, 0, 1},
        {&P::getLblMidFrequencyPreEchoControl, 8, 1, 1},
        {&P::getLblMaxCorrectionBoost, 8, 2, 1},
        {&P::getSldLowFrequencyPreEchoControlStrength, 9, 0, 1},
        {&P::getSldMidFrequencyPreEchoControlStrength, 9, 1, 1},
        {&P::getSldMaxCorrectionBoost, 9, 2, 1},
        {&P::getLblLowFrequencyPreEchoValue, 10, 0, 1},
        {&P::getLblMidFrequencyPreEchoValue, 10, 1, 1},
        {&P::getLblMaxCorrectionBoostValue, 10, 2, 1},
        {&P::getTemplateLoader, 11, 0, 2},
        {&P::getBtnGenerateCustomFilter, 11, 2, 1},
        {&P::getLblStatus, 12, 0, 3},
        {&P::getRunProgress, 13, 0, 3},
        {&P::getUseFilterAction, 14, 0, 3},
    };
    CustomTabFixture tab;
    CustomizedFilterPanel &panel = tab.build();
    auto *grid = qobject_cast<QGridLayout *>(panel.layout());
    ASSERT_NE(grid, nullptr);
    // The rows run from 0 to 14, so the last entry of the table sets the count of 15.
    EXPECT_EQ(grid->rowCount(), 15);
    EXPECT_EQ(grid->columnCount(), 3);
    // A control added to the tab has to be added to the table too, or this count no longer
    // matches.
    EXPECT_EQ(grid->count(), static_cast<int>(std::size(cells)));
    for (const Cell &cell : cells) {
        QWidget *widget = cell.widget(panel);
        int found = -1;
        for (int i = 0; i < grid->count(); ++i) {
            // A cell with margins holds its control in a layout of its own.
            QLayout *inner = grid->itemAt(i)->layout();
            // For a nested layout the item's widget() is null, so the control is searched for
            // inside it and the place of the whole cell is what counts.
            if (grid->itemAt(i)->widget() == widget || (inner && inner->indexOf(widget) >= 0))
                found = i;
        }
        // Stops here when nothing was found, because -1 is no valid index for getItemPosition().
        ASSERT_GE(found, 0) << widget->metaObject()->className();
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(found, &row, &column, &rowSpan, &columnSpan);
        EXPECT_EQ(std::tuple(row, column, columnSpan), std::tuple(cell.row, cell.column, cell.columnSpan))
            << widget->metaObject()->className();
    }
    EXPECT_EQ(panel.title(), "Custom Filter Generation");
    EXPECT_EQ(panel.getBtnGenerateCustomFilter()->text(), "Generate Custom Filter");
    EXPECT_EQ(panel.getLblMpLowerWindow()->palette().color(QPalette::WindowText), QColor(Qt::blue));
    // Compared with a plain caption instead of a fixed colour, so the check holds under any
    // palette: the status line must not have the blue of the computed read-outs.
    EXPECT_EQ(panel.getLblStatus()->palette().color(QPalette::WindowText),
              panel.getLblSamplingRate()->palette().color(QPalette::WindowText));
    const QStringList captions = {panel.getLblSamplingRate()->text(),
                                  panel.getLblLowFrequencyStrength()->text(),
                                  panel.getLblMidFrequencyStrength()->text(),
                                  panel.getLblHighFrequencyStrength()->text(),
                                  panel.getLblLowFrequencyPreEchoControl()->text(),
                                  panel.getLblMidFrequencyPreEchoControl()->text(),
                                  panel.getLblMaxCorrectionBoost()->text()};
    EXPECT_EQ(captions,
              (QStringList{"Sampling Rate", "Low Frequency Correction Strength", "Mid Frequency Correction Strength",
                           "High Frequency Correction Strength", "Low Frequency Pre-Echo Control",
                           "Mid Frequency Pre-Echo Control", "Maximum Correction Boost"}));
    EXPECT_EQ(panel.getSldLowFrequencyStrength()->orientation(), Qt::Horizontal);
    // This upper limit is what turns a request for 140 into 100 in the slider handler test.
    EXPECT_EQ(panel.getSldLowFrequencyStrength()->maximum(), 100);
}

// The record joins caption, position and read-out from three separate widgets, so a mix-up between
// neighbours is the mistake to look for.
TEST(CustomizedFilterPanel, SliderRecordPairsEachCaptionWithItsOwnSlider)
{
    CustomTabFixture tab;
    tab.recordBoth({SamplingRate::_44100});
    CustomizedFilterPanel &panel = tab.build();
    // Six different positions, so a caption paired with a neighbour's slider shows.
    panel.getSldLowFrequencyStrength()->setValue(11);
    panel.getSldMidFrequencyStrength()->setValue(22);
    panel.getSldHighFrequencyStrength()->setValue(33);
    panel.getSldLowFrequencyPreEchoControlStrength()->setValue(44);
    panel.getSldMidFrequencyPreEchoControlStrength()->setValue(55);
    // Position 66 stands for a gain of 3.0 after rounding to one decimal, and 20 * log10(3.0) =
    // 9.54 dB is the read-out expected below.
    panel.getSldMaxCorrectionBoost()->setValue(66);
    // Each read-out differs too, so one taken from a neighbour's label shows.
    const QList<CustomFilterDrcProcessor::SliderSetting> expected = {
        {"Low Frequency Correction Strength", 11, "11 %"},  {"Mid Frequency Correction Strength", 22, "22 %"},
        {"High Frequency Correction Strength", 33, "33 %"}, {"Low Frequency Pre-Echo Control", 44, "44 %"},
        {"Mid Frequency Pre-Echo Control", 55, "55 %"},     {"Maximum Correction Boost", 66, "9.54 dB"},
    };
    const auto record = panel.sliderRecord();
    // Equal sizes are required first, since the loop uses the same index in both lists.
    ASSERT_EQ(record.size(), expected.size());
    for (qsizetype i = 0; i < record.size(); ++i) {
        EXPECT_EQ(record[i].caption, expected[i].caption) << i;
        EXPECT_EQ(record[i].position, expected[i].position) << i;
        EXPECT_EQ(record[i].shown, expected[i].shown) << i;
    }
}

// The read-outs keep their texts and carry their units in the tooltip; a
// slider the user moves unticks the template the sliders no longer match.
TEST(CustomizedFilterPanel, ReadOutsGiveTheirUnitsAndAMovedSliderUnticksTheTemplate)
{
    CustomTabFixture tab;
    tab.recordBoth({SamplingRate::_44100});
    CustomizedFilterPanel &panel = tab.build();
    // Without the tick at the start, finding Soft unticked later would prove nothing.
    ASSERT_TRUE(panel.getTemplateLoader()->getRdoSoft()->isChecked());
    const QString window = panel.getLblMpLowerWindow()->text();
    ASSERT_TRUE(window.startsWith("Min phase lower window: ")) << window.toStdString();
    // Takes the number from the label instead of repeating it, so label and tooltip are checked
    // against each other. With 33116 the tooltip reads 33116 samples, 750.9 ms at 44100 Hz, from
    // 33116 * 1000 / 44100.
    const QString samples = window.mid(QStringLiteral("Min phase lower window: ").size());
    EXPECT_EQ(panel.getLblMpLowerWindow()->toolTip(),
              samples + QStringLiteral(" samples, %1 ms at 44100 Hz")
                            .arg(QString::number(samples.toDouble() * 1000.0 / 44100.0, 'f', 1)));
    EXPECT_EQ(panel.getLblMpWindowExponent()->toolTip(), "a window shape exponent, without a unit");
    EXPECT_TRUE(panel.getLblPeakLimitingMaxGain()->toolTip().startsWith("a gain of ")) << "in dB too";
    EXPECT_TRUE(panel.getLblPeakLimitingMaxGain()->toolTip().endsWith(" dB"));

    // A template loading moves the sliders by program and stays ticked; a
    // user's move leaves the template's values.
    panel.getSldLowFrequencyStrength()->setFocus();
    // A key press reaches the slider as a user's move does, whereas setValue() is a move by
    // program, the kind a template load makes while its tick stays.
    QTest::keyClick(panel.getSldLowFrequencyStrength(), Qt::Key_Right);
    EXPECT_FALSE(panel.getTemplateLoader()->getRdoSoft()->isChecked());
    // No button ticked means no type at all, not the last one chosen.
    EXPECT_EQ(panel.getTemplateLoader()->selectedType(), std::nullopt);
    EXPECT_NE(panel.getLblMpLowerWindow()->text(), window);
    // The trailing space is part of the comparison so that the old number does not match as the
    // beginning of a longer one.
    EXPECT_NE(panel.getLblMpLowerWindow()->toolTip().left(samples.size() + 1), samples + ' ');
    // Loading a template moves the sliders away from the user's positions; its own tick must
    // survive those moves, which it would not if they counted as the user's.
    panel.getTemplateLoader()->setSelectedFilterTemplate(FilterType::normal);
    EXPECT_EQ(panel.getTemplateLoader()->selectedType(), FilterType::normal);
}
