// The event lines the reference host prints when it imports one synthetic recording, from
// BeginFile to the callback, derived from the bytes the generator writes by running the band
// reader's record loop over them; and a per-band summary of what the host receives.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bands/band_end.h"
#include "tools/k7synth/recording_plan.h"

namespace pyx::k7synth {

// How the host and the request's callback answer.
struct HostReplies {
  std::string replyName = "series-1"; // what the host writes into the reply buffer
  std::int32_t registerAnswer = 0;    // non-zero refuses the registration
  std::int32_t fileIndex = 1;         // position of the recording in the request
  std::uint32_t userData = 0;
  std::int32_t callbackAnswer = 0;
};

struct ChannelStats {
  std::uint64_t count = 0;
  double min = 0.0;
  double max = 0.0;
  double sumSquares = 0.0;
  double Rms() const;
};

struct BandSummary {
  int digit = 0;
  bool present = false;
  std::uint64_t fileBytes = 0;
  std::int64_t recordsWritten = 0;    // complete records in the file
  std::int64_t recordsDelivered = 0;  // records handed to the host
  std::int64_t boundaryDelivered = 0; // of those, boundary records
  std::int64_t scansDelivered = 0;
  BandEnd end = BandEnd::kNotRead;    // the reason the band stage gives for the band's end
  std::vector<ChannelStats> channels; // over the values delivered
};

struct ImportPrediction {
  bool predictable = false;
  std::string problem; // why not, when not predictable
  std::int32_t channels = 0;
  std::int32_t startTime = 0;
  std::vector<std::string> events; // empty when a sink took them
  std::vector<BandSummary> bands;  // digits 5 to 1
};

using EventSink = std::function<void(const std::string&)>;

// Predicts the whole import of `plan`. With a sink, every event line goes to it (and none is
// kept), so the prediction of a recording of any length holds only one record's worth of state.
ImportPrediction PredictImport(const RecordingPlan& plan, const HostReplies& replies = {},
                               const EventSink& sink = {});

// The event lines alone; empty when they cannot be predicted (see PredictImport's problem).
std::vector<std::string> ExpectedEvents(const RecordingPlan& plan,
                                        std::string_view replyName = "series-1");

} // namespace pyx::k7synth
