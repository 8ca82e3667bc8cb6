# Quick start: `make run` and `make test` do all the set-up on a fresh Debian machine.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BIN = $(BUILD)/bin

ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 600

.PHONY: all deps configure build run test bench screenshot clean test-asan fuzz-build fuzz fuzz-replay

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash scripts/run.sh $(BIN)

test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: build
	@$(BIN)/lumbrevia-bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
	@bash bench/cli_batch.sh $(BIN)
	@bash bench/startup.sh $(BIN)

# The picture of the main window in the README, made by the program itself.
screenshot: build
	@mkdir -p docs
	@cd $(BIN) && QT_QPA_PLATFORM=offscreen ./lumbrevia --screenshot $(CURDIR)/docs/main-window.png 2>/dev/null
	@rm -f $(BIN)/GR_TEMP.JWC

# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer, in its own folder.
test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMBREVIA_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# The libFuzzer targets (clang), in their own folder.
fuzz-build: deps
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMBREVIA_FUZZ=ON \
	  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Each fuzz target for FUZZ_TIME seconds (default 10 minutes).
fuzz: fuzz-build
	@bash scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_TIME)

# Each fuzz target once over its seed corpus.
fuzz-replay: fuzz-build
	@bash scripts/fuzz.sh $(FUZZ_BUILD) replay

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
