#include "CustomizedFilterPanel.h"

#include "ComboBoxItemNotifier.h"
#include "TemplateLoader.h"
#include "engine/CustomFilterDrcProcessor.h"
#include "engine/CustomParameterMapping.h"
#include "settings/NumberText.h"
#include "settings/Options.h"
#include "tools/ToolFolder.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QThread>
#include <QVBoxLayout>

using Mapping = CustomParameterMapping;

namespace {

QString integerText(int value)
{
    return NumberText::ofInteger(value);
}

void setPositionIfKnown(QSlider *slider, const std::optional<int> &position)
{
    // QSlider clamps to its range, as positions outside 0 to 100 need.
    if (position)
        slider->setValue(*position);
}

} // namespace

CustomizedFilterPanel::CustomizedFilterPanel(Options &options, QWidget *parent) : QGroupBox(parent), options(options)
{
    initialize();
    configEntries = std::make_unique<ConfigurationEntries>();
    initializeSamplingRates();

    // Each step runs handlers the later ones build on. The first rate item
    // has loaded the Soft template of 44100 while every control was still
    // enabled; moving four sliders to 0 and selecting 48000 and then 44100
    // runs the rate handler for the rate finally shown, so every read-out has
    // been computed and the enabled state matches that rate.
    getSldLowFrequencyStrength()->setValue(0);
    getSldMidFrequencyStrength()->setValue(0);
    getSldHighFrequencyStrength()->setValue(0);
    getSldLowFrequencyPreEchoControlStrength()->setValue(0);
    getCboSamplingRate()->setCurrentIndex(1);
    getCboSamplingRate()->setCurrentIndex(0);
}

CustomizedFilterPanel::~CustomizedFilterPanel()
{
    stopRun();
    processor.reset();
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
    if (processor)
        processor->requestStop();
}

void CustomizedFilterPanel::initialize()
{
    setTitle(QStringLiteral("Custom Filter Generation"));
    auto *grid = new QGridLayout(this);
    for (int column = 0; column < 3; ++column)
        grid->setColumnStretch(column, 1);

    const QMargins none(0, 0, 0, 0);
    const QMargins caption(10, 10, 10, 0);
    const QMargins sliderMargins(10, 10, 10, 10);
    const QMargins value(10, 0, 10, 10);

    place(grid, getLblSamplingRate(), 0, 0, 1, none, Qt::AlignLeft | Qt::AlignVCenter);
    place(grid, getCboSamplingRate(), 1, 0, 1, none, Qt::AlignLeft);

    place(grid, getLblLowFrequencyStrength(), 2, 0, 1, caption, Qt::AlignBottom);
    place(grid, getLblMidFrequencyStrength(), 2, 1, 1, caption, Qt::AlignBottom);
    place(grid, getLblHighFrequencyStrength(), 2, 2, 1, caption, Qt::AlignBottom);
    place(grid, getSldLowFrequencyStrength(), 3, 0, 1, sliderMargins, Qt::AlignTop);
    place(grid, getSldMidFrequencyStrength(), 3, 1, 1, sliderMargins, Qt::AlignTop);
    place(grid, getSldHighFrequencyStrength(), 3, 2, 1, sliderMargins, Qt::AlignTop);
    place(grid, getLblLowFrequencyValue(), 4, 0, 1, value, Qt::AlignTop);
    place(grid, getLblMidFrequencyValue(), 4, 1, 1, value, Qt::AlignTop);
    place(grid, getLblHighFrequencyValue(), 4, 2, 1, value, Qt::AlignTop);

    place(grid, getLblMpLowerWindow(), 5, 0, 1, none, Qt::AlignCenter);
    place(grid, getLblMpWindowExponent(), 5, 1, 1, none, Qt::AlignCenter);
    place(grid, getLblMpUpperWindow(), 5, 2, 1, none, Qt::AlignCenter);
    place(grid, getLblEpLowerWindow(), 6, 0, 1, none, Qt::AlignCenter);
    place(grid, getLblEpWindowExponent(), 6, 1, 1, none, Qt::AlignCenter);
    place(grid, getLblEpUpperWindow(), 6, 2, 1, none, Qt::AlignCenter);
    place(grid, getLblRtWindowExponent(), 7, 1, 1, none, Qt::AlignCenter);
    place(grid, getLblPeakLimitingMaxGain(), 7, 2, 1, none, Qt::AlignCenter);

    place(grid, getLblLowFrequencyPreEchoControl(), 8, 0, 1, caption, Qt::AlignBottom);
    place(grid, getLblMidFrequencyPreEchoControl(), 8, 1, 1, caption, Qt::AlignBottom);
    place(grid, getLblMaxCorrectionBoost(), 8, 2, 1, caption, Qt::AlignBottom);
    place(grid, getSldLowFrequencyPreEchoControlStrength(), 9, 0, 1, sliderMargins, Qt::AlignTop);
    place(grid, getSldMidFrequencyPreEchoControlStrength(), 9, 1, 1, sliderMargins, Qt::AlignTop);
    place(grid, getSldMaxCorrectionBoost(), 9, 2, 1, sliderMargins, Qt::AlignCenter);
    place(grid, getLblLowFrequencyPreEchoValue(), 10, 0, 1, value, Qt::AlignCenter);
    place(grid, getLblMidFrequencyPreEchoValue(), 10, 1, 1, value, Qt::AlignCenter);
    place(grid, getLblMaxCorrectionBoostValue(), 10, 2, 1, value, Qt::AlignTop);

    place(grid, getTemplateLoader(), 11, 0, 2, none, Qt::AlignLeft | Qt::AlignVCenter);
    place(grid, getBtnGenerateCustomFilter(), 11, 2, 1, sliderMargins, Qt::AlignCenter);
    place(grid, getLblStatus(), 12, 0, 3, QMargins(5, 5, 5, 5), Qt::AlignLeft | Qt::AlignVCenter);

    resize(800, 600);
}

