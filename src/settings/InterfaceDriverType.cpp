/*
 * Turns the driver type into the text the settings record stores and back. The match is exact, so
 * "asio" gives none, which OptionsRecord reports as a damaged record.
 */
#include "InterfaceDriverType.h"

namespace InterfaceDriverTypes {

QString name(InterfaceDriverType type)
{
    return type == InterfaceDriverType::ASIO ? QStringLiteral("ASIO") : QStringLiteral("DIRECT_SOUND");
}

std::optional<InterfaceDriverType> fromName(const QString &text)
{
    if (text == QLatin1String("ASIO"))
        return InterfaceDriverType::ASIO;
    if (text == QLatin1String("DIRECT_SOUND"))
        return InterfaceDriverType::DIRECT_SOUND;
    return std::nullopt;
}

} // namespace InterfaceDriverTypes
