/*
 * Builds the tab that makes a custom filter: six sliders write derived parameters into one
 * ConfigurationEntries set, and a button starts a CustomFilterDrcProcessor with it. The getters
 * make their widgets on first use, so layout and handlers can ask for them in any order. A slider
 * move passes through sliderMoved() to the set and to the read-outs. A rate change selects the
 * Soft template and then enables or disables the controls by the recordings found, while
 * loadTemplate() swaps the set and moves the sliders to match. RunFeedback ties a run to the
 * status, the progress and the button.
 */
#include "CustomizedFilterPanel.h"

#include "ComboBoxItemNotifier.h"
#include "RunProgress.h"
#include "TabPlumbing.h"
#include "TemplateLoader.h"
#include "UseFilterAction.h"
#include "analysis/FilterCatalog.h"
#include "engine/CustomFilterDrcProcessor.h"
#include "engine/CustomParameterMapping.h"
#include "engine/ParameterUnits.h"
#include "settings/Options.h"
#include "tools/ToolFolder.h"
#include "tools/WorkerBridge.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>

using Mapping = CustomParameterMapping;

namespace {

// Without a position the slider stays where it was, and so do the parameters it last wrote.
void setPositionIfKnown(QSlider *slider, const std::optional<int> &position)
{
    // QSlider clamps to its range, as positions outside 0 to 100 need.
    if (position)
        slider->setValue(*position);
}

} // namespace

CustomizedFilterPanel::CustomizedFilterPanel(Options &options, QWidget *parent) : QGroupBox(parent), options(options)
{
    // feedback is created in here, and enableDisablePanel() uses it unchecked. This must therefore
    // come before the rates are filled, since the first item added to an empty drop-down selects
    // itself and runs the rate handler.
    initialize();
    // runDRC() dereferences the set unchecked, so there has to be one even when no template loads.
    // loadTemplate() keeps to this by never storing null.
    configEntries = std::make_unique<ConfigurationEntries>();
    TabPlumbing::initializeSamplingRates(getCboSamplingRate());

    // Each step runs handlers the later ones build on. The first rate item
    // has loaded the Soft template of 44100 while every control was still
    // enabled; moving four sliders to 0 and selecting 48000 and then 44100
    // runs the rate handler for the rate finally shown, so every read-out has
    // been computed and the enabled state matches that rate.
    getSldLowFrequencyStrength()->setValue(0);
    getSldMidFrequencyStrength()->setValue(0);
    getSldHighFrequencyStrength()->setValue(0);
    getSldLowFrequencyPreEchoControlStrength()->setValue(0);
    // Each of these two selections sends a loss and a gain, so the rate handler runs four times
    // here.
    getCboSamplingRate()->setCurrentIndex(1);
    getCboSamplingRate()->setCurrentIndex(0);
}

// feedback was given references to child widgets. Qt deletes those in the base class destructor,
// after this body and after the members are gone, so they still exist while feedback closes.
CustomizedFilterPanel::~CustomizedFilterPanel()
{
    // A worker's posts are dropped from here on.
    feedback->closeForTabEnd();
}

void CustomizedFilterPanel::recheckToolFolder()
{
    // The two notifications of a rate change: the first enables the tab when
    // the files are there, the second then loads the template.
    samplingRateItemChanged();
    samplingRateItemChanged();
}

void CustomizedFilterPanel::stopRun()
{
    feedback->stopRun();
}

void CustomizedFilterPanel::cancelRun()
{
    feedback->cancelRun();
}

// The getters share one pattern: the member pointer goes in with a factory, the first call makes
// the widget, and later calls return the same one. Code in this class should use the getter rather
// than the pointer, which may still be null.
QLabel *CustomizedFilterPanel::getLblRecordings()
{
    return TabPlumbing::lazy(lblRecordings, [this] { return new QLabel(this); });
}

