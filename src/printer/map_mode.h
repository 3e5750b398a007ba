// The units of MapMode and the printer's dots (8 dots a millimetre, 203.2 a inch).
#pragma once

#include <cstdint>

#include "base/opos.h"

namespace kd {

// A MapMode unit as a fraction of dots: dots = units * dots / units.
struct UnitRatio {
  std::int64_t dots;
  std::int64_t units;
};

constexpr UnitRatio RatioOf(std::int32_t mapMode) {
  switch (mapMode) {
    case opos::kMapTwips: return {127, 900};    // 1/1440 inch: 203.2 / 1440
    case opos::kMapEnglish: return {127, 625};  // 0.001 inch: 203.2 / 1000
    case opos::kMapMetric: return {2, 25};      // 0.01 mm: 8 / 100
    default: return {1, 1};                     // dots
  }
}

constexpr bool ValidMapMode(std::int32_t mapMode) {
  return mapMode == opos::kMapDots || mapMode == opos::kMapTwips || mapMode == opos::kMapEnglish ||
         mapMode == opos::kMapMetric;
}

// a * b / c rounded to the nearest, halves away from zero.
constexpr std::int64_t ScaleRounded(std::int64_t a, std::int64_t b, std::int64_t c) {
  const std::int64_t p = a * b;
  return p >= 0 ? (p + c / 2) / c : -((-p + c / 2) / c);
}

constexpr std::int64_t ToDots(std::int64_t value, std::int32_t mapMode) {
  const UnitRatio r = RatioOf(mapMode);
  return ScaleRounded(value, r.dots, r.units);
}

constexpr std::int32_t FromDots(std::int64_t dots, std::int32_t mapMode) {
  const UnitRatio r = RatioOf(mapMode);
  return static_cast<std::int32_t>(ScaleRounded(dots, r.units, r.dots));
}

}  // namespace kd
