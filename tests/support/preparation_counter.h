// Counts the preparations that run (one a run keeps does not).
#pragma once

#include "model/step_participant.h"

class PreparationCounter final : public StepParticipant {
 public:
  explicit PreparationCounter(int* count) : count_(count) {}
  StepPhases Phases() const override { return PhaseBit(StepPhase::kBeforePrepare); }
  void BeforePrepare() override { ++*count_; }
  bool PreparesNothing() const override { return true; }

 private:
  int* count_;
};
