# The two commands of the project (see README.md):
#   make demo   imports the built-in demo recording with the real DLL under Wine
#   make test   builds everything and runs every test through one CTest run
# Both first run scripts/setup, which installs whatever is missing and nothing else.

JOBS ?= $(shell nproc)

.PHONY: all setup build build-win32 build-native build-asan test tidy demo bench soak clean

all: build

setup:
	@bash scripts/setup

build-win32: setup
	@cmake --preset win32 >/dev/null
	@cmake --build --preset win32 -j $(JOBS)

build-native: setup
	@cmake --preset native >/dev/null
	@cmake --build --preset native -j $(JOBS)

build-asan: setup
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)

build: build-win32 build-native build-asan

# One CTest run over the native tree (unit, end-to-end and Wine tests) and the sanitizer tree;
# the run itself brings Wine up first (the test wine.prefix).
test: build
	@printf 'subdirs("native" "asan")\n' > build/CTestTestfile.cmake
	@ctest --test-dir build -j $(JOBS) --output-on-failure

# clang-tidy with .clang-tidy's checks over the native tree (also a test of `make test`).
tidy: build-native
	@bash scripts/tidy $(CURDIR)/build/native $(JOBS)

demo: build-win32 build-native
	@bash scripts/wine-warm
	@bash scripts/demo

bench: build-win32 build-native
	@bash scripts/bench

# The full soak: 1000 load/unload cycles (and as many of the stub plug-in they are measured
# against) and a batch of 10000 recordings (a tenth missing or damaged), natively and with the DLL
# under Wine; handles and heap bytes after a warm-up and after each half of the work.
soak: build-win32 build-native
	@bash scripts/wine-warm
	@echo "== native"; bash tests/soak/soak.sh $(CURDIR)/build/native/bin/k7synth \
	  $(CURDIR)/build/soak/native 1000 10000 $(CURDIR)/build/native/bin/pyx_soak \
	  --stub $(CURDIR)/build/native/stub-plugin/libpyx_melvanek7.so
	@echo "== the DLL under Wine"; WINEDEBUG=-all bash tests/soak/soak.sh \
	  $(CURDIR)/build/native/bin/k7synth $(CURDIR)/build/soak/wine 1000 10000 \
	  wine $(CURDIR)/build/win32/bin/pyx_soak.exe \
	  --stub $(CURDIR)/build/win32/stub-plugin/PYX.In.MelvaneK7.dll

# The end-to-end cases make their folders immutable for a while; a run cut short may leave one so.
clean:
	-@chattr -R -i build/native build/asan 2>/dev/null || true
	rm -rf build/native build/asan build/win32 build/CTestTestfile.cmake

# Fuzzing with libFuzzer (clang, under ASan and UBSan) in build/fuzz: scripts/fuzz runs every
# target for FUZZ_SECONDS (default 60) in fork mode on all cores (FUZZ_JOBS), prints the
# executions done, and keeps what the runs add in build/fuzz/corpus/<target>/. Inputs that break
# a rule land in build/fuzz/artifacts/<target>/; save them under fuzz/corpus/<target>/ so that the
# replay tests cover them.
FUZZ_TARGETS := band_stage station batch

.PHONY: fuzz
fuzz: setup
	@CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DPYX_FUZZ=ON -DPYX_TESTS=OFF -DPYX_SANITIZE=ON \
	  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
	@cmake --build build/fuzz -j $(JOBS) $(foreach t,$(FUZZ_TARGETS),--target pyx_fuzz_$(t))
	@FUZZ_TARGETS="$(FUZZ_TARGETS)" bash scripts/fuzz
