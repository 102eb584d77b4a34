// The figures of one band for a data-quality report, from one read of that band's file through
// the plug-in's own converter (k7's RunRecording with that band only): the records are gathered
// into stretches (band_stretch.h), each measured apart (its Welch sums, welch_sums.h, and its
// channels' health, channel_health.h) on the reading thread or, given a StretchQueue, on
// whichever thread is free, and the measures are added in the band's order, so that the figures
// are the same bits however many threads made them. Nothing of the band is kept but the
// stretches waiting. Where the caller gives no Welch length, a first read that keeps no sample
// finds the band's segments and the rule of welch_parameters.h chooses it.
//
// Units, per channel (tools/k7/export/formats/channel_units.h):
//   host       the values the host receives, mV at the digitiser's input: densities in mV2/Hz
//   physical   each value divided by its channel's divisor (the CSV's physical values,
//              band.values("physical"), to a double's precision: a divisor of exactly 1 takes the
//              host's value as it is, where the CSV writes its shortest text): (mV/km)2/Hz for
//              an electric channel with a dipole length, nT2/Hz for a magnetic channel whose
//              calibration is flat (scaled in time, as the CSV scales it), else mV2/Hz; a
//              magnetic channel whose calibration varies with frequency is averaged in its
//              sensor's mV and its density divided bin by bin by the calibration's squared
//              amplitude there (calibration_amplitude.h): nT2/Hz, NaN outside the table.
// Coherences are of the host's values (a scale per channel changes none).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/k7/export/formats/channel_units.h"
#include "tools/k7/export/tables/coil_calibration.h"
#include "tools/k7/run/recording_inspection.h"
#include "tools/k7/run/recording_run.h"
#include "tools/k7/spectra/channel_health.h"
#include "tools/k7/spectra/fft_plans.h"
#include "tools/k7/spectra/mains_level.h"
#include "tools/k7/spectra/stretch_queue.h"
#include "tools/k7/spectra/welch_parameters.h"
#include "tools/k7/spectra/welch_sums.h"

namespace pyx::k7 {

struct FigureRequest {
  int band = 1;
  ValueUnits units = ValueUnits::kHost;
  const CoilCalibrations* coils = nullptr;
  std::int64_t nperseg = 0;       // 0: by the rule; else 2 to kWelchLengthLimit
  std::vector<ChannelPair> pairs; // the coherences asked for, by channel index
  // Told of the bytes the figures' read takes from the band file and asked whether the run is to
  // end (k7 report's progress bar and its end on a signal); null: none.
  RecordingObserver* watcher = nullptr;
  // Where the band's stretches are measured; null: on the reading thread, one after another.
  StretchQueue* queue = nullptr;
};

// How a recording segment took part: its Welch segments (0: shorter than one, left out).
struct SegmentUse {
  int number = 0;
  std::int64_t scans = 0;
  std::int64_t welchSegments = 0;
};

struct ChannelDensity {
  std::vector<double> density; // per bin
  std::string unit;            // UDUNITS: "mV2/Hz", "(mV/km)2/Hz", "nT2/Hz"
  bool calibratedPerFrequency = false;
};

struct BandFigures {
  Inspection inspection; // the read's (its band's report says how the band ended)
  bool lengthByRule = false;
  WelchParameters welch;                       // nperseg 0: the band has no spectrum
  double equivalentNoiseBins = 0.0;            // of the window (welch_parameters.h)
  std::vector<double> frequencies;             // Hz, per bin
  std::vector<ChannelDensity> densities;       // per channel
  std::vector<std::vector<double>> coherences; // per pair asked for
  std::vector<SegmentUse> segments;
  std::int64_t welchSegments = 0; // averaged in all
  std::vector<ChannelHealth> health;
  std::vector<std::vector<MainsLevel>> mains; // per channel, from its density
  std::vector<std::string> valueUnits;        // per channel: "mV", "mV/km", "nT"
};

// The UDUNITS name of a scale's unit ("mV", "mV/km", "nT") and of its density ("mV2/Hz", ...).
const char* UdunitsOf(const char* scaleUnit);
std::string DensityUnitOf(const char* scaleUnit);

// Reads band `request.band` of the recording at `path`, whose header is `header`, with converter
// states of its own; with `given`, the converter takes that read of the station row.
BandFigures ReadBandFigures(const std::string& path, const HeaderFields& header,
                            const FigureRequest& request, FftPlans& plans,
                            const StationReading* given = nullptr);

} // namespace pyx::k7