void CustomizedFilterPanel::initialize()
{
    setTitle(QStringLiteral("Custom Filter Generation"));
    auto *grid = new QGridLayout(this);
    // Equal stretch keeps the three sliders of a row at the same width.
    for (int column = 0; column < 3; ++column)
        grid->setColumnStretch(column, 1);

    // The caption has no bottom margin and the read-out no top margin, so the gap to the slider
    // between them comes from the slider's own 10 on each side.
    const QMargins caption(10, 10, 10, 0);
    const QMargins sliderMargins(10, 10, 10, 10);
    const QMargins value(10, 0, 10, 10);

    TabPlumbing::place(grid, getLblSamplingRate(), {.row = 0, .anchor = Qt::AlignLeft | Qt::AlignVCenter});
    TabPlumbing::place(grid, getCboSamplingRate(), {.row = 1, .anchor = Qt::AlignLeft});
    TabPlumbing::place(grid, getLblRecordings(), {.row = 1, .column = 1, .columnSpan = 2, .anchor = Qt::AlignLeft});

    TabPlumbing::place(grid, getLblLowFrequencyStrength(), {.row = 2, .margins = caption, .anchor = Qt::AlignBottom});
    TabPlumbing::place(grid, getLblMidFrequencyStrength(),
                       {.row = 2, .column = 1, .margins = caption, .anchor = Qt::AlignBottom});
    TabPlumbing::place(grid, getLblHighFrequencyStrength(),
                       {.row = 2, .column = 2, .margins = caption, .anchor = Qt::AlignBottom});
    TabPlumbing::place(grid, getSldLowFrequencyStrength(),
                       {.row = 3, .margins = sliderMargins, .anchor = Qt::AlignTop});
    TabPlumbing::place(grid, getSldMidFrequencyStrength(),
                       {.row = 3, .column = 1, .margins = sliderMargins, .anchor = Qt::AlignTop});
    TabPlumbing::place(grid, getSldHighFrequencyStrength(),
                       {.row = 3, .column = 2, .margins = sliderMargins, .anchor = Qt::AlignTop});
    TabPlumbing::place(grid, getLblLowFrequencyValue(), {.row = 4, .margins = value, .anchor = Qt::AlignTop});
    TabPlumbing::place(grid, getLblMidFrequencyValue(),
                       {.row = 4, .column = 1, .margins = value, .anchor = Qt::AlignTop});
    TabPlumbing::place(grid, getLblHighFrequencyValue(),
                       {.row = 4, .column = 2, .margins = value, .anchor = Qt::AlignTop});

    // Rows 5 and 6 run lower window, exponent, upper window for the minimum and the excess phase.
    // Row 7 leaves its first column empty.
    TabPlumbing::place(grid, getLblMpLowerWindow(), {.row = 5, .anchor = Qt::AlignCenter});
    TabPlumbing::place(grid, getLblMpWindowExponent(), {.row = 5, .column = 1, .anchor = Qt::AlignCenter});
    TabPlumbing::place(grid, getLblMpUpperWindow(), {.row = 5, .column = 2, .anchor = Qt::AlignCenter});
    TabPlumbing::place(grid, getLblEpLowerWindow(), {.row = 6, .anchor = Qt::AlignCenter});
    TabPlumbing::place(grid, getLblEpWindowExponent(), {.row = 6, .column = 1, .anchor = Qt::AlignCenter});
    TabPlumbing::place(grid, getLblEpUpperWindow(), {.row = 6, .column = 2, .anchor = Qt::AlignCenter});
    TabPlumbing::place(grid, getLblRtWindowExponent(), {.row = 7, .column = 1, .anchor = Qt::AlignCenter});
    TabPlumbing::place(grid, getLblPeakLimitingMaxGain(), {.row = 7, .column = 2, .anchor = Qt::AlignCenter});

    TabPlumbing::place(grid, getLblLowFrequencyPreEchoControl(),
                       {.row = 8, .margins = caption, .anchor = Qt::AlignBottom});
    TabPlumbing::place(grid, getLblMidFrequencyPreEchoControl(),
                       {.row = 8, .column = 1, .margins = caption, .anchor = Qt::AlignBottom});
    TabPlumbing::place(grid, getLblMaxCorrectionBoost(),
                       {.row = 8, .column = 2, .margins = caption, .anchor = Qt::AlignBottom});
    TabPlumbing::place(grid, getSldLowFrequencyPreEchoControlStrength(),
                       {.row = 9, .margins = sliderMargins, .anchor = Qt::AlignTop});
    TabPlumbing::place(grid, getSldMidFrequencyPreEchoControlStrength(),
                       {.row = 9, .column = 1, .margins = sliderMargins, .anchor = Qt::AlignTop});
    TabPlumbing::place(grid, getSldMaxCorrectionBoost(),
                       {.row = 9, .column = 2, .margins = sliderMargins, .anchor = Qt::AlignCenter});
    TabPlumbing::place(grid, getLblLowFrequencyPreEchoValue(),
                       {.row = 10, .margins = value, .anchor = Qt::AlignCenter});
    TabPlumbing::place(grid, getLblMidFrequencyPreEchoValue(),
                       {.row = 10, .column = 1, .margins = value, .anchor = Qt::AlignCenter});
    TabPlumbing::place(grid, getLblMaxCorrectionBoostValue(),
                       {.row = 10, .column = 2, .margins = value, .anchor = Qt::AlignTop});

    TabPlumbing::place(grid, getTemplateLoader(),
                       {.row = 11, .columnSpan = 2, .anchor = Qt::AlignLeft | Qt::AlignVCenter});
    TabPlumbing::place(grid, getBtnGenerateCustomFilter(),
                       {.row = 11, .column = 2, .margins = sliderMargins, .anchor = Qt::AlignCenter});
    // The status and the progress take the tab's width, so long texts wrap inside it.
    TabPlumbing::place(grid, getLblStatus(), {.row = 12, .columnSpan = 3, .margins = QMargins(5, 5, 5, 5)});
    TabPlumbing::place(grid, getRunProgress(), {.row = 13, .columnSpan = 3, .margins = QMargins(5, 0, 5, 5)});
    TabPlumbing::place(grid, getUseFilterAction(), {.row = 14, .columnSpan = 3, .margins = QMargins(5, 0, 5, 5)});
    feedback = std::make_unique<RunFeedback>(*this, *getLblStatus(), *getRunProgress(), *getBtnGenerateCustomFilter());
    // Runs when a run has ended. The drop-down may show another rate by then, so the filters are
    // looked up by runRate and offered with runStart, both noted in runDRC().
    feedback->setRunEnded([this] {
        QStringList custom = FilterCatalog::filtersOf(options.getRoomCorrectionRootPath().value_or(QString()), runRate);
        // The anchor keeps out names that carry the prefix further in. The prefix goes into the
        // pattern unescaped, so it must hold no character with a special meaning in a regular
        // expression.
        custom = custom.filter(QRegularExpression(QStringLiteral("^") + ToolFolder::customPrefix));
        UseFilterAction::appendFailures(getLblStatus(), getUseFilterAction()->offer(runRate, custom, runStart));
    });

    resize(800, 600);
}

