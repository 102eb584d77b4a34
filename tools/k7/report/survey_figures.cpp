#include "tools/k7/report/survey_figures.h"

#include <algorithm>
#include <memory>
#include <new>

#include "platform/worker_threads.h"
#include "station/station_query.h"
#include "tools/k7/run/band_table.h"
#include "tools/k7/run/recording_paths.h"
#include "tools/k7/run/stored_station.h"
#include "tools/k7/run/valid_text.h"

namespace pyx::k7 {
namespace {

// The channel indices of the report's pairs that the header has, with their names.
void ChoosePairs(const HeaderFields& header, FigureRequest& request, BandSection& band) {
  const auto indexOf = [&header](const char* name) {
    for (std::size_t i = 0; i < header.channels.size(); ++i) {
      if (header.channels[i].Name() == name) return static_cast<int>(i);
    }
    return -1;
  };
  for (const auto& [first, second] : kReportPairs) {
    const int a = indexOf(first);
    const int b = indexOf(second);
    if (a < 0 || b < 0) continue;
    request.pairs.emplace_back(a, b);
    band.pairs.push_back({first, second});
  }
}

// What a band's read tells the run: its bytes, and whether it is to end.
class BandReadWatcher final : public RecordingObserver {
public:
  explicit BandReadWatcher(const SurveyRequest& request) : request_(request) {}
  void OnBytesRead(std::uint64_t bytes) override {
    if (request_.bytesRead) request_.bytesRead(bytes);
  }
  bool StopRequested() const override { return request_.stop != nullptr && request_.stop->load(); }

private:
  const SurveyRequest& request_;
};

void ReadBand(RecordingSection& recording, BandSection& band, const SurveyRequest& request,
              FftPlans& plans) {
  BandReadWatcher watcher(request);
  FigureRequest figureRequest;
  figureRequest.watcher = &watcher;
  figureRequest.band = band.band;
  figureRequest.units = ValueUnits::kPhysical;
  figureRequest.coils = request.coils;
  ChoosePairs(recording.header, figureRequest, band);
  band.figures =
      ReadBandFigures(recording.path, recording.header, figureRequest, plans, &recording.reading);
  const BandInspection& seen = band.inspected();
  std::int64_t scans = 0;
  for (const BandSegment& s : seen.segments)
    scans += s.scans;
  band.present = scans > 0;
}

} // namespace

std::vector<RecordingSection> ReadSurveyRows(const RecordingList& recordings,
                                             const SurveyRequest& request) {
  std::vector<RecordingSection> survey(recordings.size());
  ConverterState state;
  for (std::size_t i = 0; i < recordings.size(); ++i) {
    RecordingSection& r = survey[i];
    r.path = recordings[i];
    ReadStation(r.path, state.database, r.reading);
    const Inspection in = InspectRecording(r.path, state, nullptr, kNoBand, &r.reading);
    if (in.run.report.OutOfMemory()) throw std::bad_alloc();
    r.skip = in.SkipLine();
    if (r.skip.empty() && !in.header) r.skip = r.path + ": skipped: no header was built";
    std::string why;
    const std::optional<std::string> code = StoredStationCode(r.reading.row, why);
    // A station code is digits alone; a base name is a file name already.
    r.station = code ? *code : BaseName(r.path);
    r.page = "stations/" + r.station + ".html";
    if (!r.skip.empty()) continue;
    r.header = *in.header;
    // The line name whole, as stored; the header's line text holds its first 24 bytes.
    const StoredValue& stored = r.reading.row.columns[kLineName];
    r.line = ValidText(stored.kind == StoredValue::Kind::kText ? stored.bytes : r.header.line);
    if (request.stations != nullptr) {
      const StationPosition* p = request.stations->Find(r.header.station, r.header.line);
      if (p != nullptr) r.position = *p;
    }
    for (int b = 1; b <= 5; ++b) {
      if (!request.bands[static_cast<std::size_t>(b - 1)]) continue;
      BandSection band;
      band.band = b;
      r.bands.push_back(std::move(band));
    }
  }
  return survey;
}

void ReadSurveyFigures(std::vector<RecordingSection>& survey, const SurveyRequest& request,
                       FftPlans& plans) {
  struct Task {
    RecordingSection* recording;
    BandSection* band;
  };
  std::vector<Task> tasks;
  for (RecordingSection& r : survey) {
    for (BandSection& b : r.bands)
      tasks.push_back({&r, &b});
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> outOfMemory{false};
  const auto work = [&](int) {
    for (std::size_t t = next.fetch_add(1); t < tasks.size(); t = next.fetch_add(1)) {
      if (request.stop != nullptr && request.stop->load()) return;
      try {
        ReadBand(*tasks[t].recording, *tasks[t].band, request, plans);
      } catch (const std::bad_alloc&) {
        outOfMemory.store(true);
        return;
      }
    }
  };
  const int jobs = std::max(1, std::min<int>(request.jobs, static_cast<int>(tasks.size())));
  RunWorkers(jobs, work, request.tick, 200);
  if (outOfMemory.load()) throw std::bad_alloc();
  for (RecordingSection& r : survey) {
    if (!r.skip.empty()) continue;
    r.complete = true;
    for (const BandSection& b : r.bands)
      r.complete = r.complete && b.inspected().report.end == BandEnd::kEndOfFile;
  }
}

double BandEndSeconds(const BandSection& band) {
  const BandInspection& seen = band.inspected();
  if (seen.segments.empty()) return 0.0;
  const BandSegment& last = seen.segments.back();
  return static_cast<double>(last.start) + static_cast<double>(last.scans) / Band(band.band).rate;
}

} // namespace pyx::k7
