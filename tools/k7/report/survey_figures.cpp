/*
 * Reads a survey in two passes: ReadSurveyRows reads each recording's row and header and lays out
 * an empty section per wanted band, and ReadSurveyFigures has a pool of workers fill those
 * sections. The survey must keep its size and order during the second pass, because the tasks are
 * indices into it. The workers share atomic counters and one StretchQueue, which is closed when
 * the last task has ended. A want of memory on a worker is noted in a flag and thrown on the
 * calling thread after the workers have finished.
 */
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
#include "tools/k7/spectra/stretch_queue.h"

namespace pyx::k7 {
namespace {

// The channel indices of the report's pairs that the header has, with their names.
void ChoosePairs(const HeaderFields& header, FigureRequest& request, BandSection& band) {
  // Gives the first channel of that name, or -1 when the header has none.
  const auto indexOf = [&header](const char* name) {
    for (std::size_t i = 0; i < header.channels.size(); ++i) {
      if (header.channels[i].Name() == name) return static_cast<int>(i);
    }
    return -1;
  };
  for (const auto& [first, second] : kReportPairs) {
    const int a = indexOf(first);
    const int b = indexOf(second);
    // A pair lacking a channel is left out of both lists, so that one index means the same pair in
    // request.pairs and band.pairs. With the channels Ex, Ey, Hy only Ex-Hy is asked for, as (0,
    // 2).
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
  // Without a stop flag the read runs to its end.
  bool StopRequested() const override { return request_.stop != nullptr && request_.stop->load(); }

private:
  // Held by reference: the request must outlive the read.
  const SurveyRequest& request_;
};

void ReadBand(RecordingSection& recording, BandSection& band, const SurveyRequest& request,
              FftPlans& plans, StretchQueue& queue) {
  BandReadWatcher watcher(request);
  FigureRequest figureRequest;
  figureRequest.watcher = &watcher;
  figureRequest.queue = &queue;
  figureRequest.band = band.band;
  figureRequest.units = ValueUnits::kPhysical;
  figureRequest.coils = request.coils;
  ChoosePairs(recording.header, figureRequest, band);
  band.figures =
      ReadBandFigures(recording.path, recording.header, figureRequest, plans, &recording.reading);
  // Presence is judged by the scans delivered, so a band whose segments are all empty counts as
  // absent.
  const BandInspection& seen = band.inspected();
  std::int64_t scans = 0;
  for (const BandSegment& s : seen.segments)
    scans += s.scans;
  band.present = scans > 0;
}

} // namespace

std::vector<RecordingSection> ReadSurveyRows(const RecordingList& recordings,
                                             const SurveyRequest& request) {
  // One entry per recording in the list's order, skipped ones included, so an index means the same
  // recording in both.
  std::vector<RecordingSection> survey(recordings.size());
  ConverterState state;
  for (std::size_t i = 0; i < recordings.size(); ++i) {
    RecordingSection& r = survey[i];
    r.path = recordings[i];
    ReadStation(r.path, state.database, r.reading);
    const Inspection in = InspectRecording(r.path, state, nullptr, kNoBand, &r.reading);
    // A want of memory ends the whole run; it must not pass for a fault of this recording and
    // become its skip line.
    if (in.run.report.OutOfMemory()) throw std::bad_alloc();
    r.skip = in.SkipLine();
    // The header is dereferenced below, so a recording without one has to be skipped even if the
    // inspection gave no reason.
    if (r.skip.empty() && !in.header) r.skip = r.path + ": skipped: no header was built";
    std::string why;
    const std::optional<std::string> code = StoredStationCode(r.reading.row, why);
    // A station code is digits alone; a base name is a file name already.
    r.station = code ? *code : BaseName(r.path);
    r.page = "stations/" + r.station + ".html";
    // A skipped recording keeps its station and page names but gets no bands, and so no tasks
    // later.
    if (!r.skip.empty()) continue;
    r.header = *in.header;
    // The line name whole, as stored; the header's line text holds its first 24 bytes.
    const StoredValue& stored = r.reading.row.columns[kLineName];
    r.line = ValidText(stored.kind == StoredValue::Kind::kText ? stored.bytes : r.header.line);
    if (request.stations != nullptr) {
      const StationPosition* p = request.stations->Find(r.header.station, r.header.line);
      if (p != nullptr) r.position = *p;
    }
    // Bands count from 1, the request's array from 0. Only wanted bands are added: with bands 1
    // and 3 asked for, r.bands[1] is band 3.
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
    std::size_t recording;
    std::size_t band;
  };
  std::vector<Task> tasks;
  std::vector<std::atomic<std::size_t>> bandsLeft(survey.size());
  std::atomic<bool> outOfMemory{false};
  // Tells of a read (or of a recording's end), and notes a want of memory there.
  const auto tell = [&outOfMemory](const auto& told) {
    try {
      told();
    } catch (const std::bad_alloc&) {
      outOfMemory.store(true);
    }
  };
  for (std::size_t r = 0; r < survey.size(); ++r) {
    bandsLeft[r].store(survey[r].bands.size());
    for (std::size_t b = 0; b < survey[r].bands.size(); ++b)
      tasks.push_back({r, b});
    // No task will count such a recording down, so its end is told here, before the workers start.
    if (survey[r].bands.empty() && request.recordingRead) tell([&] { request.recordingRead(r); });
  }
  // Each worker reads bands while any is left, then measures the stretches others queue until
  // the last band's read has ended; the readers measure too while their stretches wait.
  StretchQueue queue(static_cast<std::size_t>(std::max(2, request.jobs / 2)));
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> ended{0};
  const auto work = [&](int) {
    for (std::size_t t = next.fetch_add(1); t < tasks.size(); t = next.fetch_add(1)) {
      const Task& task = tasks[t];
      RecordingSection& recording = survey[task.recording];
      // After a stop or a want of memory the remaining tasks are still taken and counted, only not
      // read; otherwise the counts below would never run out and the queue would stay open.
      const bool stopped = request.stop != nullptr && request.stop->load();
      if (!stopped && !outOfMemory.load()) {
        // Stays false when ReadBand throws, so bandRead hears only of reads that returned.
        bool read = false;
        tell([&] {
          ReadBand(recording, recording.bands[task.band], request, plans, queue);
          read = true;
        });
        if (read && request.bandRead) tell([&] { request.bandRead(task.recording, task.band); });
      }
      // fetch_sub gives the count before the subtraction: for three bands the workers see 3, 2 and
      // 1, and the one that sees 1 ended the last band.
      if (bandsLeft[task.recording].fetch_sub(1) == 1 && request.recordingRead)
        tell([&] { request.recordingRead(task.recording); });
      // Counts tasks ended, not taken: `next` runs out while other workers may still be reading
      // and queueing stretches.
      if (ended.fetch_add(1) + 1 == tasks.size()) queue.Close();
    }
    queue.Serve();
  };
  // With no tasks the loop above never reaches its Close, and the workers would wait in Serve.
  if (tasks.empty()) queue.Close();
  RunWorkers(std::max(1, request.jobs), work, request.tick, 200);
  if (outOfMemory.load()) throw std::bad_alloc();
  // Judged after the workers have ended, as it needs every band's outcome; one band that ended
  // otherwise than at its file's end makes the recording incomplete.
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
  // The division is in floating point, so part seconds survive: a start of 1000 and 4800 scans at
  // a rate of 24 end at 1200.
  return static_cast<double>(last.start) + static_cast<double>(last.scans) / Band(band.band).rate;
}

} // namespace pyx::k7