UseFilterAction *CustomizedFilterPanel::getUseFilterAction()
{
    return TabPlumbing::lazy(useFilterAction, [this] { return new UseFilterAction(options); });
}

// The parameter read-outs pass true and turn blue, which sets derived values apart from the
// captions.
QLabel *CustomizedFilterPanel::newLabel(const QString &text, bool readOut)
{
    auto *made = new QLabel(text, this);
    if (readOut) {
        // palette() gives a const reference, so a copy is changed and set back. WindowText is the
        // colour a QLabel draws its text in.
        QPalette palette = made->palette();
        palette.setColor(QPalette::WindowText, Qt::blue);
        made->setPalette(palette);
    }
    return made;
}

QSlider *CustomizedFilterPanel::newSlider(Mapping::Slider slider)
{
    auto *made = new QSlider(Qt::Horizontal, this);
    made->setRange(0, 100);
    // Set before the signals are connected, so that making a slider runs no handler. sliderMoved()
    // reads all six sliders through their getters and would ask for this one again before its
    // pointer is stored.
    made->setValue(50);
    made->setTickPosition(QSlider::NoTicks);
    made->setMinimumWidth(200);
    connect(made, &QSlider::valueChanged, this, [this, slider] { sliderMoved(slider); });
    // Slots run in the order they were connected, so sliderMoved() has stored the new values by
    // the time showUnits() reads them. Keep this connection second.
    connect(made, &QSlider::valueChanged, this, &CustomizedFilterPanel::showUnits);
    // Only the user's moves: a template loading sets the sliders by program.
    connect(made, &QSlider::actionTriggered, this, [this] { getTemplateLoader()->clearSelection(); });
    return made;
}

// The caption, slider and read-out of one control share the record held() finds. The caption's
// text also goes into the run's record through sliderRecord(), so a new wording shows up there
// too.
QLabel *CustomizedFilterPanel::getLblLowFrequencyStrength()
{
    return TabPlumbing::lazy(held(Mapping::Slider::lowFrequency).caption,
                             [this] { return newLabel(QStringLiteral("Low Frequency Correction Strength")); });
}

