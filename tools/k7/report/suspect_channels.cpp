/*
 * Finds channels and pairs that look wrong, partly by fixed limits and partly by comparison with
 * the rest of the survey. SuspectChannels therefore goes over the survey twice: Medians first
 * gathers the values of every present band, then each channel goes through JudgeChannel and each
 * pair is compared in place. Pairs are judged by medianCoherences, which KeepOnlyShown fills, so
 * it has to run first or no pair is judged. A median that cannot be formed is NaN, and the
 * comparisons that need it then give no verdict.
 */
#include "tools/k7/report/suspect_channels.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

#include "tools/k7/run/band_end_text.h"
#include "tools/k7/run/utc_time.h"

namespace pyx::k7 {
namespace {

// Four significant digits, whatever the size: 0.0123456 becomes 0.01235 and 1234567 becomes
// 1.235e+06.
std::string Figure(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

using MedianKey = std::tuple<int, std::string, std::string>; // band, channel or pair, units

// With the units in the key, RMS values in different units never share a median.
struct SurveyMedians {
  std::map<MedianKey, std::vector<double>> rms;
  std::map<MedianKey, std::vector<double>> coherence;
};

std::string PairName(const std::array<std::string, 2>& pair) {
  return pair[0] + "-" + pair[1];
}

SurveyMedians Medians(const std::vector<RecordingSection>& survey) {
  SurveyMedians m;
  for (const RecordingSection& r : survey) {
    for (const BandSection& b : r.bands) {
      if (!b.present) continue;
      const BandFigures& f = b.figures;
      for (std::size_t c = 0; c < f.health.size(); ++c) {
        // Health, units and the header's channels are parallel lists, so c means one channel in
        // all three. Values that are not finite are stored too; SurveyMedian screens them.
        m.rms[{b.band, r.header.channels[c].Name(), f.valueUnits[c]}].push_back(f.health[c].rms);
      }
      for (std::size_t p = 0; p < b.pairs.size() && p < b.medianCoherences.size(); ++p)
        m.coherence[{b.band, PairName(b.pairs[p]), ""}].push_back(b.medianCoherences[p]);
    }
  }
  return m;
}

double SurveyMedian(const std::map<MedianKey, std::vector<double>>& all, const MedianKey& key) {
  const auto at = all.find(key);
  if (at == all.end()) return std::numeric_limits<double>::quiet_NaN();
  // Only finite values count towards the minimum: five values with two NaN among them count as
  // three.
  std::size_t finite = 0;
  for (const double v : at->second)
    finite += std::isfinite(v) ? 1 : 0;
  if (finite < kSurveyMedianMinimum) return std::numeric_limits<double>::quiet_NaN();
  return FiniteMedian(at->second);
}

// The tests are independent, so a channel can gather several reasons. Each adds one reason and one
// detail together, which keeps the two lists in step.
void JudgeChannel(const RecordingSection& r, const BandSection& b, std::size_t c,
                  const SurveyMedians& medians, SuspectChannel& s) {
  const BandFigures& f = b.figures;
  const ChannelHealth& h = f.health[c];
  if (h.saturated > 0) {
    s.reasons.emplace_back("saturated");
    s.details.push_back(Grouped(h.saturated) + " of " + Grouped(h.samples) +
                        " samples within 1 % of full scale");
  }
  // The run must reach both a fixed length and a share of the band's samples, so a run that is
  // long in itself passes when it is a small part of a long band.
  if (h.longestFlatRun >= kFlatRunSamples &&
      static_cast<double>(h.longestFlatRun) >= kFlatRunShare * static_cast<double>(h.samples)) {
    s.reasons.emplace_back("flat");
    s.details.push_back(Grouped(h.longestFlatRun) + " consecutive samples of one count");
  }
  if (c < f.mains.size()) {
    // Only the strongest finite level is reported: of 3, NaN and 12 it is 12. With no finite level
    // `worst` stays null and nothing is said.
    const MainsLevel* worst = nullptr;
    for (const MainsLevel& m : f.mains[c]) {
      if (std::isfinite(m.level) && (worst == nullptr || m.level > worst->level)) worst = &m;
    }
    if (worst != nullptr && worst->level >= kMainsDominated) {
      s.reasons.emplace_back("mains");
      s.details.push_back("the density at " + Shortest(worst->frequency) + " Hz is " +
                          Fixed(worst->level, 0) + " times its neighbourhood's median");
    }
  }
  const std::string units = c < f.valueUnits.size() ? f.valueUnits[c] : "";
  const double median = SurveyMedian(medians.rms, {b.band, r.header.channels[c].Name(), units});
  // The limits lie a factor either side of the median: were the factor 10, a median of 2 would
  // flag an RMS above 20 or below 0.2. A median of zero is left out, since any positive RMS would
  // exceed its limit.
  if (std::isfinite(median) && median > 0.0 && std::isfinite(h.rms) &&
      (h.rms > kLevelFactor * median || h.rms < median / kLevelFactor)) {
    s.reasons.emplace_back("level");
    s.details.push_back("RMS " + Figure(h.rms) + " " + units + " against the survey's median " +
                        Figure(median) + " " + units);
  }
}

} // namespace

// Works on its own copy, as it erases and reorders. Values that are not finite go first, because
// NaN would break the ordering nth_element relies on.
double FiniteMedian(std::vector<double> values) {
  values.erase(
      std::remove_if(values.begin(), values.end(), [](double v) { return !std::isfinite(v); }),
      values.end());
  if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
  const std::size_t half = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half),
                   values.end());
  const double upper = values[half];
  if (values.size() % 2 == 1) return upper;
  // nth_element leaves nothing greater before the middle, so the lower middle value is the
  // greatest of that front part. For 4, 1, 3, 2 the upper is 3, the lower 2 and the median 2.5.
  const double lower =
      *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half));
  return (lower + upper) / 2.0;
}

std::vector<SuspectChannel> SuspectChannels(const std::vector<RecordingSection>& survey) {
  // The medians cover the whole survey, the judged recording included, so they must be complete
  // before the first verdict.
  const SurveyMedians medians = Medians(survey);
  std::vector<SuspectChannel> found;
  for (std::size_t i = 0; i < survey.size(); ++i) {
    const RecordingSection& r = survey[i];
    for (const BandSection& b : r.bands) {
      if (!b.present) continue;
      for (std::size_t c = 0; c < b.figures.health.size(); ++c) {
        SuspectChannel s{i, b.band, r.header.channels[c].Name(), {}, {}};
        JudgeChannel(r, b, c, medians, s);
        if (!s.reasons.empty()) found.push_back(std::move(s));
      }
      for (std::size_t p = 0; p < b.pairs.size() && p < b.medianCoherences.size(); ++p) {
        const double own = b.medianCoherences[p];
        const double usual = SurveyMedian(medians.coherence, {b.band, PairName(b.pairs[p]), ""});
        // Low coherence counts against a pair only where the survey's median for the same band and
        // pair is high; a pair that is poor everywhere is not listed.
        if (std::isfinite(own) && std::isfinite(usual) && usual >= kCoherent && own < kIncoherent) {
          // A pair's entry carries the pair's name, such as Ex-Hy, where a channel's entry has the
          // channel's.
          found.push_back({i,
                           b.band,
                           PairName(b.pairs[p]),
                           {"incoherent"},
                           {"median coherence " + Fixed(own, 2) + " where the survey's is " +
                            Fixed(usual, 2)}});
        }
      }
    }
  }
  return found;
}

} // namespace pyx::k7
