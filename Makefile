# The README's commands. Everything builds in build/ with two jobs (the machine has 2 cores).
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
TSAN_DIR ?= build-tsan
FUZZ_DIR ?= build-fuzz
JOBS ?= 2
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60
LAUNCHER := $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# Leak checking on; undefined behaviour and leaks fail the test that met them. What Qt and
# fontconfig keep for the life of the process is listed in tests/lsan.supp.
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

.PHONY: all deps configure build run test test-asan test-tsan format-check tidy fuzz bench install uninstall screenshot clean

all: build

deps:
	@scripts/install-deps.sh

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

configure: $(BUILD_DIR)/CMakeCache.txt

build: deps configure
	cmake --build $(BUILD_DIR) -j$(JOBS)

run: build
	$(BUILD_DIR)/src/app/qel-desktop

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS)

# The whole tree and suite again under AddressSanitizer, LeakSanitizer and UBSan.
$(ASAN_DIR)/CMakeCache.txt:
	cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_SANITIZE=address,undefined \
		-DQEL_BUILD_BENCH=OFF $(LAUNCHER)

test-asan: deps $(ASAN_DIR)/CMakeCache.txt
	cmake --build $(ASAN_DIR) -j$(JOBS)
	cd $(ASAN_DIR) && QT_QPA_PLATFORM=offscreen $(SANITIZER_ENV) ctest --output-on-failure -j$(JOBS)

# The model tests (the reader, writer, sealer, change log and snapshots use threads) under
# ThreadSanitizer; the first race reported fails the run. Widget code is left out: Qt is
# not built with TSan, so its own threads would only be noise.
$(TSAN_DIR)/CMakeCache.txt:
	cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_SANITIZE=thread \
		-DQEL_BUILD_BENCH=OFF $(LAUNCHER)

# The tests are cut into JOBS shards run side by side; any shard that fails fails the run.
TSAN_ENV = TSAN_OPTIONS=halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/tsan.supp

test-tsan: deps $(TSAN_DIR)/CMakeCache.txt
	cmake --build $(TSAN_DIR) -j$(JOBS) --target qel_model_tests
	cd $(TSAN_DIR) && pids=""; \
	for shard in $$(seq 0 $$(($(JOBS) - 1))); do \
		$(TSAN_ENV) GTEST_TOTAL_SHARDS=$(JOBS) GTEST_SHARD_INDEX=$$shard tests/qel_model_tests --gtest_brief=1 & \
		pids="$$pids $$!"; \
	done; \
	status=0; for pid in $$pids; do wait $$pid || status=1; done; exit $$status

# Every C++ file of the tree as .clang-format lays it out; a file that differs fails.
format-check: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

# clang-tidy with the checks of .clang-tidy over the sources and headers of the folders in
# TIDY_DIRS, as the Release build compiles them (its compile_commands.json); any finding fails.
# Clang does not know every GCC warning option the build passes, hence the extra argument.
TIDY_DIRS ?= src tools
TIDY_PATHS = $(CURDIR)/($(subst $(eval) ,|,$(strip $(TIDY_DIRS))))/
tidy: deps configure
	run-clang-tidy -p $(BUILD_DIR) -j $(JOBS) -quiet -extra-arg=-Wno-unknown-warning-option \
		-header-filter='^$(TIDY_PATHS).*\.h$$' '^$(TIDY_PATHS)'

# libFuzzer targets built with clang, each run for FUZZ_SECONDS.
fuzz: deps
	scripts/fuzz.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

bench: build
	bench/run-benchmarks.sh $(BUILD_DIR)

# Installs both programs, the desktop entry, icon, file type and man page under PREFIX
# (DESTDIR is honoured too); the files installed are listed in $(BUILD_DIR)/install_manifest.txt.
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

uninstall:
	scripts/uninstall.sh $(BUILD_DIR)/install_manifest.txt

# The README's picture of the main window, made under Xvfb.
screenshot: build
	scripts/screenshot.sh $(BUILD_DIR) doc/screenshot.png

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(TSAN_DIR) $(FUZZ_DIR)