QLabel *CustomizedFilterPanel::getLblMidFrequencyStrength()
{
    return TabPlumbing::lazy(held(Mapping::Slider::midFrequency).caption,
                             [this] { return newLabel(QStringLiteral("Mid Frequency Correction Strength")); });
}

QLabel *CustomizedFilterPanel::getLblHighFrequencyStrength()
{
    return TabPlumbing::lazy(held(Mapping::Slider::highFrequency).caption,
                             [this] { return newLabel(QStringLiteral("High Frequency Correction Strength")); });
}

QSlider *CustomizedFilterPanel::getSldLowFrequencyStrength()
{
    return TabPlumbing::lazy(held(Mapping::Slider::lowFrequency).slider,
                             [this] { return newSlider(Mapping::Slider::lowFrequency); });
}

QSlider *CustomizedFilterPanel::getSldMidFrequencyStrength()
{
    return TabPlumbing::lazy(held(Mapping::Slider::midFrequency).slider,
                             [this] { return newSlider(Mapping::Slider::midFrequency); });
}

QSlider *CustomizedFilterPanel::getSldHighFrequencyStrength()
{
    return TabPlumbing::lazy(held(Mapping::Slider::highFrequency).slider,
                             [this] { return newSlider(Mapping::Slider::highFrequency); });
}

// The percent sign is only the first text; sliderMoved() replaces the whole text when the slider
// first changes.
QLabel *CustomizedFilterPanel::getLblLowFrequencyValue()
{
    return TabPlumbing::lazy(held(Mapping::Slider::lowFrequency).readOut,
                             [this] { return newLabel(QStringLiteral("%")); });
}

QLabel *CustomizedFilterPanel::getLblMidFrequencyValue()
{
    return TabPlumbing::lazy(held(Mapping::Slider::midFrequency).readOut,
                             [this] { return newLabel(QStringLiteral("%")); });
}

QLabel *CustomizedFilterPanel::getLblHighFrequencyValue()
{
    return TabPlumbing::lazy(held(Mapping::Slider::highFrequency).readOut,
                             [this] { return newLabel(QStringLiteral("%")); });
}

QPushButton *CustomizedFilterPanel::getBtnGenerateCustomFilter()
{
    return TabPlumbing::lazy(btnGenerateCustomFilter, [this] {
        auto *made = new QPushButton(QStringLiteral("Generate Custom Filter"), this);
        connect(made, &QPushButton::clicked, this, &CustomizedFilterPanel::runDRC);
        return made;
    });
}

// The label is kept in the readOuts row of its parameter. The text given here lasts until
// showEntry() writes that row's own caption and the value over it, so a change of wording has to
// be made in both places.
QLabel *CustomizedFilterPanel::getLblMpUpperWindow()
{
    return TabPlumbing::lazy(readOutOf(EntryNames::MPUpperWindow).label,
                             [this] { return newLabel(QStringLiteral("Min Phase upper window: "), true); });
}

QLabel *CustomizedFilterPanel::getLblMpLowerWindow()
{
    return TabPlumbing::lazy(readOutOf(EntryNames::MPLowerWindow).label,
                             [this] { return newLabel(QStringLiteral("Min phase lower window:"), true); });
}

QLabel *CustomizedFilterPanel::getLblMpWindowExponent()
{
    return TabPlumbing::lazy(readOutOf(EntryNames::MPWindowExponent).label,
                             [this] { return newLabel(QStringLiteral("Min phase window exponent:"), true); });
}

QLabel *CustomizedFilterPanel::getLblEpLowerWindow()
{
    return TabPlumbing::lazy(readOutOf(EntryNames::EPLowerWindow).label,
                             [this] { return newLabel(QStringLiteral("Excess phase lower window:"), true); });
}

QLabel *CustomizedFilterPanel::getLblEpWindowExponent()
{
    return TabPlumbing::lazy(readOutOf(EntryNames::EPWindowExponent).label,
                             [this] { return newLabel(QStringLiteral("Excess phase window exponent:"), true); });
}

QLabel *CustomizedFilterPanel::getLblRtWindowExponent()
{
    return TabPlumbing::lazy(readOutOf(EntryNames::RTWindowExponent).label,
                             [this] { return newLabel(QStringLiteral("Ringing truncation window exponent:"), true); });
}

