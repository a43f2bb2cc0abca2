#pragma once

#include <QString>
#include <optional>

// Which build of the sweep recorder runs. Anything but ASIO, none included,
// takes the DirectSound build.
enum class InterfaceDriverType { ASIO, DIRECT_SOUND };

namespace InterfaceDriverTypes {
QString name(InterfaceDriverType type);
std::optional<InterfaceDriverType> fromName(const QString &name);
} // namespace InterfaceDriverTypes
