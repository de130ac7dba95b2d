# Build, run and test Rozodiru. `make run` starts the calculator, `make test` runs every test.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD := build
ASAN_BUILD := build-asan
PLAIN_BUILD := build-plain
TSAN_BUILD := build-tsan
FUZZ_BUILD := build-fuzz

# `make fuzz`: how long to run, and the limits past which one input counts as a finding.
# The fuzz build holds each value to FUZZ_CELL_BUDGET cells, so that honest work on the
# largest values stays well inside the timeout under the sanitizers: at 256 cells (16×16,
# degree 255) the slowest single calls, roots of degree 255 or a matrix series that never
# settles, take about a second. The program keeps its own budget.
FUZZ_SECONDS ?= 600
FUZZ_TIMEOUT ?= 10
FUZZ_RSS_MB ?= 2048
FUZZ_MAX_LEN ?= 4096
FUZZ_CELL_BUDGET ?= 256
# Further libFuzzer flags, for example -verbosity=0 for a short log.
FUZZ_FLAGS ?=
FUZZ_CORPUS := fuzz-corpus
FUZZ_ARTIFACTS := fuzz-artifacts
FUZZER := $(FUZZ_BUILD)/fuzz/rozodiru_line_fuzzer
# The kernel fuzzer builds values of a few hundred rows itself, past the thresholds from which
# work is shared, so its build keeps the program's own cell budget; its inputs are short.
FUZZ_KERNELS_BUILD := build-fuzz-kernels
KERNEL_FUZZER := $(FUZZ_KERNELS_BUILD)/fuzz/rozodiru_kernel_fuzzer
FUZZ_KERNELS_MAX_LEN ?= 256
# `make fuzz` gives each fuzzer half of FUZZ_SECONDS.
FUZZ_HALF = $(shell expr \( $(FUZZ_SECONDS) + 1 \) / 2)

# Every build here fails on a warning in the project's own code (ROZODIRU_WERROR), so that a
# new one cannot slip into CI unseen; WERROR=OFF builds with a compiler that warns where
# g++ 12 does not.
WERROR ?= ON
CONFIGURE_WARNINGS = -DROZODIRU_WERROR=$(WERROR)

.PHONY: all build build-tests run test test-format test-release test-sanitizers test-valgrind test-plain test-threads bench
.PHONY: fuzz fuzz-build fuzz-lines fuzz-kernels fuzz-kernels-build clean
.PHONY: install package test-install test-package

all: build

# The program alone; the test suite, configured in the same build, is built by build-tests.
build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CONFIGURE_WARNINGS)
	cmake --build $(BUILD) -j $(JOBS) --target rozodiru

build-tests: build
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/rozodiru

# Every C++ file in the layout of .clang-format, then the suite in the release build, then
# again under AddressSanitizer and UndefinedBehaviorSanitizer, then the transcripts under
# valgrind's memcheck, then the suite in a build without the line editor, then the kernels
# that run on the workers under ThreadSanitizer, then an installation into a scratch
# directory.
test: test-format test-release test-sanitizers test-valgrind test-plain test-threads test-install

# Fails on the first file whose layout drifts from .clang-format (clang-format 14, as the
# README's prerequisites name it: another version lays some lines out otherwise). Skipped,
# with a note, where clang-format 14 is not installed; CI names it, and so fails without it.
CLANG_FORMAT ?= $(shell command -v clang-format-14 2>/dev/null || \
	{ clang-format --version 2>/dev/null | grep -q ' version 14\.' && command -v clang-format; })
test-format:
	@if [ -n "$(CLANG_FORMAT)" ]; then \
		echo "layout: $$($(CLANG_FORMAT) --version)"; \
		find src tests bench fuzz -name '*.cpp' -o -name '*.hpp' | sort | \
			xargs $(CLANG_FORMAT) --dry-run -Werror; \
	else \
		echo "clang-format 14 not found: skipping the layout check (install clang-format-14)"; \
	fi