QLabel *CustomizedFilterPanel::getLblLowFrequencyPreEchoControl()
{
    return TabPlumbing::lazy(held(Mapping::Slider::lowFrequencyPreEcho).caption,
                             [this] { return newLabel(QStringLiteral("Low Frequency Pre-Echo Control")); });
}

QSlider *CustomizedFilterPanel::getSldLowFrequencyPreEchoControlStrength()
{
    return TabPlumbing::lazy(held(Mapping::Slider::lowFrequencyPreEcho).slider,
                             [this] { return newSlider(Mapping::Slider::lowFrequencyPreEcho); });
}

QLabel *CustomizedFilterPanel::getLblLowFrequencyPreEchoValue()
{
    return TabPlumbing::lazy(held(Mapping::Slider::lowFrequencyPreEcho).readOut,
                             [this] { return newLabel(QStringLiteral("%")); });
}

QLabel *CustomizedFilterPanel::getLblEpUpperWindow()
{
    return TabPlumbing::lazy(readOutOf(EntryNames::EPUpperWindow).label,
                             [this] { return newLabel(QStringLiteral("Excess phase upper window:"), true); });
}

QComboBox *CustomizedFilterPanel::getCboSamplingRate()
{
    return TabPlumbing::lazy(cboSamplingRate, [this] {
        auto *made = new QComboBox(this);
        made->setEditable(false);
        // The notifier is a child of the drop-down and goes with it. It signals the item lost and
        // the item gained separately, so one rate change calls the handler twice; the handler
        // takes neither the row nor the state.
        auto *notifier = new ComboBoxItemNotifier(*made);
        connect(notifier, &ComboBoxItemNotifier::itemStateChanged, this,
                &CustomizedFilterPanel::samplingRateItemChanged);
        return made;
    });
}

QLabel *CustomizedFilterPanel::getLblSamplingRate()
{
    return TabPlumbing::lazy(lblSamplingRate, [this] { return newLabel(QStringLiteral("Sampling Rate")); });
}

TemplateLoader *CustomizedFilterPanel::getTemplateLoader()
{
    return TabPlumbing::lazy(templateLoader, [this] { return new TemplateLoader(*this); });
}

QLabel *CustomizedFilterPanel::getLblMidFrequencyPreEchoControl()
{
    return TabPlumbing::lazy(held(Mapping::Slider::midFrequencyPreEcho).caption,
                             [this] { return newLabel(QStringLiteral("Mid Frequency Pre-Echo Control")); });
}

QSlider *CustomizedFilterPanel::getSldMidFrequencyPreEchoControlStrength()
{
    return TabPlumbing::lazy(held(Mapping::Slider::midFrequencyPreEcho).slider,
                             [this] { return newSlider(Mapping::Slider::midFrequencyPreEcho); });
}

QLabel *CustomizedFilterPanel::getLblMidFrequencyPreEchoValue()
{
    return TabPlumbing::lazy(held(Mapping::Slider::midFrequencyPreEcho).readOut,
                             [this] { return newLabel(QStringLiteral("%")); });
}

QLabel *CustomizedFilterPanel::getLblMaxCorrectionBoost()
{
    return TabPlumbing::lazy(held(Mapping::Slider::maxCorrectionBoost).caption,
                             [this] { return newLabel(QStringLiteral("Maximum Correction Boost")); });
}

// The position runs from 0 to 100 as on the other sliders and is not in dB itself;
// Mapping::readOutFor() makes the text shown below it.
QSlider *CustomizedFilterPanel::getSldMaxCorrectionBoost()
{
    return TabPlumbing::lazy(held(Mapping::Slider::maxCorrectionBoost).slider,
                             [this] { return newSlider(Mapping::Slider::maxCorrectionBoost); });
}

QLabel *CustomizedFilterPanel::getLblMaxCorrectionBoostValue()
{
    return TabPlumbing::lazy(held(Mapping::Slider::maxCorrectionBoost).readOut,
                             [this] { return newLabel(QStringLiteral("dB")); });
}

QLabel *CustomizedFilterPanel::getLblPeakLimitingMaxGain()
{
    return TabPlumbing::lazy(readOutOf(EntryNames::PLMaxGain).label,
                             [this] { return newLabel(QStringLiteral("Peak limiting max gain:"), true); });
}

QLabel *CustomizedFilterPanel::getLblStatus()
{
    return TabPlumbing::lazy(lblStatus, [this] { return TabPlumbing::newStatusLabel(this); });
}