void CustomizedFilterPanel::place(QGridLayout *grid, QWidget *widget, int row, int column, int columnSpan,
                                  const QMargins &margins, Qt::Alignment anchor)
{
    // Each cell is a one-widget layout so that it can carry its own margins.
    auto *cell = new QVBoxLayout;
    cell->setContentsMargins(margins);
    cell->addWidget(widget, 0, anchor);
    grid->addLayout(cell, row, column, 1, columnSpan);
}

void CustomizedFilterPanel::initializeSamplingRates()
{
    QComboBox *rates = getCboSamplingRate();
    rates->clear();
    for (SamplingRate rate : SamplingRates::all)
        rates->addItem(SamplingRates::text(rate));
}

QLabel *CustomizedFilterPanel::label(QLabel *&field, const QString &text, bool readOut)
{
    if (!field) {
        field = new QLabel(text, this);
        if (readOut) {
            QPalette palette = field->palette();
            palette.setColor(QPalette::WindowText, Qt::blue);
            field->setPalette(palette);
        }
    }
    return field;
}

QSlider *CustomizedFilterPanel::slider(QSlider *&field, void (CustomizedFilterPanel::*handler)())
{
    if (!field) {
        field = new QSlider(Qt::Horizontal, this);
        field->setRange(0, 100);
        field->setValue(50);
        field->setTickPosition(QSlider::NoTicks);
        field->setMinimumWidth(200);
        connect(field, &QSlider::valueChanged, this, handler);
    }
    return field;
}

QLabel *CustomizedFilterPanel::getLblLowFrequencyStrength()
{
    return label(lblLowFrequencyStrength, QStringLiteral("Low Frequency Correction Strength"));
}

QLabel *CustomizedFilterPanel::getLblMidFrequencyStrength()
{
    return label(lblMidFrequencyStrength, QStringLiteral("Mid Frequency Correction Strength"));
}

QLabel *CustomizedFilterPanel::getLblHighFrequencyStrength()
{
    return label(lblHighFrequencyStrength, QStringLiteral("High Frequency Correction Strength"));
}

QSlider *CustomizedFilterPanel::getSldLowFrequencyStrength()
{
    return slider(sldLowFrequencyStrength, &CustomizedFilterPanel::lowFrequencyStrengthChanged);
}

QSlider *CustomizedFilterPanel::getSldMidFrequencyStrength()
{
    return slider(sldMidFrequencyStrength, &CustomizedFilterPanel::midFrequencyStrengthChanged);
}

QSlider *CustomizedFilterPanel::getSldHighFrequencyStrength()
{
    return slider(sldHighFrequencyStrength, &CustomizedFilterPanel::highFrequencyStrengthChanged);
}

