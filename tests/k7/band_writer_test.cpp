// The band writers as the export sees them: each format's row makes a writer of one band of a
// recording (band_writer.h), fed the same records whatever the format, and the writer says what
// stopped it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/k7/export/formats/export_formats.h"
#include "tools/k7/export/formats/mseed_writer.h"
#include "tools/k7/output/output_names.h"

namespace pyx::k7 {
namespace {

namespace fs = std::filesystem;

// A fresh output folder of the test's own.
std::string OutputFolder(const std::string& name) {
  const fs::path out = fs::temp_directory_path() / ("k7_band_writer_" + name);
  fs::remove_all(out);
  fs::create_directories(out);
  return out.string();
}

HeaderFields TwoElectricChannels() {
  HeaderFields header;
  header.station = 1203;
  for (int n = 1; n <= 2; ++n) {
    HeaderChannel c;
    c.number = n;
    c.kind = 1;
    c.axis = n;
    header.channels.push_back(c);
  }
  return header;
}

BandWriterRequest FlatBandOne(const std::string& out, const HeaderFields& header) {
  BandWriterRequest r;
  r.path = out + "/S01.mtb";
  r.base = "S01";
  r.band = 1;
  r.rate = 15.0;
  r.out = out;
  r.header = &header;
  r.channels = {"BQ1", "BQ2"};
  r.network = "XX";
  r.station = "1203";
  return r;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct FormatCase {
  const char* name;
  ExportFormat format;
  bool writesStationXml;
  // What the committed file of 30 scans of two channels begins with, what it holds past the
  // skipped scans (empty: nothing to look for), and its size's unit.
  std::string begins;
  std::string holds;
  std::size_t sizeUnit;
};

class BandWriterOfEachFormat : public testing::TestWithParam<FormatCase> {};

// The row's writer writes the band's one file under the name output_names.h gives it, says no
// problem while all goes well, and its file holds the format's bytes once committed.
TEST_P(BandWriterOfEachFormat, WritesTheBandsOneFlatFileUnderItsNameAndSaysNoProblem) {
  const FormatCase& c = GetParam();
  const ExportFormatRow& row = FormatRow(c.format);
  EXPECT_EQ(row.format, c.format);
  EXPECT_EQ(row.writesStationXml, c.writesStationXml);

  const std::string out = OutputFolder(c.name);
  const HeaderFields header = TwoElectricChannels();
  std::string problem;
  std::unique_ptr<BandWriter> w = row.makeBandWriter(FlatBandOne(out, header), problem);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(problem, "");
  EXPECT_EQ(w->DayFiles(), nullptr);

  std::vector<std::int32_t> words(60);
  std::vector<float> values(60);
  for (std::size_t i = 0; i < words.size(); ++i) {
    words[i] = static_cast<std::int32_t>(i);
    values[i] = static_cast<float>(i) / 4;
  }
  w->StartSegment(1557657000);
  w->Append(words.data(), values.data(), 2, 15);
  w->Skip(15);
  w->Append(words.data() + 30, values.data() + 30, 2, 15);
  EXPECT_EQ(w->Problem(), "");
  w->Finish();
  EXPECT_EQ(w->Problem(), "");

  const std::vector<OutputFile*> files = w->Files();
  ASSERT_EQ(files.size(), 1U);
  EXPECT_EQ(files[0]->path(), OutputPath(out, BandOutputName("S01", 1, c.format)));
  ASSERT_TRUE(files[0]->Commit());
  const std::string bytes = Contents(files[0]->path());
  EXPECT_EQ(bytes.substr(0, c.begins.size()), c.begins);
  EXPECT_NE(bytes.find(c.holds), std::string::npos);
  EXPECT_GT(bytes.size(), 0U);
  EXPECT_EQ(bytes.size() % c.sizeUnit, 0U);
  fs::remove_all(out);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, BandWriterOfEachFormat,
    testing::Values(
        // Sequence number 1, data quality D; whole 4096-byte records.
        FormatCase{"mseed", ExportFormat::kMiniSeed, true, "000001D ", "", 4096},
        // The header line, then the first scan at the segment's start; the skipped second's
        // scans leave their second out: the next scan is at its own time.
        FormatCase{"csv", ExportFormat::kCsv, false,
                   "time [UTC],Ex (BQ1) [mV at digitiser],Ey (BQ2) [mV at digitiser]\n"
                   "2019-05-12T10:30:00.000000000Z,0,0.25\n",
                   "\n2019-05-12T10:30:00.933333333Z,7,7.25\n"
                   "2019-05-12T10:30:02.000000000Z,7.5,7.75\n",
                   1}),
    [](const testing::TestParamInfo<FormatCase>& p) { return std::string(p.param.name); });

// Records of more channels than the band has streams cannot be packed: the writer says so once
// it is finished, naming the band's file, and not before (the records up to then are written).
TEST(MiniSeedBandWriter, SaysAPackingFailureOnceFinishedNamingTheBandsFile) {
  const std::string out = OutputFolder("pack");
  const HeaderFields header = TwoElectricChannels();
  std::string problem;
  std::unique_ptr<BandWriter> w = MakeMiniSeedBandWriter(FlatBandOne(out, header), problem);
  ASSERT_NE(w, nullptr);
  const std::vector<std::int32_t> words(30);
  const std::vector<float> values(30);
  w->StartSegment(1557657000);
  w->Append(words.data(), values.data(), 3, 10);
  EXPECT_EQ(w->Problem(), "");
  w->Finish();
  EXPECT_EQ(w->Problem(), OutputPath(out, "S01.15Hz.mseed") + ": libmseed could not pack it");
  fs::remove_all(out);
}

} // namespace
} // namespace pyx::k7
