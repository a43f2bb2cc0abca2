/*
 * Checks that a set of configuration entries hands back its values as the exact texts stored, and
 * that templates are chosen by filter type and sampling rate. A name without a value yields an
 * empty optional, not an empty string.
 */
#include "engine/ConfigurationEntries.h"

#include <gtest/gtest.h>

TEST(ConfigurationEntries, EmptyAndErbSetsAnswerNothing)
{
    const ConfigurationEntries empty;
    // The erb type has no template values, so it must behave like a default-built set at any entry
    // name.
    const ConfigurationEntries erb(FilterType::erb, SamplingRate::_96000);
    for (EntryNames name : EntryNameTexts::all) {
        EXPECT_FALSE(empty.getValue(name));
        EXPECT_FALSE(erb.getValue(name));
    }
}

TEST(ConfigurationEntries, EveryValueReadsBackUnchanged)
{
    ConfigurationEntries set;
    int i = 0;
    // Gives each name its own text, " 0.50 ", " 1.50 " and so on, so mixed-up entries show. The
    // outer spaces and the trailing zero would be lost if values were trimmed or turned into
    // numbers.
    for (EntryNames name : EntryNameTexts::all)
        set.setValue(name, QStringLiteral(" %1.50 ").arg(i++));
    // Restarted so that the second walk, in the same order, expects the same texts.
    i = 0;
    for (EntryNames name : EntryNameTexts::all)
        EXPECT_EQ(set.getValue(name), QStringLiteral(" %1.50 ").arg(i++)) << EntryNameTexts::name(name).toStdString();
}

TEST(ConfigurationEntries, TemplatesHoldTheStoredTexts)
{
    struct Case {
        FilterType type;
        SamplingRate rate;
        EntryNames name;
        const char *value;
    };
    const Case cases[] = {
        {FilterType::soft, SamplingRate::_48000, EntryNames::MPLowerWindow, "35520"},
        {FilterType::soft, SamplingRate::_48000, EntryNames::RTLowerWindow, "35520"},
        {FilterType::soft, SamplingRate::_48000, EntryNames::MPPFFinalWindow, "35520"},
        {FilterType::soft, SamplingRate::_48000, EntryNames::RTOutWindow, "35520"},
        {FilterType::soft, SamplingRate::_48000, EntryNames::RTWindowGap, "34"},
        {FilterType::soft, SamplingRate::_44100, EntryNames::EPPFFinalWindow, "1366"},
        {FilterType::strong, SamplingRate::_96000, EntryNames::MPLowerWindow, "104448"},
        {FilterType::strong, SamplingRate::_48000, EntryNames::MSFilterDelay, "1089"},
        {FilterType::normal, SamplingRate::_88200, EntryNames::ISPEUpperWindow, "1377"},
        {FilterType::normal, SamplingRate::_88200, EntryNames::BCInitWindow, "262144"},
        {FilterType::minimal, SamplingRate::_44100, EntryNames::PLMaxGain, "1.8"},
        {FilterType::minimal, SamplingRate::_44100, EntryNames::RTWindowExponent, "1.0"},
        {FilterType::strong, SamplingRate::_44100, EntryNames::PLMaxGain, "2.0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ConfigurationEntries(c.type, c.rate).getValue(c.name), QString::fromLatin1(c.value))
            << EntryNameTexts::name(c.name).toStdString();
}

TEST(ConfigurationEntries, TemplatesAreIndependent)
{
    ConfigurationEntries a(FilterType::soft, SamplingRate::_44100);
    const ConfigurationEntries b(FilterType::soft, SamplingRate::_44100);
    // Changes one copy only; the other must still read 1.8, so the templates share no storage.
    a.setValue(EntryNames::PLMaxGain, "3.0");
    EXPECT_EQ(b.getValue(EntryNames::PLMaxGain), QString("1.8"));
}
