#include "tools/k7/report/report_json_stream.h"

#include <utility>

#include "tools/k7/report/report_json.h"
#include "tools/k7/report/shown_figures.h"

namespace pyx::k7 {

ReportJsonStream::ReportJsonStream(OutputFile& file, std::vector<RecordingSection>& survey,
                                   std::int64_t clockOffset)
    : file_(file), survey_(survey), clockOffset_(clockOffset), bandTexts_(survey.size()) {
  for (std::size_t r = 0; r < survey.size(); ++r)
    bandTexts_[r].resize(survey[r].bands.size());
  file_.Write(kReportJsonStart);
}

void ReportJsonStream::BandRead(std::size_t recording, std::size_t band) {
  RecordingSection& r = survey_[recording];
  BandSection& b = r.bands[band];
  bandTexts_[recording][band] = BandJsonText(r, b, clockOffset_);
  KeepOnlyShown(b);
}

void ReportJsonStream::RecordingRead(std::size_t recording) {
  std::string text = RecordingJsonText(survey_[recording], bandTexts_[recording], clockOffset_);
  std::vector<std::string>().swap(bandTexts_[recording]);
  const WorkerMutex::Hold hold(mutex_);
  waiting_.emplace(recording, std::move(text));
  for (auto it = waiting_.find(next_); it != waiting_.end(); it = waiting_.find(next_)) {
    if (next_ > 0) file_.Write(kReportJsonBetween);
    file_.Write(it->second);
    waiting_.erase(it);
    ++next_;
  }
}

void ReportJsonStream::Finish(const std::vector<SuspectChannel>& suspects) {
  file_.Write(ReportJsonEnd(survey_, suspects));
}

} // namespace pyx::k7
