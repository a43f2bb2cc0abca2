/*
 * Turns floating-point values into text by taking the shortest round-trip digits in scientific
 * form and laying them out again as a plain decimal or with an exponent. Both floating-point entry
 * points share one template, so the digits are the shortest for the type given: 0.1f yields "0.1",
 * which it would not after widening to double.
 */
#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace {

// Formats the shortest scientific digits of a finite, non-zero value.
template <typename T> QString format(T value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
    if (value == 0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string sci(buffer, result.ptr);

    bool negative = sci.front() == '-';
    if (negative)
        sci.erase(0, 1);
    const auto ePos = sci.find('e');
    std::string mantissa = sci.substr(0, ePos);
    // stoi accepts the sign and zero padding of "e-04" or "e+03", giving -4 and 3.
    const int exponent = std::stoi(sci.substr(ePos + 1));
    std::string digits;
    for (char c : mantissa) {
        if (c != '.')
            digits += c;
    }

    std::string out;
    const T magnitude = std::fabs(value);
    if (magnitude >= T(1e-3) && magnitude < T(1e7)) {
        if (exponent < 0) {
            // 0.00123 arrives as digits "123" with exponent -3, so two zeros go in before them.
            out = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
        } else {
            const auto intDigits = static_cast<size_t>(exponent) + 1;
            if (digits.size() <= intDigits) {
                // 1200 arrives as "12" with exponent 3: four integer digits are needed, so two
                // zeros are added.
                out = digits + std::string(intDigits - digits.size(), '0') + ".0";
            } else {
                out = digits.substr(0, intDigits) + "." + digits.substr(intDigits);
            }
        }
    } else {
        out = digits.substr(0, 1) + "." + (digits.size() > 1 ? digits.substr(1) : std::string("0")) + "E" +
              std::to_string(exponent);
    }
    if (negative)
        out.insert(out.begin(), '-');
    return QString::fromStdString(out);
}

} // namespace

QString NumberText::ofDouble(double value)
{
    return format(value);
}

QString NumberText::ofFloat(float value)
{
    return format(value);
}

QString NumberText::ofInteger(long long value)
{
    return QString::number(value);
}