QLabel *CustomizedFilterPanel::getLblLowFrequencyValue()
{
    return label(lblLowFrequencyValue, QStringLiteral("%"));
}

QLabel *CustomizedFilterPanel::getLblMidFrequencyValue()
{
    return label(lblMidFrequencyValue, QStringLiteral("%"));
}

QLabel *CustomizedFilterPanel::getLblHighFrequencyValue()
{
    return label(lblHighFrequencyValue, QStringLiteral("%"));
}

QPushButton *CustomizedFilterPanel::getBtnGenerateCustomFilter()
{
    if (!btnGenerateCustomFilter) {
        btnGenerateCustomFilter = new QPushButton(QStringLiteral("Generate Custom Filter"), this);
        connect(btnGenerateCustomFilter, &QPushButton::clicked, this, &CustomizedFilterPanel::runDRC);
    }
    return btnGenerateCustomFilter;
}

QLabel *CustomizedFilterPanel::getLblMpUpperWindow()
{
    return label(lblMpUpperWindow, QStringLiteral("Min Phase upper window: "), true);
}

QLabel *CustomizedFilterPanel::getLblMpLowerWindow()
{
    return label(lblMpLowerWindow, QStringLiteral("Min phase lower window:"), true);
}

QLabel *CustomizedFilterPanel::getLblMpWindowExponent()
{
    return label(lblMpWindowExponent, QStringLiteral("Min phase window exponent:"), true);
}

QLabel *CustomizedFilterPanel::getLblEpLowerWindow()
{
    return label(lblEpLowerWindow, QStringLiteral("Excess phase lower window:"), true);
}

QLabel *CustomizedFilterPanel::getLblEpWindowExponent()
{
    return label(lblEpWindowExponent, QStringLiteral("Excess phase window exponent:"), true);
}

QLabel *CustomizedFilterPanel::getLblRtWindowExponent()
{
    return label(lblRtWindowExponent, QStringLiteral("Ringing truncation window exponent:"), true);
}

QLabel *CustomizedFilterPanel::getLblLowFrequencyPreEchoControl()
{
    return label(lblLowFrequencyPreEchoControl, QStringLiteral("Low Frequency Pre-Echo Control"));
}

QSlider *CustomizedFilterPanel::getSldLowFrequencyPreEchoControlStrength()
{
    return slider(sldLowFrequencyPreEchoControlStrength,
                  &CustomizedFilterPanel::lowFrequencyPreEchoControlStrengthChanged);
}

QLabel *CustomizedFilterPanel::getLblLowFrequencyPreEchoValue()
{
    return label(lblLowFrequencyPreEchoValue, QStringLiteral("%"));
}

QLabel *CustomizedFilterPanel::getLblEpUpperWindow()
{
    return label(lblEpUpperWindow, QStringLiteral("Excess phase upper window:"), true);
}

QComboBox *CustomizedFilterPanel::getCboSamplingRate()
{
    if (!cboSamplingRate) {
        cboSamplingRate = new QComboBox(this);
        cboSamplingRate->setEditable(false);
        auto *notifier = new ComboBoxItemNotifier(*cboSamplingRate);
        connect(notifier, &ComboBoxItemNotifier::itemStateChanged, this,
                &CustomizedFilterPanel::samplingRateItemChanged);
    }
    return cboSamplingRate;
}

QLabel *CustomizedFilterPanel::getLblSamplingRate()
{
    return label(lblSamplingRate, QStringLiteral("Sampling Rate"));
}

TemplateLoader *CustomizedFilterPanel::getTemplateLoader()
{
    if (!templateLoader)
        templateLoader = new TemplateLoader(*this);
    return templateLoader;
}

QLabel *CustomizedFilterPanel::getLblMidFrequencyPreEchoControl()
{
    return label(lblMidFrequencyPreEchoControl, QStringLiteral("Mid Frequency Pre-Echo Control"));
}

QSlider *CustomizedFilterPanel::getSldMidFrequencyPreEchoControlStrength()
{
    return slider(sldMidFrequencyPreEchoControlStrength,
                  &CustomizedFilterPanel::midFrequencyPreEchoControlStrengthChanged);
}

QLabel *CustomizedFilterPanel::getLblMidFrequencyPreEchoValue()
{
    return label(lblMidFrequencyPreEchoValue, QStringLiteral("%"));
}

