// The bytes a recording run reads, added to a progress bar: drawn at once where the run's own
// thread is the one that draws (inspect), left to the thread that draws where workers run the
// recordings (export).
#pragma once

#include <cstdint>

#include "tools/k7/cli/progress_bar.h"
#include "tools/k7/run/recording_run.h"

namespace pyx::k7 {

class ProgressFeed final : public RecordingObserver {
public:
  enum class Drawing { kOnEachRead, kElsewhere };
  ProgressFeed(ProgressBar& bar, Drawing drawing) : bar_(bar), drawing_(drawing) {}
  void OnBytesRead(std::uint64_t bytes) override {
    bar_.Add(bytes);
    if (drawing_ == Drawing::kOnEachRead) bar_.Draw();
  }

private:
  ProgressBar& bar_;
  Drawing drawing_;
};

} // namespace pyx::k7
