#pragma once

#include <QString>

// The one way Quillet writes numbers into files, command lines and labels:
// the shortest digit string that reads back as the same value, always with a
// digit after the decimal point (1 is "1.0"). Magnitudes below 0.001 or from
// 10 000 000 up take exponent form ("1.0E-4", "1.0E7").
class NumberText {
public:
    static QString ofDouble(double value);
    static QString ofFloat(float value);
    static QString ofInteger(long long value);
};
