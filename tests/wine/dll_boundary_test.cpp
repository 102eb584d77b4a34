// The built DLL as a host sees it: loaded with the system loader, reached only through its
// exports, every call made through the stack check with the stack pointer misaligned by 4, 8 and
// 12 bytes, so that a wrong calling convention or an alignment assumption fails here.
#include "tests/wine/wine_check.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/checked_call.h"
#include "platform/dynamic_library.h"
#include "platform/guarded_memory.h"

namespace {

using pyx::DynamicLibrary;
using pyx::host::CallStdcall32;

constexpr const char* kDll = "PYX.In.MelvaneK7.dll";

struct Export {
  const char* plain;
  const char* decorated;
  unsigned plainOrdinal;
  std::uint32_t argBytes;
};
constexpr Export kExports[] = {
    {"PYX_GetInfo", "_PYX_GetInfo@4", 1, 4},   {"PYX_Import", "_PYX_Import@4", 3, 4},
    {"PYX_Init", "_PYX_Init@12", 5, 12},       {"PYX_Probe", "_PYX_Probe@20", 7, 20},
    {"PYX_Shutdown", "_PYX_Shutdown@0", 9, 0},
};

// The loaded DLL, and calls into it through the stack check.
struct Dll {
  Dll() {
    if (!lib_.Open(kDll)) std::printf("cannot load %s: %s\n", kDll, lib_.error().c_str());
    ASSERT_TRUE(lib_.Symbol("PYX_GetInfo") != nullptr);
  }

  // Calls export `name` with `args`, once for every stack skew, and checks that each call
  // removed exactly its arguments. Answers the results of the calls.
  std::vector<std::int32_t> CallAllSkews(const char* name, std::vector<std::uint32_t> args) {
    void* fn = lib_.Symbol(name);
    EXPECT_TRUE(fn != nullptr);
    std::vector<std::int32_t> results;
    if (fn == nullptr) return results;
    for (std::uint32_t skew : {4u, 8u, 12u, 0u}) {
      const auto out =
          CallStdcall32(fn, args.data(), static_cast<std::uint32_t>(args.size()), skew);
      wine_check::Context() =
          std::string(name) + " with the stack " + std::to_string(skew) + " bytes off";
      EXPECT_EQ(out.stackError, 0);
      results.push_back(out.result);
    }
    return results;
  }

  std::int32_t Call(const char* name, std::vector<std::uint32_t> args, std::uint32_t skew = 4) {
    const auto out = CallStdcall32(lib_.Symbol(name), args.data(),
                                   static_cast<std::uint32_t>(args.size()), skew);
    EXPECT_EQ(out.stackError, 0);
    return out.result;
  }

  DynamicLibrary lib_;
};

std::uint32_t Word(const void* p) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
}

int __cdecl HostProc() {
  return 0;
}

TEST(EveryExportResolvesByPlainNameDecoratedNameAndOrdinalToOneAddress) {
  Dll dll;
  for (const Export& e : kExports) {
    wine_check::Context() = e.plain;
    void* plain = dll.lib_.Symbol(e.plain);
    ASSERT_TRUE(plain != nullptr);
    EXPECT_TRUE(dll.lib_.Symbol(e.decorated) == plain);
    EXPECT_TRUE(dll.lib_.Ordinal(e.plainOrdinal) == plain);
    EXPECT_TRUE(dll.lib_.Ordinal(e.plainOrdinal + 1) == plain);
  }
  EXPECT_TRUE(dll.lib_.Ordinal(11) == nullptr);
}

