#pragma once

#include <QString>
#include <array>

// The eighteen DRC window parameters a custom run overrides; each constant is
// DRC's option name letter for letter.
enum class EntryNames {
    BCInitWindow,
    EPLowerWindow,
    EPUpperWindow,
    EPWindowExponent,
    MPLowerWindow,
    MPUpperWindow,
    MPWindowExponent,
    RTLowerWindow,
    RTUpperWindow,
    RTWindowExponent,
    MPPFFinalWindow,
    EPPFFinalWindow,
    ISPELowerWindow,
    ISPEUpperWindow,
    RTWindowGap,
    RTOutWindow,
    MSFilterDelay,
    PLMaxGain,
};

namespace EntryNameTexts {
// In declaration order.
inline constexpr std::array<EntryNames, 18> all{
    EntryNames::BCInitWindow,    EntryNames::EPLowerWindow,   EntryNames::EPUpperWindow,
    EntryNames::EPWindowExponent, EntryNames::MPLowerWindow,  EntryNames::MPUpperWindow,
    EntryNames::MPWindowExponent, EntryNames::RTLowerWindow,  EntryNames::RTUpperWindow,
    EntryNames::RTWindowExponent, EntryNames::MPPFFinalWindow, EntryNames::EPPFFinalWindow,
    EntryNames::ISPELowerWindow, EntryNames::ISPEUpperWindow, EntryNames::RTWindowGap,
    EntryNames::RTOutWindow,     EntryNames::MSFilterDelay,   EntryNames::PLMaxGain,
};
QString name(EntryNames entry);
} // namespace EntryNameTexts
