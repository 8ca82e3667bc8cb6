# Quick start: `make run` and `make test` do all the set-up on a fresh Debian machine.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BIN = $(BUILD)/bin
PREFIX ?= /usr/local
# The build's own makes need not announce every directory they enter.
MAKEFLAGS += --no-print-directory

ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 600

.PHONY: all deps configure build run install test bench screenshot dxf-picture patterns clean test-asan fuzz-build fuzz fuzz-replay

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The program's own output only: the build speaks when it fails.
run: configure
	@test -x $(BIN)/lumbrevia-cli || echo "Building into $(BUILD)/ (the first time takes a few minutes)..."
	@cmake --build $(BUILD) -j $(JOBS) >$(BUILD)/build.log 2>&1 || { cat $(BUILD)/build.log; exit 1; }
	@bash scripts/run.sh $(BIN)

install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: build
	@$(BIN)/lumbrevia-bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
	@bash bench/cli_batch.sh $(BIN)
	@bash bench/optimiser_logs.sh $(BIN)
	@python3 bench/peak_memory.py $(BIN)
	@bash bench/startup.sh $(BIN)
	@bash bench/handoff.sh $(BIN)
	@bash bench/report.sh $(BIN)
	@bash bench/plan_tight.sh $(BIN)

# The pictures of the main window and of the windows it opens, made by the program itself.
screenshot: build
	@mkdir -p docs
	@cd $(BIN) && QT_QPA_PLATFORM=offscreen ./lumbrevia --screenshots $(CURDIR)/docs 2>/dev/null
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

# The default-pattern table data/Lumbrevia.ptn and its pages docs/patterns.md, docs/patterns.png.
patterns: build
	@$(BIN)/lumbrevia-make-patterns --data data --docs docs --jobs $(JOBS)
	@cmake --build $(BUILD) --target program_data >/dev/null

# One log's result drawing twice: the program's own picture, and its DXF file as ezdxf's drawing
# add-on shows it.
dxf-picture: build
	@mkdir -p docs
	@$(BIN)/lumbrevia-cli --png $(CURDIR)/docs/kara01.png --dxf $(BUILD)/kara01.dxf $(BIN)/kara01.dat >/dev/null
	@/usr/bin/python3 tools/render_dxf.py $(BUILD)/kara01.dxf $(CURDIR)/docs/kara01-dxf.png

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
