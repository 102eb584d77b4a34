// Binding of the host procedure table.
#include "contract/pyx_host.h"

#include <gtest/gtest.h>

#include <vector>

namespace pyx {
namespace {

// A host array of `n` distinct fake addresses, base + 1 .. base + n, followed by a poison entry
// that a binding must never read into a slot.
std::vector<void*> HostArray(int n, std::uintptr_t base) {
  std::vector<void*> a;
  for (int i = 1; i <= n; ++i)
    a.push_back(reinterpret_cast<void*>(base + i));
  return a;
}

void* Addr(std::uintptr_t v) {
  return reinterpret_cast<void*>(v);
}

struct BindCase {
  const char* name;
  std::int32_t version;
  std::int32_t count;
  std::int32_t answer;
  int slotsFilled; // slots 1..slotsFilled get entries; the rest stay null
};

// Test names carry the case name; the parameter needs no dump of its bytes.
void PrintTo(const BindCase& c, std::ostream* os) {
  *os << c.name;
}

class BindTest : public testing::TestWithParam<BindCase> {};

TEST_P(BindTest, AnswersAndFillsSlots) {
  const BindCase& c = GetParam();
  PYX_HOST host;
  // Room for 40 entries; only the first min(count, 19) may be read.
  const std::vector<void*> table = HostArray(40, 0x1000);
  EXPECT_EQ(host.Bind(c.version, table.data(), c.count), c.answer);
  EXPECT_EQ(host.bound, c.answer == 0 ? kTrue : kFalse);
  for (int k = 1; k <= kHostSlotCount; ++k) {
    EXPECT_EQ(host.Slot(k), k <= c.slotsFilled ? Addr(0x1000 + k) : nullptr) << "slot " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    PyxHost, BindTest,
    testing::Values(BindCase{"twelve", 1, 12, 0, 12}, BindCase{"nineteen", 1, 19, 0, 19},
                    BindCase{"fifteen", 1, 15, 0, 15}, BindCase{"forty", 1, 40, 0, 19},
                    BindCase{"eleven", 1, 11, 1, 0}, BindCase{"negative", 1, -5, 1, 0},
                    BindCase{"zero", 1, 0, 1, 0}, BindCase{"version2", 2, 19, 1, 0},
                    BindCase{"version0", 0, 19, 1, 0}, BindCase{"versionMinus1", -1, 19, 1, 0}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(PyxHost, ShorterRebindKeepsHigherSlotsOfEarlierBinding) {
  PYX_HOST host;
  const std::vector<void*> a = HostArray(19, 0x1000);
  const std::vector<void*> b = HostArray(12, 0x2000);
  ASSERT_EQ(host.Bind(1, a.data(), 19), 0);
  ASSERT_EQ(host.Bind(1, b.data(), 12), 0);
  for (int k = 1; k <= 12; ++k)
    EXPECT_EQ(host.Slot(k), Addr(0x2000 + k));
  for (int k = 13; k <= 19; ++k)
    EXPECT_EQ(host.Slot(k), Addr(0x1000 + k));
}

TEST(PyxHost, RefusedRebindClearsBoundButKeepsSlots) {
  PYX_HOST host;
  const std::vector<void*> a = HostArray(19, 0x1000);
  const std::vector<void*> b = HostArray(19, 0x3000);
  ASSERT_EQ(host.Bind(1, a.data(), 19), 0);
  EXPECT_EQ(host.Bind(0, b.data(), 19), 1);
  EXPECT_EQ(host.bound, kFalse);
  for (int k = 1; k <= 19; ++k)
    EXPECT_EQ(host.Slot(k), Addr(0x1000 + k));
  EXPECT_EQ(host.Bind(1, b.data(), 11), 1);
  EXPECT_EQ(host.Slot(1), Addr(0x1001));
}

TEST(PyxHost, NullEntriesAreStoredAsNullSlots) {
  PYX_HOST host;
  std::vector<void*> a = HostArray(12, 0x1000);
  a[2] = nullptr;
  ASSERT_EQ(host.Bind(1, a.data(), 12), 0);
  EXPECT_EQ(host.Slot(3), nullptr);
  EXPECT_EQ(host.Slot(4), Addr(0x1004));
}

TEST(PyxHost, ReadsNoEntryBeyondTheClippedCount) {
  PYX_HOST host;
  // Exactly 19 entries in their own allocation: reading a 20th would overrun it under ASan.
  const std::vector<void*> a = HostArray(19, 0x1000);
  EXPECT_EQ(host.Bind(1, a.data(), 40), 0);
  const std::vector<void*> b = HostArray(12, 0x2000);
  EXPECT_EQ(host.Bind(1, b.data(), 12), 0);
}

} // namespace
} // namespace pyx
