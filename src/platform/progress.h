// Where decoders and encoders send their progress reports.
#pragma once

#include <cstdint>
#include <string>

#include "platform/graphics.h"

namespace fw {

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  // Cheap to call after every code: implementations return at once when
  // nobody listens.
  virtual void ReportProgress(TProgressStage stage, uint8_t percent, const std::string& message) = 0;
  // True when a report would reach a listener; lets a hot loop skip the
  // percentage arithmetic when nobody listens.
  virtual bool WantsProgress() const { return true; }
};

}  // namespace fw
