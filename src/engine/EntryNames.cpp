/*
 * Turns a window parameter constant into the text DRC knows it by, with one switch case per
 * constant. Each text repeats the spelling of its constant, so renaming a constant without its
 * string would hand DRC another option name than the enum shows. The lookup keeps no state, so
 * threads can call it at the same time.
 */
#include "EntryNames.h"

namespace EntryNameTexts {

QString name(EntryNames entry)
{
    // There is no default branch, so a compiler that warns about unhandled enum values can name a
    // constant added without a text.
    switch (entry) {
    case EntryNames::BCInitWindow:
        return QStringLiteral("BCInitWindow");
    case EntryNames::EPLowerWindow:
        return QStringLiteral("EPLowerWindow");
    case EntryNames::EPUpperWindow:
        return QStringLiteral("EPUpperWindow");
    case EntryNames::EPWindowExponent:
        return QStringLiteral("EPWindowExponent");
    case EntryNames::MPLowerWindow:
        return QStringLiteral("MPLowerWindow");
    case EntryNames::MPUpperWindow:
        return QStringLiteral("MPUpperWindow");
    case EntryNames::MPWindowExponent:
        return QStringLiteral("MPWindowExponent");
    case EntryNames::RTLowerWindow:
        return QStringLiteral("RTLowerWindow");
    case EntryNames::RTUpperWindow:
        return QStringLiteral("RTUpperWindow");
    case EntryNames::RTWindowExponent:
        return QStringLiteral("RTWindowExponent");
    case EntryNames::MPPFFinalWindow:
        return QStringLiteral("MPPFFinalWindow");
    case EntryNames::EPPFFinalWindow:
        return QStringLiteral("EPPFFinalWindow");
    case EntryNames::ISPELowerWindow:
        return QStringLiteral("ISPELowerWindow");
    case EntryNames::ISPEUpperWindow:
        return QStringLiteral("ISPEUpperWindow");
    case EntryNames::RTWindowGap:
        return QStringLiteral("RTWindowGap");
    case EntryNames::RTOutWindow:
        return QStringLiteral("RTOutWindow");
    case EntryNames::MSFilterDelay:
        return QStringLiteral("MSFilterDelay");
    case EntryNames::PLMaxGain:
        return QStringLiteral("PLMaxGain");
    }
    // Reached only by a value outside the declared constants, such as a cast integer; the result
    // is then an empty string.
    return {};
}

} // namespace EntryNameTexts