QLabel *CustomizedFilterPanel::getLblMaxCorrectionBoost()
{
    return label(lblMaxCorrectionBoost, QStringLiteral("Maximum Correction Boost"));
}

QSlider *CustomizedFilterPanel::getSldMaxCorrectionBoost()
{
    return slider(sldMaxCorrectionBoost, &CustomizedFilterPanel::maxCorrectionBoostChanged);
}

QLabel *CustomizedFilterPanel::getLblMaxCorrectionBoostValue()
{
    return label(lblMaxCorrectionBoostValue, QStringLiteral("dB"));
}

QLabel *CustomizedFilterPanel::getLblPeakLimitingMaxGain()
{
    return label(lblPeakLimitingMaxGain, QStringLiteral("Peak limiting max gain:"), true);
}

QLabel *CustomizedFilterPanel::getLblStatus()
{
    return label(lblStatus, QStringLiteral("Status:"));
}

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
    enableDisablePanel();
}

void CustomizedFilterPanel::enableDisablePanel()
{
    const auto root = options.getRoomCorrectionRootPath();
    const bool ok = root && ToolFolder::hasBothImpulseFiles(*root, getCboSamplingRate()->currentText());
    enable(ok);
    getTemplateLoader()->enable(ok);
}

void CustomizedFilterPanel::enable(bool enabled)
{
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
    controlsEnabled = enabled;
    applyGenerateButtonState();
}

void CustomizedFilterPanel::loadTemplate(std::unique_ptr<ConfigurationEntries> entries)
{
    if (!entries)
        return;
    configEntries = std::move(entries);
    // Read every position first: the handlers of the sliders set early write
    // into the new set, but the positions come from the template's values.
    const auto positions = Mapping::sliderPositionsFor(*configEntries);
    setPositionIfKnown(getSldLowFrequencyPreEchoControlStrength(), positions.lowFrequencyPreEcho);
    setPositionIfKnown(getSldLowFrequencyStrength(), positions.lowFrequency);
    setPositionIfKnown(getSldMidFrequencyStrength(), positions.midFrequency);
    setPositionIfKnown(getSldMidFrequencyPreEchoControlStrength(), positions.midFrequencyPreEcho);
    setPositionIfKnown(getSldHighFrequencyStrength(), positions.highFrequency);
    setPositionIfKnown(getSldMaxCorrectionBoost(), positions.maxCorrectionBoost);
}

void CustomizedFilterPanel::setValue(EntryNames name, const QString &value)
{
    if (configEntries)
        configEntries->setValue(name, value);
}

void CustomizedFilterPanel::writeExcessPhaseGroup(int excessPhaseLowerWindow)
{
    const QString window = integerText(excessPhaseLowerWindow);
    const QString half = integerText(Mapping::halfWindow(excessPhaseLowerWindow));
    setValue(EntryNames::EPLowerWindow, window);
    setValue(EntryNames::EPPFFinalWindow, window);
    setValue(EntryNames::ISPELowerWindow, half);
    setValue(EntryNames::MSFilterDelay, half);
    setValue(EntryNames::ISPEUpperWindow, integerText(Mapping::ispeUpperWindow(excessPhaseLowerWindow)));
}

void CustomizedFilterPanel::lowFrequencyStrengthChanged()
{
    const int low = getSldLowFrequencyStrength()->value();
    const int preEcho = getSldLowFrequencyPreEchoControlStrength()->value();
    getLblLowFrequencyValue()->setText(Mapping::positionText(low));
    const int mpLowerWindow = Mapping::calculateMpLowerWindow(low);
    const int epLowerWindow = Mapping::calculateExcessPhaseLowerWindow(low, preEcho);
    getLblMpLowerWindow()->setText(QStringLiteral("Min phase lower window: ") + integerText(mpLowerWindow));
    getLblEpLowerWindow()->setText(QStringLiteral("Excess phase lower window: ") + integerText(epLowerWindow));
    const QString window = integerText(mpLowerWindow);
    setValue(EntryNames::MPLowerWindow, window);
    setValue(EntryNames::MPPFFinalWindow, window);
    setValue(EntryNames::RTOutWindow, window);
    writeExcessPhaseGroup(epLowerWindow);
}

