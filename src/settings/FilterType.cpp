/*
 * Turns filter types into text and back, with name() as the single table that both the upper-case
 * form and the reverse lookup draw on.
 */
#include "FilterType.h"

namespace FilterTypes {

QString name(FilterType type)
{
    switch (type) {
    case FilterType::erb:
        return QStringLiteral("erb");
    case FilterType::minimal:
        return QStringLiteral("minimal");
    case FilterType::soft:
        return QStringLiteral("soft");
    case FilterType::normal:
        return QStringLiteral("normal");
    case FilterType::strong:
        return QStringLiteral("strong");
    }
    return {};
}

QString upperName(FilterType type)
{
    return name(type).toUpper();
}

// The match is exact: "soft" gives the soft type, while "SOFT" or an unknown name gives none.
std::optional<FilterType> fromName(const QString &text)
{
    for (FilterType type : all) {
        if (name(type) == text)
            return type;
    }
    return std::nullopt;
}

} // namespace FilterTypes
