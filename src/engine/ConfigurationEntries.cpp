/*
 * Holds a list of named DRC settings as texts and can fill it with a standard filter's values for
 * one sampling rate. Construction first builds one entry per name in listOrder; lookups and
 * changes then search that list by name. A template goes through the same setter as a single
 * change, so it can only fill entries that already exist. Each template row stores seven texts,
 * which are spread over all eighteen entries because many settings share a value.
 */
#include "ConfigurationEntries.h"

namespace {

// The list order, which is not the declaration order of EntryNames.
constexpr std::array<EntryNames, 18> listOrder{
    EntryNames::MPLowerWindow,   EntryNames::MPUpperWindow,   EntryNames::MPWindowExponent,
    EntryNames::EPLowerWindow,   EntryNames::EPUpperWindow,   EntryNames::EPWindowExponent,
    EntryNames::RTLowerWindow,   EntryNames::RTUpperWindow,   EntryNames::RTWindowExponent,
    EntryNames::BCInitWindow,    EntryNames::MPPFFinalWindow, EntryNames::RTOutWindow,
    EntryNames::EPPFFinalWindow, EntryNames::ISPELowerWindow, EntryNames::MSFilterDelay,
    EntryNames::ISPEUpperWindow, EntryNames::RTWindowGap,     EntryNames::PLMaxGain,
};

// The rows below fill these fields by position and all seven texts have the same type, so a
// swapped pair would still compile. A field named after one entry may also supply others;
// applyTemplate holds that mapping.
struct TemplateRow {
    FilterType type;
    SamplingRate rate;
    const char *bcInitWindow;
    const char *epLowerWindow;
    const char *epUpperWindow;
    const char *mpLowerWindow;
    const char *ispeLowerWindow;
    const char *ispeUpperWindow;
    const char *plMaxGain;
};

// DRC's own values for its standard types, as stored texts: several are not
// what a formula of the rate would give (35520, 52224, ...).
constexpr TemplateRow templates[] = {
    {FilterType::minimal, SamplingRate::_44100, "131072", "918", "22", "22050", "459", "344", "1.8"},
    {FilterType::minimal, SamplingRate::_48000, "131072", "998", "24", "24000", "499", "374", "1.8"},
    {FilterType::minimal, SamplingRate::_88200, "262144", "1836", "44", "44100", "918", "688", "1.8"},
    {FilterType::minimal, SamplingRate::_96000, "262144", "1996", "48", "48000", "998", "748", "1.8"},
    {FilterType::soft, SamplingRate::_44100, "131072", "1366", "32", "32768", "683", "512", "1.8"},
    {FilterType::soft, SamplingRate::_48000, "131072", "1488", "34", "35520", "744", "558", "1.8"},
    {FilterType::soft, SamplingRate::_88200, "262144", "2732", "64", "65536", "1366", "1024", "1.8"},
    {FilterType::soft, SamplingRate::_96000, "262144", "2976", "68", "71040", "1488", "1116", "1.8"},
    {FilterType::normal, SamplingRate::_44100, "131072", "1836", "44", "44100", "918", "688", "2.0"},
    {FilterType::normal, SamplingRate::_48000, "131072", "2044", "48", "48000", "1022", "766", "2.0"},
    {FilterType::normal, SamplingRate::_88200, "262144", "3672", "88", "88200", "1836", "1377", "2.0"},
    {FilterType::normal, SamplingRate::_96000, "262144", "4088", "96", "96000", "2044", "1533", "2.0"},
    {FilterType::strong, SamplingRate::_44100, "131072", "2000", "48", "48000", "1000", "750", "2.0"},
    {FilterType::strong, SamplingRate::_48000, "131072", "2178", "52", "52224", "1089", "817", "2.0"},
    {FilterType::strong, SamplingRate::_88200, "262144", "4000", "96", "96000", "2000", "1500", "2.0"},
    {FilterType::strong, SamplingRate::_96000, "262144", "4356", "104", "104448", "2178", "1634", "2.0"},
};

} // namespace

ConfigurationEntries::ConfigurationEntries()
{
    createEntries();
}

// The entries must exist before the template is applied, since setValue passes over a name it
// cannot find.
ConfigurationEntries::ConfigurationEntries(FilterType type, SamplingRate rate)
{
    createEntries();
    applyTemplate(type, rate);
}

// Starts the list afresh in listOrder, so values set earlier are dropped.
void ConfigurationEntries::createEntries()
{
    entries.clear();
    entries.reserve(listOrder.size());
    for (EntryNames name : listOrder)
        entries.emplace_back(EntryNameTexts::name(name));
}

// Searches from the front, ignoring case, and gives nullopt when no entry bears the name.
std::optional<QString> ConfigurationEntries::getValue(EntryNames name) const
{
    const QString text = EntryNameTexts::name(name);
    for (const auto &entry : entries) {
        if (entry.getName().compare(text, Qt::CaseInsensitive) == 0)
            return entry.getValue();
    }
    return std::nullopt;
}

// Changes the first entry whose name matches, ignoring case. Without a match nothing is added and
// the caller is not told. The text is passed on without a check here that it is a number.
void ConfigurationEntries::setValue(EntryNames name, const QString &value)
{
    const QString text = EntryNameTexts::name(name);
    for (auto &entry : entries) {
        if (entry.getName().compare(text, Qt::CaseInsensitive) == 0) {
            entry.setValue(value);
            return;
        }
    }
}

// Uses the one row that matches both type and rate, and overwrites every entry in the list. A pair
// without a row leaves the current values untouched.
void ConfigurationEntries::applyTemplate(FilterType type, SamplingRate rate)
{
    for (const TemplateRow &row : templates) {
        if (row.type != type || row.rate != rate)
            continue;
        const QString one = QStringLiteral("1.0");
        setValue(EntryNames::BCInitWindow, QString::fromLatin1(row.bcInitWindow));
        // For normal at 44100 Hz both of these become 1836.
        for (EntryNames name : {EntryNames::EPLowerWindow, EntryNames::EPPFFinalWindow})
            setValue(name, QString::fromLatin1(row.epLowerWindow));
        // The short windows and the gap share one text, 44 in the same example.
        for (EntryNames name : {EntryNames::EPUpperWindow, EntryNames::MPUpperWindow, EntryNames::RTUpperWindow,
                                EntryNames::RTWindowGap})
            setValue(name, QString::fromLatin1(row.epUpperWindow));
        // These four take the longest window, 44100 in that example.
        for (EntryNames name : {EntryNames::MPLowerWindow, EntryNames::RTLowerWindow, EntryNames::MPPFFinalWindow,
                                EntryNames::RTOutWindow})
            setValue(name, QString::fromLatin1(row.mpLowerWindow));
        // The filter delay must follow the lower ISPE window: both are 918 there.
        for (EntryNames name : {EntryNames::ISPELowerWindow, EntryNames::MSFilterDelay})
            setValue(name, QString::fromLatin1(row.ispeLowerWindow));
        setValue(EntryNames::ISPEUpperWindow, QString::fromLatin1(row.ispeUpperWindow));
        // The exponents are the same for every type and rate, so the table has no column for them.
        for (EntryNames name : {EntryNames::EPWindowExponent, EntryNames::MPWindowExponent,
                                EntryNames::RTWindowExponent})
            setValue(name, one);
        setValue(EntryNames::PLMaxGain, QString::fromLatin1(row.plMaxGain));
        return;
    }
}
