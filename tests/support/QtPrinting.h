#pragma once

#include <QString>
#include <ostream>

// Readable texts in test failures instead of QString's bytes.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
