// The network's stations: recordings' descriptions merged in any order give one set of epochs
// (a configuration's recordings in a row one epoch, another configuration between them a new
// one), merging one again or a part of one changes nothing, the head is the latest recording's; the
// document written reads back as the same stations, texts that XML parsers change at line ends and
// empty or blank texts included; the dates to the nanosecond and the texts that are no such date.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "tools/k7/export/formats/network_stations.h"
#include "tools/k7/export/formats/network_stationxml.h"

namespace pyx::k7 {
namespace {

constexpr EpochTime kSecond = 1000000000;

// A recording's description of station 101, as its own StationXML gives it: one channel,
// configured as `azimuth` says, its samples from `first` to `last`.
NetworkStations Recording(const std::string& azimuth, EpochTime first, EpochTime last,
                          const std::string& site = "North") {
  const std::string document =
      "<?xml version=\"1.0\"?>\n<FDSNStationXML xmlns=\"http://www.fdsn.org/xml/station/1\">"
      "<Created>" +
      EpochTimeIso(first / kSecond * kSecond) +
      "</Created><Network code=\"K7\"><Station code=\"101\" startDate=\"2019-05-12T10:30:00Z\">"
      "<Latitude>1</Latitude><Longitude>2</Longitude><Elevation>3</Elevation><Site><Name>" +
      site +
      "</Name></Site><Channel code=\"BQ1\" locationCode=\"01\" "
      "startDate=\"2019-05-12T10:30:00Z\"><Description>Ex</Description><Azimuth>" +
      azimuth + "</Azimuth></Channel></Station></Network></FDSNStationXML>\n";
  std::array<std::optional<SampleSpan>, 5> spans;
  spans[0] = SampleSpan{first, last, 1};
  return RecordingNetworkStations("K7", document, spans);
}

std::vector<std::array<EpochTime, 2>> Spans(const NetworkStations& n) {
  std::vector<std::array<EpochTime, 2>> spans;
  for (const ChannelEpoch& e : n.stations.at("101").Epochs())
    spans.push_back({e.Start() / kSecond, e.End() / kSecond});
  return spans;
}

TEST(NetworkStations, EpochsByConfigurationWhateverTheOrderAndMergedAgainUnchanged) {
  // 10 and 20 alike, 30 another azimuth, 40 the first again: three epochs.
  std::vector<NetworkStations> recordings{
      Recording("10", 10 * kSecond, 12 * kSecond), Recording("10", 20 * kSecond, 22 * kSecond),
      Recording("12.5", 30 * kSecond, 32 * kSecond, "Moved"),
      Recording("10", 40 * kSecond, 42 * kSecond, "Back"),
      // The first again, its first second only (exported with a window): nothing new.
      Recording("10", 10 * kSecond, 11 * kSecond)};
  NetworkStations without;
  without.network = "K7";
  for (std::size_t i = 0; i < 4; ++i)
    without.Merge(recordings[i]);
  std::vector<std::size_t> order{0, 1, 2, 3, 4};
  do {
    NetworkStations all;
    all.network = "K7";
    for (const std::size_t i : order)
      all.Merge(recordings[i]);
    EXPECT_EQ(Spans(all), (std::vector<std::array<EpochTime, 2>>{{10, 22}, {30, 32}, {40, 42}}));
    EXPECT_NE(all.stations.at("101").head.find("Back"), std::string::npos);
    EXPECT_EQ(all.created, 40);
    const std::string text = NetworkStationXml(all);
    EXPECT_EQ(text, NetworkStationXml(without));
    for (const NetworkStations& again : recordings) {
      NetworkStations twice = all;
      twice.Merge(again);
      EXPECT_EQ(NetworkStationXml(twice), text);
    }
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(NetworkStations, TheDocumentReadsBackAsTheSameStations) {
  NetworkStations all;
  all.network = "K7";
  all.Merge(Recording("10", 10 * kSecond + 5, 12 * kSecond));
  all.Merge(Recording(" ", 20 * kSecond, 22 * kSecond + 933333333, "  "));
  all.Merge(Recording("", 30 * kSecond, 31 * kSecond, "a\r\nb &amp; &lt;c&gt;"));
  const std::string text = NetworkStationXml(all);
  NetworkStations back;
  ReplacedTexts replaced;
  ASSERT_EQ(ReadNetworkStationXml(text, "K7", back, replaced, "K7.xml"), "");
  EXPECT_TRUE(replaced.empty());
  EXPECT_EQ(NetworkStationXml(back), text);
  EXPECT_EQ(back.stations.at("101").Epochs().size(), 3U);
  EXPECT_NE(text.find("<Name>a\r\nb &amp; &lt;c&gt;</Name>"), std::string::npos) << text;
  NetworkStations merged = back;
  merged.Merge(all);
  EXPECT_EQ(NetworkStationXml(merged), text);
  EXPECT_EQ(ReadNetworkStationXml(text, "XX", back, replaced, "K7.xml"),
            "it holds network K7, not XX");
}

TEST(NetworkStations, DatesToTheNanosecond) {
  const struct {
    EpochTime time;
    const char* text;
  } times[] = {
      {1557657000 * kSecond, "2019-05-12T10:30:00Z"},
      {1557657000 * kSecond + 5208, "2019-05-12T10:30:00.000005208Z"},
      {1557657002 * kSecond + 933333333, "2019-05-12T10:30:02.933333333Z"},
      {-kSecond / 2, "1969-12-31T23:59:59.5Z"},
      {951782400 * kSecond, "2000-02-29T00:00:00Z"},
  };
  for (const auto& t : times) {
    EXPECT_EQ(EpochTimeIso(t.time), t.text);
    EpochTime back = 0;
    EXPECT_TRUE(ParseEpochTime(t.text, back)) << t.text;
    EXPECT_EQ(back, t.time) << t.text;
  }
  for (const char* wrong :
       {"2019-02-29T00:00:00Z", "2019-05-12T10:30:00", "2019-05-12", "2019-05-12T10:30:00.Z",
        "2019-05-12T10:30:00.0000000001Z", "2019-05-12T24:00:00Z", "2019-05-12 10:30:00Z"}) {
    EpochTime back = 0;
    EXPECT_FALSE(ParseEpochTime(wrong, back)) << wrong;
  }
}

} // namespace
} // namespace pyx::k7
