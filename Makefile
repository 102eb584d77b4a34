# The two commands of the project (see README.md):
#   make demo   imports the built-in demo recording with the real DLL under Wine
#   make test   builds everything and runs every test through one CTest run
# Both first run scripts/setup, which installs whatever is missing and nothing else.

JOBS ?= $(shell nproc)

.PHONY: all setup build build-win32 build-native build-asan test demo bench clean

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

# One CTest run over the native tree (unit, end-to-end and Wine tests) and the sanitizer tree.
test: build
	@printf 'subdirs("native" "asan")\n' > build/CTestTestfile.cmake
	@bash scripts/wine-warm
	@ctest --test-dir build -j $(JOBS) --output-on-failure

demo: build-win32 build-native
	@bash scripts/wine-warm
	@bash scripts/demo

bench: build-win32 build-native
	@bash scripts/bench

clean:
	rm -rf build/native build/asan build/win32 build/CTestTestfile.cmake
