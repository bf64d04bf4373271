# Thin wrapper over CMake. `make test` and `make demo` install the Debian
# packages they need (when run as root) and then build.
BUILD      ?= build
BUILD_ASAN ?= build-asan
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)

PACKAGES := cmake make g++ pkg-config binutils googletest libgtest-dev \
            libbenchmark-dev libsndfile1-dev libpng-dev \
            libfreetype-dev libfontconfig-dev fonts-liberation fonts-dejavu-core clang-format \
            libx11-dev libxtst-dev xvfb xauth

.PHONY: all deps build test test-release test-asan test-format demo bench clean

all: build

deps:
	@./tools/ensure-packages.sh $(PACKAGES)

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

# The window tests need an X server: each test run starts an Xvfb of its own.
XVFB := ./tools/with-xvfb.sh

test-release: build
	$(XVFB) ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(BUILD_ASAN) -DCMAKE_BUILD_TYPE=Debug -DQZ_SANITIZE=ON -DQZ_BUILD_BENCH=OFF
	cmake --build $(BUILD_ASAN) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/lsan.supp:print_suppressions=0 \
	  $(XVFB) ctest --test-dir $(BUILD_ASAN) --output-on-failure -j $(JOBS)

test-format: deps
	./tools/check-format.sh

test: test-format test-release test-asan

demo: build
	./$(BUILD)/bin/qz-deess --demo --out-dir demo-out --force --plot demo-out/demo.png

bench: build
	./$(BUILD)/bin/qz-bench

clean:
	rm -rf $(BUILD) $(BUILD_ASAN)
