/*
 * Turns an interval into round tick positions and label sizes. ChooseTicks rounds the interval's
 * width up to a nice number, divides it by the wanted gaps and rounds that to a nice step. An
 * AxisScale goes through ChooseStep and then Layout; Subdivide comes after them, as it needs their
 * step and mantissa code, and it runs Layout again for the finer step.
 */
#include "plot/axis_scale.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// floor(log10(x)) as an integer; 0 for an x that is not positive and finite.
int32_t DecimalExponent(double x) {
  if (!(x > 0.0) || !std::isfinite(x)) return 0;
  // The floor matters below 1: 0.02 has logarithm about -1.7 and exponent -2, where plain
  // truncation would give -1.
  return int32_t(std::floor(std::log10(x)));
}

// More ticks than this are no axis and no set of contour levels.
constexpr double kMostTicks = 1e9;

}  // namespace

double NiceNumber(double x, int mode, int* code, bool allowTwoAndHalf) {
  if (!(x > 0.0) || !std::isfinite(x)) {
    if (code) *code = 10;
    return 1.0;
  }
  const double p = std::pow(10.0, DecimalExponent(x));
  // The mantissa decides the choice: in mode 1, 0.034 has f = 3.4 and gives 0.025 (code 25) if 2.5
  // is allowed, else 0.05 (code 50).
  const double f = x / p;
  double nice;
  if (mode == 1) {
    if (f < 1.5)
      nice = 1.0;
    else if (f < 3.0)
      nice = 2.0;
    else if (allowTwoAndHalf && f < 5.0)
      nice = 2.5;
    else if (f < 7.0)
      nice = 5.0;
    else
      nice = 10.0;
  } else {
    if (f <= 1.0)
      nice = 1.0;
    else if (f <= 2.0)
      nice = 2.0;
    else if (f <= 5.0)
      nice = 5.0;
    else
      nice = 10.0;
  }
  if (code) *code = int(10.0 * nice + 0.5);
  return nice * p;
}

void ChooseTicks(double a, double b, int& count, double& step, double& first, int& decimals, int& code,
                 bool allowTwoAndHalf) {
  if (count < 2) count = 2;
  const int requested = count;
  int tries = requested;
  if (b < a) std::swap(a, b);
  // No width, or no finite width: two ticks a unit apart.
  if (b - a == 0.0 || !std::isfinite(b - a)) {
    count = 2;
    decimals = 0;
    step = 1.0;
    first = a;
    return;
  }
  const double span = NiceNumber(b - a, 0, nullptr, allowTwoAndHalf);
  bool tenfold = false;
  for (;;) {
    // For 0 to 97 and 5 ticks the span is 100, 100 / 4 = 25 becomes a step of 20, and the ticks 0
    // to 100 make a count of 6.
    step = NiceNumber(span / (tries - 1), 1, &code, allowTwoAndHalf);
    first = std::floor(a / step) * step;
    double x;
    for (;;) {
      decimals = std::max(0, int(-std::floor(std::log10(step))));
      count = 1;
      x = first;
      bool overflow = false;
      do {
        ++count;
        x += step;
        // Integer division: this stops at four times the requested count, which also ends the loop
        // when the step is too small to change x.
        if (count / requested > 3) {
          overflow = true;
          break;
        }
      } while (x < b);
      if (!overflow) break;
      // Only the power of ten changes, so the mantissa code stays valid.
      step *= 10.0;
      tenfold = true;
    }
    // Too few ticks lead to another try with more gaps, unless the step was enlarged tenfold; then
    // the count is taken as it is.
    if (tenfold || double(requested) / count <= 1.0) return;
    count = ++tries;
  }
}

AxisScale::AxisScale(double a, double b) : minimum(std::min(a, b)), maximum(std::max(a, b)) {}

double AxisScale::ChooseStep(int ticks, bool allowTwoAndHalf) {
  // The resulting count is dropped, and the decimals put in digits last only until Layout replaces
  // them.
  int count = ticks;
  ChooseTicks(minimum, maximum, count, step, firstTick, digits, mantissaCode, allowTwoAndHalf);
  return step;
}

void AxisScale::Layout() {
  firstIndex = 0;
  lastIndex = 0;
  // The limit on the number of steps keeps the tick index below within int32_t.
  const bool usable = step > 0.0 && std::isfinite(step) && std::isfinite(minimum) && std::isfinite(maximum) &&
                      (maximum - minimum) / step < kMostTicks;
  if (usable) {
    if (firstTick > minimum) firstTick = std::floor(minimum / step) * step;
    // The last grid value at or below the minimum: the smallest i >= 1 with
    // firstTick + i step above the minimum, less one step.
    double i = std::max(1.0, std::floor((minimum - firstTick) / step));
    while (i > 1.0 && firstTick + (i - 1.0) * step > minimum) i -= 1.0;
    while (firstTick + i * step <= minimum) i += 1.0;
    // With minimum 37, step 10 and firstTick 0, i ends at 4 and firstTick becomes 30.
    firstTick += (i - 1.0) * step;
    // The first tick above the maximum.
    int32_t last = int32_t((maximum - firstTick) / step) - 1;
    while (firstTick + last * step <= maximum) ++last;
    // For a maximum of 97 from 30 by 10 this is 7 (tick 100), so ticks at or below the maximum
    // have smaller indices.
    lastIndex = last;
  } else if (firstTick > minimum) {
    firstTick = minimum;
  }
  exponent = DecimalExponent(std::max(std::fabs(minimum), std::fabs(maximum)));
  power = std::pow(10.0, exponent);
  // A largest magnitude of 250 with step 0.05 gives 2 + 2 + 3 = 7; a step of 2.5 times a power of
  // ten needs one digit more.
  digits = exponent - DecimalExponent(step) + 3;
  if (digits <= 4) digits = 4;
  if (mantissaCode == 25) ++digits;
}

void AxisScale::Subdivide() {
  // The parts stay round: 20 splits into 5s, 50 into 10s.
  step = mantissaCode == 20 ? step / 4.0 : step / 5.0;
  if (step > 0.0 && std::isfinite(step) && std::isfinite(firstTick) && (minimum - firstTick) / step < kMostTicks) {
    // Finds the last minor tick strictly below the minimum; Layout then moves one step on if the
    // minimum is itself on the grid.
    double i = std::max(1.0, std::floor((minimum - firstTick) / step));
    while (i > 1.0 && firstTick + (i - 1.0) * step >= minimum) i -= 1.0;
    while (firstTick + i * step < minimum) i += 1.0;
    firstTick += (i - 1.0) * step;
  }
  Layout();
}
