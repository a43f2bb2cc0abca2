#pragma once

#include <vector>

// One second-order section, run in place over `x` from rest: the speakers,
// rooms and corrections of the recorder's tests are built from them.
struct Biquad {
    double b0, b1, b2, a1, a2;

    void run(std::vector<double> &x) const
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        for (double &v : x) {
            const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            v = y;
        }
    }
};
