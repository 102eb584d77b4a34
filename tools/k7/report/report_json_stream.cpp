/*
 * Writes the recordings to the file in survey order although they may finish in any order.
 * BandRead puts a band's text in its own slot, RecordingRead writes whatever has become ready, and
 * Finish adds the end. The slots are sized in the constructor, so the survey must have all its
 * recordings and bands by then.
 */
#include "tools/k7/report/report_json_stream.h"

#include <utility>

#include "tools/k7/report/report_json.h"
#include "tools/k7/report/shown_figures.h"

namespace pyx::k7 {

ReportJsonStream::ReportJsonStream(OutputFile& file, std::vector<RecordingSection>& survey,
                                   std::int64_t clockOffset, const TimeWindow& window)
    : file_(file), survey_(survey), clockOffset_(clockOffset), window_(window),
      bandTexts_(survey.size()), read_(survey.size(), false) {
  for (std::size_t r = 0; r < survey.size(); ++r)
    bandTexts_[r].resize(survey[r].bands.size());
  file_.Write(kReportJsonStart);
}

void ReportJsonStream::BandRead(std::size_t recording, std::size_t band) {
  RecordingSection& r = survey_[recording];
  BandSection& b = r.bands[band];
  // The text must come first, since KeepOnlyShown then drops bins it is made from. No lock is
  // taken: each band has its own slot.
  bandTexts_[recording][band] = BandJsonText(r, b, clockOffset_, !window_.Whole());
  KeepOnlyShown(b);
}

void ReportJsonStream::RecordingRead(std::size_t recording) {
  const WorkerMutex::Hold hold(mutex_);
  read_[recording] = true;
  // If recordings 1 and 2 finish before 0, nothing is written until the call for 0, which writes
  // all three.
  for (; next_ < survey_.size() && read_[next_]; ++next_) {
    // Its object, written piece by piece: the bands' objects are never joined in memory.
    if (next_ > 0) file_.Write(kReportJsonBetween);
    const RecordingJsonParts parts = RecordingJson(survey_[next_], clockOffset_);
    file_.Write(parts.head);
    if (!parts.tail.empty()) {
      bool first = true;
      for (const std::string& band : bandTexts_[next_]) {
        if (band.empty()) continue; // a band not read, in a run given up
        if (!first) file_.Write(kReportJsonBetween);
        file_.Write(band);
        first = false;
      }
      file_.Write(parts.tail);
    }
    // The swap gives the texts' memory back, where clear() would keep the vector's own storage.
    std::vector<std::string>().swap(bandTexts_[next_]);
  }
}

void ReportJsonStream::Finish(const std::vector<SuspectChannel>& suspects) {
  file_.Write(ReportJsonEnd(survey_, suspects, window_));
}

} // namespace pyx::k7