RunProgress *CustomizedFilterPanel::getRunProgress()
{
    return TabPlumbing::lazy(runProgress, [this] {
        auto *made = new RunProgress(this);
        connect(made, &RunProgress::cancelClicked, this, &CustomizedFilterPanel::cancelRun);
        return made;
    });
}

// Empty when the text shown names no known rate; showUnits() then passes on no sampling rate.
std::optional<SamplingRate> CustomizedFilterPanel::getSamplingRate()
{
    return SamplingRates::fromText(getCboSamplingRate()->currentText());
}

void CustomizedFilterPanel::samplingRateItemChanged()
{
    // Runs for the item losing the selection and again for the one gaining
    // it; the second Soft load of a rate change moves no slider and so leaves
    // the raw template in the parameter set.
    getTemplateLoader()->setSelectedFilterTemplate(FilterType::soft);
    // The state set here applies to the load of the next notification, not to the one just above.
    // That is why recheckToolFolder() calls this handler twice.
    enableDisablePanel();
}

void CustomizedFilterPanel::enableDisablePanel()
{
    const auto root = options.getRoomCorrectionRootPath();
    const QString rate = getCboSamplingRate()->currentText();
    const auto reason = TabPlumbing::missingRecordings(root, rate);
    // Called even when recordings are missing, so the label follows the rate now selected instead
    // of keeping what it said for the last one.
    const auto warning = TabPlumbing::showRecordings(getLblRecordings(), root, rate);
    enable(!reason);
    getTemplateLoader()->enable(!reason);
    // A reason disables the controls and is what the user reads. A warning appears only when there
    // is no reason, and leaves the controls usable. With neither, an empty value goes to
    // showReason().
    feedback->showReason(reason ? reason : warning);
}

void CustomizedFilterPanel::enable(bool enabled)
{
    // The rate drop-down and its label are left out on purpose of use: with the controls off for
    // one rate, another rate can still be selected. A new control of this tab has to be added here
    // to follow the others.
    QWidget *const controls[] = {
        getLblLowFrequencyStrength(),
        getLblMidFrequencyStrength(),
        getLblHighFrequencyStrength(),
        getSldLowFrequencyStrength(),
        getSldMidFrequencyStrength(),
        getSldHighFrequencyStrength(),
        getLblLowFrequencyValue(),
        getLblMidFrequencyValue(),
        getLblHighFrequencyValue(),
        getLblMpUpperWindow(),
        getLblMpLowerWindow(),
        getLblMpWindowExponent(),
        getLblEpLowerWindow(),
        getLblEpWindowExponent(),
        getLblRtWindowExponent(),
        getLblEpUpperWindow(),
        getLblPeakLimitingMaxGain(),
        getLblLowFrequencyPreEchoControl(),
        getSldLowFrequencyPreEchoControlStrength(),
        getLblLowFrequencyPreEchoValue(),
        getLblMidFrequencyPreEchoControl(),
        getSldMidFrequencyPreEchoControlStrength(),
        getLblMidFrequencyPreEchoValue(),
        getLblMaxCorrectionBoost(),
        getSldMaxCorrectionBoost(),
        getLblMaxCorrectionBoostValue(),
    };
    for (QWidget *control : controls)
        control->setEnabled(enabled);
    // The button is not in the list above because RunFeedback, which was given it in initialize(),
    // decides on it together with the state of a run.
    feedback->setGenerateAllowed(enabled);
}

// Takes over the loaded set. Null changes nothing: the earlier set and the slider positions stay
// in use.
void CustomizedFilterPanel::loadTemplate(std::unique_ptr<ConfigurationEntries> entries)
{
    if (!entries)
        return;
    // The swap comes before the sliders move, as their handlers write through configEntries and
    // would otherwise change the set being replaced.
    configEntries = std::move(entries);
    // Read every position first: the handlers of the sliders set early write
    // into the new set, but the positions come from the template's values.
    const auto positions = Mapping::sliderPositionsFor(*configEntries);
    // A slider already at its position emits nothing, so its handler does not run and the
    // template's own values stay in the set. One that moves, say from 50 to 60, overwrites its
    // entries with mapped values. Each handler reads all six sliders and sees new positions for
    // those already set and old ones for the rest, so another order could change what is written.
    setPositionIfKnown(getSldLowFrequencyPreEchoControlStrength(), positions.lowFrequencyPreEcho);
    setPositionIfKnown(getSldLowFrequencyStrength(), positions.lowFrequency);
    setPositionIfKnown(getSldMidFrequencyStrength(), positions.midFrequency);
    setPositionIfKnown(getSldMidFrequencyPreEchoControlStrength(), positions.midFrequencyPreEcho);
    setPositionIfKnown(getSldHighFrequencyStrength(), positions.highFrequency);
    setPositionIfKnown(getSldMaxCorrectionBoost(), positions.maxCorrectionBoost);
}

