/*
 * Holds the expected contents of the help page as one compile-time table that a test can walk.
 * Each row pairs an anchor inside the help text with the words shown for it in the contents list.
 * There is no logic here: a test loads the real page and compares it with the table row by row, so
 * the position of a row counts as much as its text.
 */
#pragma once

#include <array>

// The sections of the help page in their order: anchor, contents entry, and
// whether the entry sits indented under the one before.
struct HelpSection {
    // Written without the leading #, which a test adds when it builds the full link.
    const char *anchor;
    const char *entry;
    bool sub;
};

// The size is spelled out and has to change with the rows: one row too many does not compile,
// while one too few leaves a last row with null pointers.
inline constexpr std::array<HelpSection, 34> helpSections{{
    {"overview", "Program Overview", false},
    {"requirements", "Requirements", false},
    {"linuxInstall", "Quillet on Linux", true},
    {"usage", "Using Quillet", false},
    {"options", "Options Menu", false},
    {"linuxDrivers", "ASIO and Direct Sound on Linux", true},
    {"recordSweep", "Record Sweep Tab", false},
    {"severalPositions", "Several positions", true},
    {"targetDesigner", "Target Designer Tab", false},
    {"standardFilters", "Generate Standard Filters Tab", false},
    {"micCompensation", "Use Microphone Calibration File", true},
    {"calibrationForms", "Calibration file forms", true},
    {"customFilters", "Generate Custom Filters Tab", false},
    {"samplingRate", "Sampling Rate", true},
    {"loadTemplate", "Load template", true},
    {"lowFrequencyCorrectionStrength", "Low Frequency Correction Strength", true},
    {"lowFrequencyPreEchoControl", "Low Frequency Pre-Echo Control", true},
    {"midFrequencyCorrectionStrength", "Mid Frequency Correction Strength", true},
    {"midFrequencyPreEchoControl", "Mid Frequency Pre-Echo Control", true},
    {"highFrequencyCorrectionStrength", "High Frequency Correction Strength", true},
    {"maximumCorrectionBoost", "Maximum Correction Boost", true},
    {"results", "Results Tab", false},
    {"measureThroughFilter", "Measuring through the filter", true},
    {"usingTheFilter", "Using the filter", false},
    {"usingConvolverVST", "Using and loading filters with Convolver VST", false},
    {"installConvolver", "Installing Convolver VST", true},
    {"convolverJRiver", "Using Convolver in JRiver Media Center", true},
    {"convolverFoobar", "Using Convolver in Foobar 2000", true},
    {"convolverCplay", "Using Convolver in CPlay", true},
    {"linuxConvolvers", "Loading filters on Linux", false},
    {"pipewireConvolver", "PipeWire's filter-chain convolver", true},
    {"easyEffects", "EasyEffects", true},
    {"camillaDsp", "CamillaDSP", true},
    {"bruteFir", "BruteFIR", true},
}};
