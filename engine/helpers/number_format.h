#pragma once

#include <string>

namespace quillbarge {

// The shortest decimal text that reads back as the same double, always with a digit after
// the point for whole values: 5.0, 4.76837158203125, 0.00006103515625. Values from 1e-6 up
// to 1e21 are written without an exponent; smaller and larger ones as 1e-7 or 1.5e+21.
// Not-a-number and the infinities are written NaN, Infinity and -Infinity.
std::string formatDouble(double value);

// The value with exactly `decimals` digits after the point (0 to 20), rounded from its
// exact binary value; a value exactly halfway goes away from zero (1.25 with one decimal
// gives 1.3, 0.125 with two gives 0.13).
std::string formatFixed(double value, int decimals);

}  // namespace quillbarge
