#include <gtest/gtest.h>

#include <vector>

#include "control/PIDControl.h"

using namespace talmik7;

namespace {

struct Gains {
  double P = 1.0, I = 0.0, D = 0.0;
};

// Steps a fresh controller once per input and returns the outputs.
std::vector<double> Steps(std::int32_t form, Gains g, double setPoint, const std::vector<double>& inputs,
                          std::int32_t windowLength = 0) {
  PIDControl pid;
  pid.form = form;
  pid.windowLength = windowLength;
  pid.P = g.P;
  pid.I = g.I;
  pid.D = g.D;
  pid.setPoint = setPoint;
  std::vector<double> out;
  for (double in : inputs) {
    pid.input = in;
    out.push_back(pid.Compute());
  }
  return out;
}

std::vector<double> Held(double input, int n) { return std::vector<double>(static_cast<std::size_t>(n), input); }

}  // namespace

TEST(PIDControl, NewControllerDefaults) {
  PIDControl pid;
  EXPECT_EQ(pid.key, 0);
  EXPECT_EQ(pid.form, 0);
  EXPECT_EQ(pid.integralLimit, 25);
  EXPECT_EQ(pid.skipCount, 1);
  EXPECT_EQ(pid.P, 1.0);
  EXPECT_EQ(pid.I, 0.0);
  EXPECT_EQ(pid.D, 0.0);
  EXPECT_TRUE(pid.window.empty());
  EXPECT_EQ(pid.output, 0.0);
}

TEST(PIDControl, StepsOfBothForms) {
  struct Case {
    const char* what;
    std::int32_t form;
    Gains gains;
    double setPoint;
    std::vector<double> inputs;
    std::vector<double> outputs;
    std::int32_t windowLength = 0;
  };
  const Case cases[] = {
      // The first step only clamps, whatever the error.
      {"first step, error up", 0, {5, 1, 1}, 100, {0}, {0}},
      {"first step, error down", 0, {5, 1, 1}, -100, {0}, {0}},
      {"first step, windowed", 1, {5, 1, 1}, 100, {0}, {0}, 4},
      {"proportional, held error", 0, {}, 50, Held(40, 13), {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 100, 100}},
      // Driven below 0 it stays at 0 and the next step starts from 0.
      {"below zero", 0, {}, 40, {50, 50, 50, 30}, {0, 0, 0, 10}},
      // The integral term sums the error with the three before it.
      {"integral over four errors", 0, {1, 0.5, 0}, 50, Held(40, 6), {0, 15, 35, 60, 90, 100}},
      // A rise of the input by 2 adds 2 to that step's increment: the
      // derivative works on the input, not on the error.
      {"derivative on the input", 0, {1, 0, 1}, 50, {40, 40, 42, 42}, {0, 10, 20, 28}},
      {"negative gain acts the other way", 0, {-1, 0, 0}, 40, {50, 50, 50}, {0, 10, 20}},
      // Windowed form: the mean of the window's errors times I.
      {"windowed integral", 1, {0, 1, 0}, 50, Held(40, 6), {0, 2.5, 7.5, 15, 25, 35}, 4},
      {"windowed integral limit", 1, {0, 10, 0}, 50, Held(40, 4), {0, 25, 50, 75}, 4},
      {"windowed proportional and derivative", 1, {2, 0, 1}, 50, {40, 40, 43}, {0, 20, 37}},
      {"windowed without window", 1, {0, 1, 0}, 50, Held(40, 3), {0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Steps(c.form, c.gains, c.setPoint, c.inputs, c.windowLength), c.outputs) << c.what;
  }
}

TEST(PIDControl, WindowedIntegralHasNoLowerBound) {
  PIDControl pid;
  pid.form = PIDControl::kWindowedForm;
  pid.windowLength = 2;
  pid.P = 0;
  pid.I = 10;
  pid.setPoint = 0;
  pid.input = 0;
  pid.Compute();
  pid.output = 100;
  pid.input = 20;  // error -20, mean -10 over the two entries: i = -100
  EXPECT_EQ(pid.Compute(), 0.0);
  EXPECT_EQ(pid.window, (std::vector<float>{-20, 0}));
}

TEST(PIDControl, SetKeyAndReset) {
  PIDControl pid;
  pid.setPoint = 50;
  pid.input = 40;
  pid.SetKey(7);  // a new key: reset, then kept
  EXPECT_EQ(pid.key, 7);
  pid.Compute();
  pid.Compute();
  EXPECT_EQ(pid.Compute(), 20.0);

  pid.SetKey(7);
  EXPECT_EQ(pid.output, 20.0);
  EXPECT_EQ(pid.Compute(), 30.0);

  pid.P = 2;
  pid.D = 1;
  pid.SetKey(8);
  EXPECT_EQ(pid.key, 8);
  EXPECT_EQ(pid.output, 0.0);
  EXPECT_EQ(pid.skipCount, 1);
  EXPECT_EQ(pid.P, 2.0);  // gains, set point and input stay
  EXPECT_EQ(pid.setPoint, 50.0);
  EXPECT_EQ(pid.input, 40.0);
  EXPECT_EQ(pid.previousInput, 40.0);
  pid.input = 45;                  // the input moves across the reset...
  EXPECT_EQ(pid.Compute(), 0.0);   // ...the next step only clamps and takes it as the previous input...
  EXPECT_EQ(pid.Compute(), 10.0);  // ...so the derivative sees no jump: 2 * (5 + 1 * 0)
}

TEST(PIDControl, ResetFreesTheWindowAndClearsHistory) {
  PIDControl pid;
  pid.form = PIDControl::kWindowedForm;
  pid.windowLength = 3;
  pid.integralLimit = 40;
  pid.setPoint = 10;
  pid.Compute();
  pid.Compute();
  EXPECT_EQ(pid.window.size(), 3u);
  EXPECT_EQ(pid.windowPosition, 1);
  pid.Reset();
  EXPECT_TRUE(pid.window.empty());
  EXPECT_EQ(pid.windowLength, 0);
  EXPECT_EQ(pid.windowPosition, 0);
  EXPECT_EQ(pid.integralLimit, 40);
  EXPECT_EQ(pid.form, PIDControl::kWindowedForm);

  PIDControl inc;
  inc.setPoint = 10;
  inc.I = 1;
  inc.Compute();
  inc.Compute();
  EXPECT_EQ(inc.e1, 10.0);
  inc.Reset();
  EXPECT_EQ(inc.e1, 0.0);
  EXPECT_EQ(inc.e2, 0.0);
  EXPECT_EQ(inc.e3, 0.0);
}
