// What a data-quality report shows of a survey, read once: per recording its station row and
// header, the station table's row for it, and per band the figures of spectra/ (densities in
// physical units where the tables allow, the coherences Ex-Hy and Ey-Hx, the channels' health)
// with the band's segments, gaps and overlaps as k7 inspect has them. Each band is one read, so
// that workers read bands of several recordings at once, each with its own converter state; the
// stretches a read gathers are measured by every worker (spectra/stretch_queue.h), so that one
// long band keeps every worker busy.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/k7/export/tables/coil_calibration.h"
#include "tools/k7/export/tables/station_table.h"
#include "tools/k7/report/plotted_points.h"
#include "tools/k7/run/recording_inspection.h"
#include "tools/k7/run/recording_list.h"
#include "tools/k7/spectra/band_figures.h"
#include "tools/k7/spectra/fft_plans.h"

namespace pyx::k7 {

// The pairs of channels whose coherence the report shows, by their names.
inline constexpr std::array<std::array<const char*, 2>, 2> kReportPairs = {
    {{"Ex", "Hy"}, {"Ey", "Hx"}}};

struct BandSection {
  int band = 0;
  bool present = false; // the band file exists and delivered samples
  // The figures as read; once report.json has their every bin, only what the pages and the list
  // of wrong channels show of the bins is kept (shown_figures.h): the bins themselves go.
  BandFigures figures;
  std::vector<std::array<std::string, 2>> pairs;          // the names of figures.coherences' pairs
  std::vector<std::vector<PlottedPoint>> shownDensities;  // per channel
  std::vector<std::vector<PlottedPoint>> shownCoherences; // per pair
  std::vector<double> medianCoherences;                   // per pair, over its finite bins
  const BandInspection& inspected() const {
    return figures.inspection.bands[static_cast<std::size_t>(band - 1)];
  }
};

struct RecordingSection {
  std::string path;
  std::string skip;       // the line that says why it could not be read; empty when it was
  std::string station;    // the station code, or the recording's base name where it has none
  std::string page;       // "stations/NAME.html"
  StationReading reading; // the one read of its station row
  HeaderFields header;    // (when not skipped)
  std::string line;       // the line name as stored (whole), valid text
  std::optional<StationPosition> position; // from the station table
  std::vector<BandSection> bands;          // the bands asked for, band 1 first
  bool complete = false;                   // every band read to its file's end
};

struct SurveyRequest {
  std::array<bool, 5> bands{true, true, true, true, true};
  const StationTable* stations = nullptr;
  const CoilCalibrations* coils = nullptr;
  std::int64_t clockOffset = 0;
  int jobs = 1;
  const std::atomic<bool>* stop = nullptr;
  std::function<void(std::uint64_t)> bytesRead; // as the bands' files are read (a worker's thread)
  std::function<void()> tick; // on the calling thread while workers run (more than one)
  // On a worker's thread: band `band` (an index into its bands) of recording `recording` has
  // been read; and every band of the recording has been read or given up (called once for every
  // recording, a skipped one too, in any order). Either may throw std::bad_alloc.
  std::function<void(std::size_t recording, std::size_t band)> bandRead;
  std::function<void(std::size_t recording)> recordingRead;
};

// The station row and header of every recording (no band file read), the stations' names and
// pages: what the run's outputs are known by before anything is written.
std::vector<RecordingSection> ReadSurveyRows(const RecordingList& recordings,
                                             const SurveyRequest& request);

// Every band's figures of the recordings that could be read.
void ReadSurveyFigures(std::vector<RecordingSection>& survey, const SurveyRequest& request,
                       FftPlans& plans);

// The band's end of time: its last segment's end, seconds since 1970 (0 without segments).
double BandEndSeconds(const BandSection& band);

} // namespace pyx::k7
