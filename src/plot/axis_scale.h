// Nice tick values for a numeric interval: a step from the sequence 1, 2,
// (2.5), 5 times a power of ten, a first tick on a multiple of the step, the
// number of ticks, and the power of ten and field width of the labels. The
// contour range takes its contour levels from it and the graphs their axis
// ticks. Pure arithmetic: no drawing, no allocation.
#pragma once

#include <cstdint>

// A nice number near x > 0: mode 1 the nearest of 1, 2, (2.5,) 5, 10 times a
// power of ten; any other mode the next one up (never 2.5). The mantissa
// code is 10 times the leading digits: 10, 20, 25, 50 or 100. An x that is
// not a positive finite number gives 1 (code 10).
double NiceNumber(double x, int mode, int* code, bool allowTwoAndHalf);

// A step and first tick for about `count` ticks over [a, b]; `count` comes
// back as the number of ticks from `first` (at or below a) up to the first
// tick at or above b.
void ChooseTicks(double a, double b, int& count, double& step, double& first, int& decimals, int& code,
                 bool allowTwoAndHalf);

class AxisScale {
 public:
  static constexpr double kLargest = 1.7976931348623157e308;

  AxisScale(double a, double b);

  // Chooses the step for about `ticks` ticks; answers it.
  double ChooseStep(int ticks, bool allowTwoAndHalf);
  // Aligns the first tick to the step and sets the indices, the power of
  // ten and the label width. A step that is not a positive finite number
  // lays out no ticks.
  void Layout();
  // The scale of the minor ticks: a quarter of a step of 2, else a fifth.
  void Subdivide();

  // The value of tick i.
  double Tick(int32_t i) const { return firstTick + i * step; }

  double minimum;
  double maximum;
  double step = 0.0;
  double power = 0.0;
  int32_t exponent = 0;
  int32_t firstIndex = 0;
  int32_t lastIndex = 0;
  int32_t digits = 4;
  int32_t mantissaCode = 0;
  double firstTick = kLargest;
};