TEST(GetInfoWritesExactlyTheIdentityRecord) {
  Dll dll;
  unsigned char block[48];
  std::memset(block, 0xCC, sizeof block);
  for (std::int32_t r : dll.CallAllSkews("PYX_GetInfo", {Word(block)}))
    EXPECT_EQ(r, 0);

  const unsigned char head[8] = {32, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(std::memcmp(block, head, 8), 0);
  for (int i = 24; i < 32; ++i)
    EXPECT_EQ(int(block[i]), 0);
  for (int i = 32; i < 48; ++i)
    EXPECT_EQ(int(block[i]), 0xCC);

  struct Text {
    int offset;
    std::size_t size;
    const char* content;
  };
  const Text texts[] = {{8, 16, "MelvaneK7"},
                        {12, 16, "Melvane K7"},
                        {16, 32, "Melvane K7 data(*.mtb)|*.mtb|"},
                        {20, 16, "MelvaneK7"}};
  for (const Text& t : texts) {
    wine_check::Context() = t.content;
    const char* p = nullptr;
    std::memcpy(&p, block + t.offset, 4);
    ASSERT_TRUE(p != nullptr);
    EXPECT_EQ(std::memcmp(p, t.content, std::strlen(t.content)), 0);
    for (std::size_t i = std::strlen(t.content); i < t.size; ++i)
      EXPECT_EQ(int(p[i]), 0);
  }
  const char *name = nullptr, *format = nullptr;
  std::memcpy(&name, block + 8, 4);
  std::memcpy(&format, block + 20, 4);
  EXPECT_TRUE(name != format); // separate blocks

  // Same answer before and after any other call.
  unsigned char again[32];
  dll.Call("PYX_Shutdown", {});
  dll.Call("PYX_GetInfo", {Word(again)});
  EXPECT_EQ(std::memcmp(block, again, 32), 0);
}

TEST(InitAnswersByVersionAndCount) {
  Dll dll;
  // The host array ends right before an inaccessible page: 19 entries, so that reading a 20th
  // faults.
  pyx::GuardedMemory memory(19 * sizeof(void*));
  auto* table = reinterpret_cast<void**>(memory.data());
  for (int k = 0; k < 19; ++k)
    table[k] = reinterpret_cast<void*>(&HostProc);

  struct Case {
    std::int32_t version;
    std::int32_t count;
    std::int32_t answer;
  };
  const Case cases[] = {{1, 12, 0}, {1, 11, 1}, {1, -5, 1}, {1, 40, 0}, {2, 19, 1},
                        {0, 19, 1}, {1, 19, 0}, {1, 0, 1},  {-1, 12, 1}};
  for (const Case& c : cases) {
    const std::string where =
        "version " + std::to_string(c.version) + " count " + std::to_string(c.count);
    for (std::int32_t r :
         dll.CallAllSkews("PYX_Init", {static_cast<std::uint32_t>(c.version), Word(table),
                                       static_cast<std::uint32_t>(c.count)})) {
      wine_check::Context() = where;
      EXPECT_EQ(r, c.answer);
    }
  }
}

TEST(StackCheckNoticesACalleeThatRemovesTheWrongByteCount) {
  // The harness itself: PYX_Probe removes 20 bytes; a call that pushed 24 must be reported 4 off.
  Dll dll;
  std::uint32_t args[6] = {};
  const auto out = CallStdcall32(dll.lib_.Symbol("PYX_Probe"), args, 6, 8);
  EXPECT_EQ(out.stackError, 4);
}

TEST(NullPointersAtTheBoundaryAreRefusedQuietly) {
  Dll dll;
  for (std::int32_t r : dll.CallAllSkews("PYX_Init", {1, 0, 19}))
    EXPECT_EQ(r, 1);
  for (std::int32_t r : dll.CallAllSkews("PYX_GetInfo", {0}))
    EXPECT_EQ(r, 0);
  for (std::int32_t r : dll.CallAllSkews("PYX_Import", {0}))
    EXPECT_EQ(r, 0);
}

TEST(ProbeAnswersZeroForAnyArguments) {
  Dll dll;
  for (std::int32_t r : dll.CallAllSkews("PYX_Probe", {0, 0, 0, 0, 0}))
    EXPECT_EQ(r, 0);
  for (std::int32_t r : dll.CallAllSkews("PYX_Probe", {1, 2, 0xFFFFFFFFu, 4, 5}))
    EXPECT_EQ(r, 0);
}

TEST(ShutdownTwiceAndImportWhileUnboundAreHarmless) {
  Dll dll;
  dll.CallAllSkews("PYX_Shutdown", {});
  dll.CallAllSkews("PYX_Shutdown", {});
  // Refuse a binding, then import: nothing may happen and the answer is 0.
  void* table[19] = {};
  dll.Call("PYX_Init", {2, Word(table), 19});
  std::int32_t result = 12345;
  std::uint32_t request[10] = {};
  request[2] = 1; // fileCount
  const char* names[1] = {"x.mtb"};
  request[3] = Word(names);
  request[9] = Word(&result);
  for (std::int32_t r : dll.CallAllSkews("PYX_Import", {Word(request)}))
    EXPECT_EQ(r, 0);
  EXPECT_EQ(result, 12345);
}

} // namespace

int main() {
  return wine_check::RunAll();
}
