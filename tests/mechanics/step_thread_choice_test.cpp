#include <gtest/gtest.h>

#include <string>

#include "mechanics/step_chunks.h"

namespace {

// Steps a choice `count` times, each step taking `all` seconds on all
// threads (whose threads waited for cores where `waited`) and `one` on one
// thread: the counts taken, '1' for one thread and 'a' for all.
std::string Steps(StepThreadChoice& choice, int count, double all, double one, bool waited) {
  std::string taken;
  for (int i = 0; i < count; ++i) {
    const bool single = choice.OneThread();
    taken += single ? '1' : 'a';
    choice.Stepped(single ? one : all, !single && waited);
  }
  return taken;
}

constexpr int kTrial = StepThreadChoice::kTrialSteps;
constexpr int kWait = static_cast<int>(StepThreadChoice::kFirstWait);
constexpr int kStretch = static_cast<int>(StepThreadChoice::kFirstStretch);

TEST(StepThreadChoiceTest, ThreadsThatNeverWaitKeepEveryThread) {
  StepThreadChoice choice;
  EXPECT_EQ(Steps(choice, 500, 1.0, 0.1, false), std::string(500, 'a'));
}

TEST(StepThreadChoiceTest, WaitingThreadsTryOneThreadAndKeepTheQuicker) {
  // One thread quicker: tried after the first waits, kept, and all threads
  // tried again after a stretch, which doubles when they lose.
  StepThreadChoice slowThreads;
  EXPECT_EQ(Steps(slowThreads, kWait + kTrial + kStretch + kTrial + 2 * kStretch + kTrial, 10.0, 8.0, true),
            std::string(kWait, 'a') + std::string(kTrial + kStretch, '1') + std::string(kTrial, 'a') +
                std::string(2 * kStretch, '1') + std::string(kTrial, 'a'));
  // All threads quicker though they wait: the trial loses and the next
  // comes after twice the wait.
  StepThreadChoice quickThreads;
  EXPECT_EQ(Steps(quickThreads, kWait + kTrial + 2 * kWait + kTrial + 1, 8.0, 10.0, true),
            std::string(kWait, 'a') + std::string(kTrial, '1') + std::string(2 * kWait, 'a') +
                std::string(kTrial, '1') + "a");
  // One thread no slower than waiting threads is kept; all threads must
  // then win by more than the noise between steps.
  StepThreadChoice even;
  EXPECT_EQ(Steps(even, kWait + kTrial + kStretch + kTrial + 1, 10.0, 10.0, true),
            std::string(kWait, 'a') + std::string(kTrial + kStretch, '1') + std::string(kTrial, 'a') + "1");
  StepThreadChoice slightlyQuicker;
  Steps(slightlyQuicker, kWait + kTrial, 10.0, 8.0, true);
  EXPECT_EQ(Steps(slightlyQuicker, kStretch + kTrial + 1, 0.97 * 8.0, 8.0, false),
            std::string(kStretch, '1') + std::string(kTrial, 'a') + "1");
}

TEST(StepThreadChoiceTest, OneThreadGoesBackToAllWhenTheCoresFreeUp) {
  StepThreadChoice choice;
  Steps(choice, kWait + kTrial, 10.0, 8.0, true);
  ASSERT_TRUE(choice.OneThread());
  // The other jobs end: all threads, tried after the stretch, win and stay.
  EXPECT_EQ(Steps(choice, kStretch + kTrial + 100, 3.0, 8.0, false),
            std::string(kStretch, '1') + std::string(kTrial + 100, 'a'));
}

TEST(StepThreadChoiceTest, ANewRunEndsATrialAndForgetsTheStepsBefore) {
  StepThreadChoice choice;
  Steps(choice, kWait + 1, 10.0, 8.0, true);
  ASSERT_TRUE(choice.OneThread());  // a trial under way
  choice.NewRun();
  EXPECT_FALSE(choice.OneThread());
  // The new run's steps alone are compared: its quicker threads are kept
  // though the run before was slower on them.
  EXPECT_EQ(Steps(choice, 2 * kWait + kTrial, 2.0, 8.0, true),
            std::string(kWait, 'a') + std::string(kTrial, '1') + std::string(kWait, 'a'));
}

}  // namespace