void CustomizedFilterPanel::lowFrequencyPreEchoControlStrengthChanged()
{
    const int preEcho = getSldLowFrequencyPreEchoControlStrength()->value();
    const int low = getSldLowFrequencyStrength()->value();
    getLblLowFrequencyPreEchoValue()->setText(Mapping::positionText(preEcho));
    const int epLowerWindow = Mapping::calculateExcessPhaseLowerWindow(low, preEcho);
    getLblEpLowerWindow()->setText(QStringLiteral("Excess phase lower window: ") + integerText(epLowerWindow));
    writeExcessPhaseGroup(epLowerWindow);
}

void CustomizedFilterPanel::midFrequencyStrengthChanged()
{
    const int mid = getSldMidFrequencyStrength()->value();
    const QString exponent = Mapping::valueText(Mapping::calculateMpWindowExponent(mid));
    getLblMidFrequencyValue()->setText(Mapping::positionText(mid));
    getLblMpWindowExponent()->setText(QStringLiteral("Min phase window exponent: ") + exponent);
    getLblRtWindowExponent()->setText(QStringLiteral("Ringing truncation window exponent: ") + exponent);
    setValue(EntryNames::MPWindowExponent, exponent);
    setValue(EntryNames::RTWindowExponent, exponent);
}

void CustomizedFilterPanel::midFrequencyPreEchoControlStrengthChanged()
{
    const int midPreEcho = getSldMidFrequencyPreEchoControlStrength()->value();
    getLblMidFrequencyPreEchoValue()->setText(Mapping::positionText(midPreEcho));
    const QString exponent = Mapping::valueText(Mapping::calculateEpWindowExponent(midPreEcho));
    getLblEpWindowExponent()->setText(QStringLiteral("Excess phase window exponent: ") + exponent);
    setValue(EntryNames::EPWindowExponent, exponent);
}

void CustomizedFilterPanel::highFrequencyStrengthChanged()
{
    const int high = getSldHighFrequencyStrength()->value();
    getLblHighFrequencyValue()->setText(Mapping::positionText(high));
    const QString window = integerText(Mapping::calculateMpUpperWindow(high));
    getLblMpUpperWindow()->setText(QStringLiteral("Min phase upper window: ") + window);
    getLblEpUpperWindow()->setText(QStringLiteral("Excess phase upper window: ") + window);
    setValue(EntryNames::MPUpperWindow, window);
    setValue(EntryNames::EPUpperWindow, window);
    setValue(EntryNames::RTUpperWindow, window);
    setValue(EntryNames::RTWindowGap, window);
}

void CustomizedFilterPanel::maxCorrectionBoostChanged()
{
    const float gain = Mapping::maxCorrectionGainForPosition(getSldMaxCorrectionBoost()->value());
    const float decibels = Mapping::maxCorrectionDecibels(gain);
    const QString gainText = Mapping::valueText(gain);
    getLblMaxCorrectionBoostValue()->setText(Mapping::valueText(decibels) + QStringLiteral(" dB"));
    getLblPeakLimitingMaxGain()->setText(QStringLiteral("Peak limiting max gain: ") + gainText);
    setValue(EntryNames::PLMaxGain, gainText);
}

void CustomizedFilterPanel::runDRC()
{
    // Held from the press, not from the run's own first call, so a second
    // press cannot slip in before the worker thread gets going.
    enableDisableGenerateFiltersButton(false);
    // The previous run has finished (it freed the button); its thread is
    // joined here before the next one starts.
    processor.reset();
    processor =
        std::make_unique<CustomFilterDrcProcessor>(options, *this, getCboSamplingRate()->currentText(), *configEntries);
    processor->start();
}

void CustomizedFilterPanel::setStatus(const QString &text)
{
    const auto apply = [this, text] { getLblStatus()->setText(QStringLiteral("Status: ") + text); };
    if (QThread::currentThread() == thread())
        apply();
    else
        QMetaObject::invokeMethod(this, apply, Qt::QueuedConnection);
}

void CustomizedFilterPanel::enableDisableGenerateFiltersButton(bool enabled)
{
    const auto apply = [this, enabled] {
        runHoldsButton = !enabled;
        applyGenerateButtonState();
    };
    if (QThread::currentThread() == thread())
        apply();
    else
        QMetaObject::invokeMethod(this, apply, Qt::QueuedConnection);
}

void CustomizedFilterPanel::applyGenerateButtonState()
{
    getBtnGenerateCustomFilter()->setEnabled(controlsEnabled && !runHoldsButton);
}
