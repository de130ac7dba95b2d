# Build, run and test Rozodiru. `make run` starts the calculator, `make test` runs every test.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD := build
ASAN_BUILD := build-asan

.PHONY: all build run test test-release test-sanitizers bench clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/rozodiru

# The suite in the release build, then again under AddressSanitizer and
# UndefinedBehaviorSanitizer.
test: test-release test-sanitizers

test-release: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-sanitizers:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROZODIRU_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

bench:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DROZODIRU_TESTS=OFF -DROZODIRU_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	./build-bench/bench/rozodiru_bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-bench
