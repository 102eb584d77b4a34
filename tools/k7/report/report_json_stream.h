// report.json written as the survey is read (report_json.h), into its output file under its
// temporary name: each band's object is made on the thread that read the band, which then keeps
// of the band only what the pages show (shown_figures.h); each recording's object is written once
// every recording before it has been. The report's memory so holds the bins of the bands being
// read and of the recordings waiting for one before them, never those of the whole survey.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/worker_threads.h"
#include "tools/k7/output/output_files.h"
#include "tools/k7/report/survey_figures.h"
#include "tools/k7/report/suspect_channels.h"

namespace pyx::k7 {

class ReportJsonStream {
public:
  // Writes the document's start into `file`.
  ReportJsonStream(OutputFile& file, std::vector<RecordingSection>& survey,
                   std::int64_t clockOffset, const TimeWindow& window);

  // Band `band` (an index into its bands) of recording `recording` has been read (any thread).
  void BandRead(std::size_t recording, std::size_t band);
  // Every band of recording `recording` has been read or given up (any thread, once each).
  void RecordingRead(std::size_t recording);
  // The channels that look wrong and the document's end, once every recording was read.
  void Finish(const std::vector<SuspectChannel>& suspects);

private:
  OutputFile& file_;
  std::vector<RecordingSection>& survey_;
  std::int64_t clockOffset_;
  TimeWindow window_;
  std::vector<std::vector<std::string>> bandTexts_; // per recording, per band
  WorkerMutex mutex_;
  std::vector<bool> read_; // per recording, whether all its bands have been read
  std::size_t next_ = 0;   // the recording to write next
};

} // namespace pyx::k7