// Goes through the getters rather than held(), whose record may still contain null pointers, so
// the three widgets returned exist.
CustomizedFilterPanel::SliderControls CustomizedFilterPanel::controlsOf(Mapping::Slider slider)
{
    // There is no default case, which lets the compiler warn when a new slider is added to the
    // enumeration but not here.
    switch (slider) {
    case Mapping::Slider::lowFrequency:
        return {getLblLowFrequencyStrength(), getSldLowFrequencyStrength(), getLblLowFrequencyValue()};
    case Mapping::Slider::midFrequency:
        return {getLblMidFrequencyStrength(), getSldMidFrequencyStrength(), getLblMidFrequencyValue()};
    case Mapping::Slider::highFrequency:
        return {getLblHighFrequencyStrength(), getSldHighFrequencyStrength(), getLblHighFrequencyValue()};
    case Mapping::Slider::lowFrequencyPreEcho:
        return {getLblLowFrequencyPreEchoControl(), getSldLowFrequencyPreEchoControlStrength(),
                getLblLowFrequencyPreEchoValue()};
    case Mapping::Slider::midFrequencyPreEcho:
        return {getLblMidFrequencyPreEchoControl(), getSldMidFrequencyPreEchoControlStrength(),
                getLblMidFrequencyPreEchoValue()};
    case Mapping::Slider::maxCorrectionBoost:
        return {getLblMaxCorrectionBoost(), getSldMaxCorrectionBoost(), getLblMaxCorrectionBoostValue()};
    }
    Q_UNREACHABLE();
}

CustomizedFilterPanel::SliderControls &CustomizedFilterPanel::held(Mapping::Slider slider)
{
    // The enumerator's value is the index, so the enumerators have to count up from 0 without gaps
    // and the array needs a place for each.
    return sliders[static_cast<std::size_t>(slider)];
}

void CustomizedFilterPanel::sliderMoved(Mapping::Slider moved)
{
    // All six positions are read although one slider moved, because entriesFor() takes the whole
    // set of positions to work out the entries of that one.
    Mapping::Positions positions;
    positions.lowFrequency = getSldLowFrequencyStrength()->value();
    positions.midFrequency = getSldMidFrequencyStrength()->value();
    positions.highFrequency = getSldHighFrequencyStrength()->value();
    positions.lowFrequencyPreEcho = getSldLowFrequencyPreEchoControlStrength()->value();
    positions.midFrequencyPreEcho = getSldMidFrequencyPreEchoControlStrength()->value();
    positions.maxCorrectionBoost = getSldMaxCorrectionBoost()->value();
    controlsOf(moved).readOut->setText(Mapping::readOutFor(moved, positions.of(moved)));
    // One slider can set several parameters. Each goes into the set for the next run and to the
    // screen, so the two stay in step.
    for (const Mapping::EntryValue &entry : Mapping::entriesFor(moved, positions)) {
        // The set is null until the constructor has made it, which happens after initialize().
        if (configEntries)
            configEntries->setValue(entry.name, entry.value);
        showEntry(entry.name, entry.value);
    }
}

// Gives a reference into the table so that a getter can store its label there. Only names listed
// in the table may be passed: any other reaches Q_UNREACHABLE(), which is undefined behaviour in a
// release build.
CustomizedFilterPanel::ParameterReadOut &CustomizedFilterPanel::readOutOf(EntryNames name)
{
    for (ParameterReadOut &readOut : readOuts) {
        if (readOut.name == name)
            return readOut;
    }
    Q_UNREACHABLE();
}

// Unlike readOutOf(), this accepts any name; a parameter without a read-out matches no row and is
// passed over. Caption and value are joined as they are, so a space between them has to be part of
// the caption.
void CustomizedFilterPanel::showEntry(EntryNames name, const QString &value)
{
    for (const ParameterReadOut &readOut : readOuts) {
        // Every read-out is made with the tab, before a slider can move.
        if (readOut.name == name && readOut.label)
            readOut.label->setText(QString::fromLatin1(readOut.caption) + value);
    }
}