test-release: build-tests
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-sanitizers:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROZODIRU_SANITIZE=ON $(CONFIGURE_WARNINGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# The golden transcripts in the release test binary under memcheck: any invalid access or
# definite or indirect leak fails. Skipped, with a note, where valgrind is not installed.
test-valgrind: build-tests
	@if command -v valgrind >/dev/null 2>&1; then \
		echo "memcheck: golden transcripts"; \
		valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
			./$(BUILD)/tests/rozodiru_tests --gtest_filter='Golden/*'; \
	else \
		echo "valgrind not found: skipping the memcheck run of the transcripts"; \
	fi

# The suite in a build without the line editor, as on a machine without libedit; the
# terminal tests that need the editor are skipped. Unoptimised, which compiles in well under
# the time of a release build, and the suite still runs in seconds.
test-plain:
	cmake -S . -B $(PLAIN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DROZODIRU_LINE_EDITOR=OFF $(CONFIGURE_WARNINGS)
	cmake --build $(PLAIN_BUILD) -j $(JOBS)
	ctest --test-dir $(PLAIN_BUILD) --output-on-failure -j $(JOBS)

# Installs the program, its manual page and the user's guide under PREFIX; DESTDIR, when
# given, goes before every installed path, for staging.
PREFIX ?= /usr/local
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package, built by CPack into $(PACKAGE_BUILD)/. Its program is linked
# dynamically, as Debian expects: the C library and libedit then come from their own packages
# (with their security updates), the dependencies are computed from what the program links,
# and the C library's user-database functions that libedit calls find their modules.
PACKAGE_BUILD := build-package
# Debian's hardening: checked buffer functions, a guarded stack, relocations made read-only
# at start. None of them touches the arithmetic.
PACKAGE_HARDENING := -D_FORTIFY_SOURCE=2 -fstack-protector-strong
package:
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DROZODIRU_TESTS=OFF \
		-DROZODIRU_STATIC_PROGRAM=OFF "-DCMAKE_CXX_FLAGS=$(PACKAGE_HARDENING)" \
		"-DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,relro,-z,now" $(CONFIGURE_WARNINGS)
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack

# `make install` into a scratch DESTDIR: exactly the expected files under the prefix, and
# the installed program answering a golden transcript byte for byte. Removed afterwards.
INSTALL_TRANSCRIPT := tests/transcripts/evaluator.txt
test-install: build
	@dest=$$(mktemp -d) && trap 'rm -rf "$$dest"' EXIT INT TERM && \
		$(MAKE) --no-print-directory install DESTDIR="$$dest" PREFIX=/usr/local >/dev/null && \
		sh tests/install/check-install.sh "$$dest" /usr/local $(INSTALL_TRANSCRIPT)

# The package: its control fields, lintian with no error (where lintian is installed), and
# the program extracted from it answering 1+2.
test-package: package
	sh tests/install/check-package.sh $(PACKAGE_BUILD)

# The worker pool and the kernels that split their work among the workers, under
# ThreadSanitizer: any data race fails.
test-threads:
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS=-fsanitize=thread \
		-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DROZODIRU_STATIC_PROGRAM=OFF $(CONFIGURE_WARNINGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target rozodiru_tests
	TSAN_OPTIONS=halt_on_error=1 ./$(TSAN_BUILD)/tests/rozodiru_tests \
		--gtest_filter='SharedCells*:ProductKernel*:LuKernel*:EigenKernel*:CharpolyKernel*:CharpolyExact*:RootsKernel*:SeriesKernel*:WorkersTest*:Progress*:*OrderSweep*'

fuzz-build:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
		-DROZODIRU_TESTS=OFF -DROZODIRU_FUZZ=ON -DROZODIRU_CELL_BUDGET=$(FUZZ_CELL_BUDGET) $(CONFIGURE_WARNINGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target rozodiru_line_fuzzer

fuzz-kernels-build:
	cmake -S . -B $(FUZZ_KERNELS_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
		-DROZODIRU_TESTS=OFF -DROZODIRU_FUZZ=ON -DROZODIRU_CELL_BUDGET= $(CONFIGURE_WARNINGS)
	cmake --build $(FUZZ_KERNELS_BUILD) -j $(JOBS) --target rozodiru_kernel_fuzzer

# Both fuzzers, whole sessions then the kernels, each for half of FUZZ_SECONDS.
fuzz:
	$(MAKE) --no-print-directory fuzz-lines FUZZ_SECONDS=$(FUZZ_HALF)
	$(MAKE) --no-print-directory fuzz-kernels FUZZ_SECONDS=$(FUZZ_HALF)

# Fuzzes whole sessions for FUZZ_SECONDS, seeded from the transcripts' input lines. New
# inputs collect in fuzz-corpus/found and are kept from run to run; a crash, sanitizer
# report, leak, input slower than FUZZ_TIMEOUT seconds or memory past FUZZ_RSS_MB is saved
# in fuzz-artifacts/ and fails the target.
fuzz-lines: fuzz-build
	sh fuzz/seed-corpus.sh tests/transcripts $(FUZZ_CORPUS)/seeds
	mkdir -p $(FUZZ_CORPUS)/found $(FUZZ_ARTIFACTS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		./$(FUZZER) -dict=fuzz/rozodiru.dict -max_total_time=$(FUZZ_SECONDS) \
		-timeout=$(FUZZ_TIMEOUT) -rss_limit_mb=$(FUZZ_RSS_MB) -max_len=$(FUZZ_MAX_LEN) \
		-artifact_prefix=$(FUZZ_ARTIFACTS)/ -print_final_stats=1 $(FUZZ_FLAGS) \
		$(FUZZ_CORPUS)/found $(FUZZ_CORPUS)/seeds

# Fuzzes single calls of the kernels that split their work for FUZZ_SECONDS, seeded with the
# orders whose last panel is cut short; each result must have the bits of the same call on
# one worker. New inputs collect in fuzz-corpus/kernels, findings in fuzz-artifacts/kernels-.
fuzz-kernels: fuzz-kernels-build
	sh fuzz/seed-kernels.sh $(FUZZ_CORPUS)/kernel-seeds
	mkdir -p $(FUZZ_CORPUS)/kernels $(FUZZ_ARTIFACTS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		./$(KERNEL_FUZZER) -max_total_time=$(FUZZ_SECONDS) \
		-timeout=$(FUZZ_TIMEOUT) -rss_limit_mb=$(FUZZ_RSS_MB) -max_len=$(FUZZ_KERNELS_MAX_LEN) \
		-artifact_prefix=$(FUZZ_ARTIFACTS)/kernels- -print_final_stats=1 $(FUZZ_FLAGS) \
		$(FUZZ_CORPUS)/kernels $(FUZZ_CORPUS)/kernel-seeds

# The benchmark suite (whole lines, the numerical routines and their plain-double floors),
# the ratio of each routine to its floor, then the whole program on piped input and its
# start-up. BENCH_FLAGS passes further flags to the suite, a --benchmark_filter say.
BENCH_FLAGS ?=
bench: build
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DROZODIRU_TESTS=OFF -DROZODIRU_BENCH=ON $(CONFIGURE_WARNINGS)
	cmake --build build-bench -j $(JOBS)
	./build-bench/bench/rozodiru_bench --benchmark_out=build-bench/results.csv \
		--benchmark_out_format=csv $(BENCH_FLAGS)
	sh bench/ratios.sh build-bench/results.csv
	sh bench/throughput.sh $(BUILD)/rozodiru

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(PLAIN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) $(FUZZ_KERNELS_BUILD) \
		$(PACKAGE_BUILD) build-bench
