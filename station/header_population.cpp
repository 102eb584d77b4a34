// Filling the series header from the station row: the header constants of a filled block, the
// line and station, the start time read from its text, and one channel entry per recorded
// channel. Also the three conversions it needs: start-time text to seconds, gain to gain ratio,
// value to hundredths.
#include "station/header_population.h"

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>

#include "text/fixed_text.h"

namespace pyx {

namespace sh = series_header;

namespace {

// ---- channel types ----

inline constexpr std::int16_t kElectric = 1;
inline constexpr std::int16_t kMagnetic = 2;
inline constexpr int kFirstTypeCode = 1;
inline constexpr int kLastTypeCode = 5;
// Indexed by type code - 1: 1 Ex, 2 Ey, 3 Hx, 4 Hy, 5 Hz.
inline constexpr std::int16_t kKindOfType[] = {kElectric, kElectric, kMagnetic, kMagnetic,
                                               kMagnetic};
inline constexpr std::int16_t kAxisOfType[] = {1, 2, 1, 2, 3};
static_assert(std::size(kKindOfType) == kLastTypeCode && std::size(kAxisOfType) == kLastTypeCode);

// ---- constants of a filled block ----

inline constexpr double kFilledFirstBandRate = 15.0;
inline constexpr std::int16_t kFilledOpaque58 = 36;
inline constexpr std::int16_t kFilledOpaque60 = 1;
inline constexpr std::int32_t kFilledOpaque976 = 1;
inline constexpr float kFilledOpaque980 = 100.0f;
inline constexpr std::int16_t kFilledBandCount = 5;
inline constexpr std::string_view kElectrodeText = "EE";
inline constexpr std::int16_t kSlotInUse = -1;

// ---- gain ratio ----

// Halving a ratio of 32767 or more down into the field's 15 bits would leave a denominator of 0
// (a numerator of 0 for -32767 or less); such gains get the largest ratio the field holds,
// 32766/1, or the smallest, 1/32766, instead.
inline constexpr std::int32_t kLargestGain = 32766;
inline constexpr std::uint32_t kLargestGainRatio = PackGainRatio(32766, 1);
inline constexpr std::uint32_t kSmallestGainRatio = PackGainRatio(1, 32766);
static_assert(kLargestGainRatio == 0x80017FFEu && kSmallestGainRatio == 0xFFFE0001u);
inline constexpr std::int32_t kRatioTermLimit = 32767;
inline constexpr int kMaxFractionTerms = 1001;

inline constexpr double kInt32Bound = 2147483648.0; // 2^31
inline constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

std::int32_t CountChannels(const StationRecord& station) {
  std::int32_t n = 0;
  for (std::int32_t type : station.channelType) {
    if (type >= 1) ++n;
  }
  return n;
}

// An electric channel of axis 1 takes the x-side values, of any other axis the y-side values.
void FillElectric(const StationRecord& station, std::int16_t axis, std::uint8_t* slot) {
  const bool xSide = axis == 1;
  PutInt32(slot, sh::kGainRatio, static_cast<std::int32_t>(GainRatio(station.eGain)));
  PutFloat32(slot, sh::kLength, static_cast<float>(xSide ? station.exLength : station.eyLength));
  PutFloat32(slot, sh::kRes, static_cast<float>(xSide ? station.exRes : station.eyRes));
  PutInt16(slot, sh::kAc, Hundredths(xSide ? station.exAC : station.eyAC));
  PutInt16(slot, sh::kDc, Hundredths(xSide ? station.exDC : station.eyDC));
  PutText(slot, sh::kSensorText, sh::kSensorTextWidth, kElectrodeText);
}

// A magnetic channel carries the serial number of the sensor of its axis (1 x, 2 y, 3 z).
void FillMagnetic(const StationRecord& station, std::int16_t axis, std::uint8_t* slot) {
  const std::int32_t serial = axis == 1   ? station.hxSensorSN
                              : axis == 2 ? station.hySensorSN
                                          : station.hzSensorSN;
  PutInt32(slot, sh::kGainRatio, static_cast<std::int32_t>(GainRatio(station.hGain)));
  PutFloat32(slot, sh::kLength, 0.0f);
  PutFloat32(slot, sh::kRes, 0.0f);
  PutInt16(slot, sh::kAc, 0);
  PutInt16(slot, sh::kDc, 0);
  PutText(slot, sh::kSensorText, sh::kSensorTextWidth, std::to_string(serial));
}

// Slot k describes the channel of type code `type`. A code the type tables do not cover marks the
// slot in use and leaves every other default, so no table is indexed outside its range.
void FillChannelSlot(const StationRecord& station, std::int32_t type, std::uint8_t* slot) {
  PutInt16(slot, sh::kInUse, kSlotInUse);
  if (type < kFirstTypeCode || type > kLastTypeCode) return;
  const std::int16_t kind = kKindOfType[type - kFirstTypeCode];
  const std::int16_t axis = kAxisOfType[type - kFirstTypeCode];
  PutInt16(slot, sh::kSensorKind, kind);
  PutInt16(slot, sh::kAxis, axis);
  PutFloat32(slot, sh::kAzimuth, static_cast<float>(station.exAzimuth + (axis == 2 ? 90.0 : 0.0)));
  if (kind == kElectric) {
    FillElectric(station, axis, slot);
    return;
  }
  FillMagnetic(station, axis, slot);
}

// ---- start time ----

// Column ranges (1-based first position, width) of year, month, day, hour, minute, second.
struct TimeField {
  std::size_t first;
  std::size_t width;
};
inline constexpr TimeField kTimeFields[] = {{1, 4}, {6, 2}, {9, 2}, {12, 2}, {15, 2}, {18, 2}};

// A field read as a signed decimal integer: blanks anywhere are ignored, then an optional sign
// and digits. Only blanks read as 0; a sign without a digit, a sign after a digit or any other
// character makes the field unreadable. Positions past the end of the text read as blanks.
std::optional<std::int32_t> ReadTimeField(std::string_view text, TimeField field) {
  std::int32_t value = 0;
  bool negative = false;
  bool signSeen = false;
  bool digitSeen = false;
  for (std::size_t pos = field.first; pos < field.first + field.width; ++pos) {
    const char c = pos <= text.size() ? text[pos - 1] : kBlank;
    if (c == kBlank) continue;
    if ((c == '+' || c == '-') && !signSeen && !digitSeen) {
      signSeen = true;
      negative = c == '-';
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    digitSeen = true;
    value = value * 10 + (c - '0');
  }
  if (signSeen && !digitSeen) return std::nullopt;
  return negative ? -value : value;
}

} // namespace

void FillSeriesHeader(const StationRecord& station, SeriesHeader& seriesHeader) {
  InitSeriesHeader(seriesHeader);
  std::uint8_t* header = seriesHeader.data();
  PutText(header, sh::kHeaderTag, sh::kHeaderTagWidth, sh::kFilledTag);
  PutText(header, sh::kOpaqueText62, sh::kOpaqueText62Width, "");
  const std::int32_t n = CountChannels(station);
  PutInt16(header, sh::kNumChannels, n);
  PutFloat64(header, sh::kFirstBandRate, kFilledFirstBandRate);
  PutInt16(header, sh::kOpaque58, kFilledOpaque58);
  PutInt16(header, sh::kOpaque60, kFilledOpaque60);
  PutInt32(header, sh::kStationNumber, station.station);
  PutInt32(header, sh::kOpaque976, kFilledOpaque976);
  PutFloat32(header, sh::kOpaque980, kFilledOpaque980);
  PutInt16(header, sh::kBandCount, kFilledBandCount);
  PutLineText(header, LeftAdjust(station.lineName.view()));
  if (const auto start = StartTimeSeconds(station.startGPSTime.view())) {
    PutInt32(header, sh::kStartTime, *start);
  }
  // The count takes every code of 1 or more wherever it stands; the slots take the first n fields.
  for (std::int32_t i = 0; i < n; ++i) {
    FillChannelSlot(station, station.channelType[i], header + sh::SlotOffset(i));
  }
}

std::optional<std::int64_t> StartTimeSeconds64(std::string_view text) {
  std::int32_t v[std::size(kTimeFields)];
  for (std::size_t f = 0; f < std::size(kTimeFields); ++f) {
    const auto field = ReadTimeField(text, kTimeFields[f]);
    if (!field) return std::nullopt;
    v[f] = *field;
  }
  const std::int32_t year = v[0], month = v[1], day = v[2];
  const std::int32_t hour = v[3], minute = v[4], second = v[5];

  // Julian day number of the date, with March as the first month of the year.
  const std::int32_t y = month > 2 ? year : year - 1;
  const std::int32_t m = month > 2 ? month : month + 12;
  const std::int32_t a = y / 100;
  const std::int32_t b = a / 4;
  const std::int32_t j = static_cast<std::int32_t>(365.25 * static_cast<double>(y + 4716)) +
                         static_cast<std::int32_t>(30.60001 * static_cast<double>(m + 1)) + day +
                         2 - a + b;
  // Julian date of the day's midnight less that of 1970-01-01 00:00, in seconds.
  const auto e =
      static_cast<std::int64_t>(((static_cast<double>(j) - 1524.5) - 2440587.5) * 86400.0);
  return (3600 * hour + 60 * minute + second) + e;
}

std::optional<std::int32_t> StartTimeSeconds(std::string_view text) {
  const std::optional<std::int64_t> seconds = StartTimeSeconds64(text);
  if (!seconds) return std::nullopt;
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(static_cast<std::uint64_t>(*seconds)));
}

std::uint32_t GainRatio(std::int32_t gain) {
  if (gain > kLargestGain) return kLargestGainRatio;
  if (gain < -kLargestGain) return kSmallestGainRatio;

  // A positive gain is used as it is, 0 as 1, a negative gain -n as 1/n.
  const float g = static_cast<float>(gain);
  double target = g > -0.000001f ? static_cast<double>(g) : static_cast<double>(-1.0f / g);
  if (target < 0.000001) target = 1.0;

  // Continued-fraction convergents p/q of the target, until within a relative 1e-7 of it.
  double x = 1.0 / target;
  const double tolerance = target * 0.0000001;
  std::int32_t p2 = 0, p1 = 1, q2 = 1, q1 = 0;
  std::int32_t p = p1, q = q1;
  for (int count = 1; count <= kMaxFractionTerms; ++count) {
    const double y = 1.0 / x;
    // Over gains of -32766 to 32766 the terms and convergents stay far inside 32 bits and x never
    // reaches 0; these two exits only keep the arithmetic defined.
    if (!(y < kInt32Bound)) break;
    const auto term = static_cast<std::int64_t>(std::floor(y));
    const std::int64_t pNext = term * p1 + p2;
    const std::int64_t qNext = term * q1 + q2;
    if (pNext > kInt32Max || qNext > kInt32Max) break;
    p = static_cast<std::int32_t>(pNext);
    q = static_cast<std::int32_t>(qNext);
    x = y - static_cast<double>(term);
    p2 = p1;
    p1 = p;
    q2 = q1;
    q1 = q;
    if (std::fabs(target - static_cast<double>(p) / q) < tolerance) break;
  }
  while (p >= kRatioTermLimit || q >= kRatioTermLimit) {
    p /= 2;
    q /= 2;
  }
  return PackGainRatio(static_cast<std::uint32_t>(p), static_cast<std::uint32_t>(q));
}

std::int16_t Hundredths(double x) {
  double v = x * 100.0;
  v = v >= 0 ? v + 0.5 : v - 0.5;
  // A value outside the 32-bit range (or NaN) truncates to the integer-indefinite 0x80000000,
  // whose low 16 bits are 0.
  if (!(v > -kInt32Bound - 1.0 && v < kInt32Bound)) return 0;
  const auto whole = static_cast<std::int32_t>(v);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(whole)));
}

} // namespace pyx