void CustomizedFilterPanel::runDRC()
{
    // A refused claim leaves everything as it was: no processor is made, and the last rate,
    // runRate and runStart keep their values.
    if (!feedback->claimRun())
        return;
    auto run = std::make_unique<CustomFilterDrcProcessor>(options, runListener(), getCboSamplingRate()->currentText(),
                                                          *configEntries);
    // Both records are plain copies of what the tab shows at the click, so sliders moved during
    // the run do not alter them.
    run->setSliderRecord(sliderRecord());
    run->setReadoutRecord(readoutRecord());
    // A slider moved by the user clears the loader's selection. With no type selected the run gets
    // no template name; otherwise the name is the type's name, a space and the rate.
    if (const auto type = getTemplateLoader()->selectedType())
        run->setTemplateName(FilterTypes::name(*type) + QLatin1Char(' ') + getCboSamplingRate()->currentText());
    options.setLastRate(getCboSamplingRate()->currentText());
    // runRate and runStart serve the callback set in initialize(), so both are noted before the
    // run starts. A click at 5.7 seconds is kept as 5, so a file stamped with second 5 does not
    // look older than the run.
    runRate = getCboSamplingRate()->currentText();
    // Whole seconds: some file systems keep file times no finer.
    runStart = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    // Ownership of the processor moves to feedback, which is also its listener; run is null after
    // this line.
    feedback->startRun(std::move(run));
}

QList<CustomFilterDrcProcessor::SliderSetting> CustomizedFilterPanel::sliderRecord()
{
    QList<CustomFilterDrcProcessor::SliderSetting> record;
    // The order of the record is that of Mapping::sliders, not that of the grid.
    for (const Mapping::Slider slider : Mapping::sliders) {
        const SliderControls shown = controlsOf(slider);
        // The raw position is stored beside the shown text, because the text is in the read-out's
        // own unit and need not give the position.
        record.append({shown.caption->text(), shown.slider->value(), shown.readOut->text()});
    }
    return record;
}

QStringList CustomizedFilterPanel::readoutRecord()
{
    // Within this class the tooltips are otherwise renewed only when a slider changes. A rate or
    // template change that moves none leaves them as they were, so they are brought up to date
    // before being read below.
    showUnits();
    QStringList lines;
    // Each line is the label's text with its tooltip in brackets; a parameter without a value has
    // an empty tooltip and ends in empty brackets.
    for (const auto &[label, name] : readouts())
        lines << label->text() + QStringLiteral(" (") + label->toolTip() + QLatin1Char(')');
    return lines;
}

// Lists the read-outs in the order their lines take in the run's record. A read-out added to the
// tab needs a pair here too, or it gets neither a tooltip nor a line.
std::vector<std::pair<QLabel *, EntryNames>> CustomizedFilterPanel::readouts()
{
    return {{getLblMpLowerWindow(), EntryNames::MPLowerWindow},
            {getLblMpWindowExponent(), EntryNames::MPWindowExponent},
            {getLblMpUpperWindow(), EntryNames::MPUpperWindow},
            {getLblEpLowerWindow(), EntryNames::EPLowerWindow},
            {getLblEpWindowExponent(), EntryNames::EPWindowExponent},
            {getLblEpUpperWindow(), EntryNames::EPUpperWindow},
            {getLblRtWindowExponent(), EntryNames::RTWindowExponent},
            {getLblPeakLimitingMaxGain(), EntryNames::PLMaxGain}};
}

void CustomizedFilterPanel::showUnits()
{
    // The read-outs keep their short texts; what the numbers are in says the tooltip.
    const auto rate = getSamplingRate();
    for (const auto &[label, name] : readouts()) {
        // A missing set and a missing value both end as an empty optional, which clears the
        // tooltip instead of leaving the unit of an earlier value.
        const auto value = configEntries ? configEntries->getValue(name) : std::nullopt;
        label->setToolTip(
            value ? ParameterUnits::of(name, *value, rate ? std::optional(SamplingRates::hertz(*rate)) : std::nullopt)
                  : QString());
    }
}

// The processor gets this reference in runDRC(). It is valid only once initialize() has created
// feedback and until the tab is destroyed.
FilterRunListener &CustomizedFilterPanel::runListener()
{
    return *feedback;
}
