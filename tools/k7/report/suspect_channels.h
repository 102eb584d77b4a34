// The channels of a survey that look wrong, each with its reasons (docs/k7-report.md has the
// rules and their thresholds):
//   saturated     any sample within 1 % of full scale (spectra/channel_health.h)
//   flat          a run of one count of at least kFlatRunSamples samples and at least
//                 kFlatRunShare of the channel's samples
//   mains         a mains level (50 or 60 Hz or a harmonic) of kMainsDominated or more
//   incoherent    a pair (Ex-Hy, Ey-Hx) whose median coherence is below kIncoherent where the
//                 survey's median of that band and pair is kCoherent or more (at least three
//                 recordings with that band and pair)
//   level         an RMS more than kLevelFactor times above or below the survey's median RMS of
//                 that band and channel, in the same units (at least three such channels)
#pragma once

#include <string>
#include <vector>

#include "tools/k7/report/survey_figures.h"

namespace pyx::k7 {

inline constexpr std::int64_t kFlatRunSamples = 100;
inline constexpr double kFlatRunShare = 0.01;
inline constexpr double kMainsDominated = 100.0;
inline constexpr double kIncoherent = 0.5;
inline constexpr double kCoherent = 0.8;
inline constexpr double kLevelFactor = 10.0;
inline constexpr std::size_t kSurveyMedianMinimum = 3;

struct SuspectChannel {
  std::size_t recording = 0; // index into the survey
  int band = 0;
  std::string channel;              // "Ex", or a pair "Ex-Hy"
  std::vector<std::string> reasons; // "saturated", "flat", "mains", "incoherent", "level"
  std::vector<std::string> details; // one sentence per reason
};

std::vector<SuspectChannel> SuspectChannels(const std::vector<RecordingSection>& survey);

// The median of the finite values of `values`; NaN where none is.
double FiniteMedian(std::vector<double> values);

} // namespace pyx::k7
