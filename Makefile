# Thin wrapper over CMake. `make test` and `make demo` install the Debian
# packages they need (when run as root) and then build.
BUILD      ?= build
BUILD_ASAN ?= build-asan
BUILD_TSAN ?= build-tsan
BUILD_WIN32 ?= build-win32
BUILD_WIN64 ?= build-win64
MINGW_CXX  := i686-w64-mingw32-g++-posix
MINGW64_CXX := x86_64-w64-mingw32-g++-posix
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
# make install: $(DESTDIR)$(PREFIX)/lib/vst, $(DESTDIR)$(PREFIX)/lib/lv2 and $(DESTDIR)$(PREFIX)/bin.
PREFIX     ?= /usr/local
DESTDIR    ?=
# make install-user: where Linux VST and LV2 hosts look in the home folder.
USER_VST   ?= $(HOME)/.vst
USER_LV2   ?= $(HOME)/.lv2
PLUGIN     := QZDeEsserKR4T-3.so
LV2_BUNDLE := qz-deesser-kr4t-3.lv2

PACKAGES := cmake make g++ pkg-config binutils googletest libgtest-dev \
            libbenchmark-dev libsndfile1-dev libpng-dev \
            libfreetype-dev libfontconfig-dev fonts-liberation fonts-dejavu-core clang-format \
            libx11-dev libxtst-dev xvfb xauth \
            lv2-dev lilv-utils sordi
# The LV2 UI's tests: lilv, suil, and GTK 3 and GTK 2 for the hosts they open
# it in (the toolkits of jalv.gtk3 and of Ardour).
PACKAGES += liblilv-dev libsuil-dev libgtk-3-0 libgtk2.0-0
# The Windows DLLs need the cross compilers; their tests also need Wine, 32-
# and 64-bit (i386 is added to dpkg first).
CROSS_PACKAGES := g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 \
                  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
WIN32_PACKAGES := $(CROSS_PACKAGES) wine wine32:i386 wine64
# Making the Debian package needs dpkg-dev; the tests also check it with lintian.
PACKAGING      := dpkg-dev
PACKAGE_CHECKS := $(PACKAGING) lintian
# The renderer's benchmark compares with a plain copy by sox.
BENCH_PACKAGES := sox

.PHONY: all deps deps-cross deps-win32 deps-bench deps-package deps-package-checks build test test-release test-asan \
        test-tsan test-win32 test-win64 test-format demo bench clean \
        install uninstall install-user uninstall-user package package-zip

all: build

deps:
	@./tools/ensure-packages.sh $(PACKAGES)

deps-cross:
	@./tools/ensure-packages.sh $(CROSS_PACKAGES)

deps-win32:
	@./tools/ensure-packages.sh $(WIN32_PACKAGES)

deps-bench: deps
	@./tools/ensure-packages.sh $(BENCH_PACKAGES)

deps-package: deps
	@./tools/ensure-packages.sh $(PACKAGING)

deps-package-checks: deps
	@./tools/ensure-packages.sh $(PACKAGE_CHECKS)

# The Windows DLLs are built too when the cross compilers are there, each in
# a tree of its own, and put beside the .so: $(BUILD)/vst/win32/ and
# $(BUILD)/vst/win64/, under the same file name.
# cross_build(tree, toolchain, compiler, folder)
define cross_build
	@if command -v $(3) >/dev/null 2>&1; then \
	  set -e; \
	  cmake -S . -B $(1) -DCMAKE_TOOLCHAIN_FILE=cmake/$(2) \
	    -DCMAKE_BUILD_TYPE=Release -DQZ_BUILD_BENCH=ON -DQZ_BUILD_TOOLS=OFF \
	    -DQZ_NATIVE_BUILD_DIR=$(abspath $(BUILD)); \
	  cmake --build $(1) -j $(JOBS); \
	  mkdir -p $(BUILD)/vst/$(4); \
	  cp $(1)/vst/QZDeEsserKR4T-3.dll $(BUILD)/vst/$(4)/; \
	else echo "($(3) not installed: no $(4) DLL)"; fi
endef

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)
	@rm -f $(BUILD)/vst/QZDeEsserKR4T-3.dll  # where older builds put the 32-bit DLL
	$(call cross_build,$(BUILD_WIN32),toolchain-mingw-i686.cmake,$(MINGW_CXX),win32)
	$(call cross_build,$(BUILD_WIN64),toolchain-mingw-x86_64.cmake,$(MINGW64_CXX),win64)

# The window tests need an X server: each test run starts an Xvfb of its own.
XVFB := ./tools/with-xvfb.sh

test-release: build deps-package-checks
	$(XVFB) ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(BUILD_ASAN) -DCMAKE_BUILD_TYPE=Debug -DQZ_SANITIZE=ON -DQZ_BUILD_BENCH=OFF
	cmake --build $(BUILD_ASAN) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/lsan.supp:print_suppressions=0 \
	  $(XVFB) ctest --test-dir $(BUILD_ASAN) --output-on-failure -j $(JOBS)

# ThreadSanitizer over the test that runs audio, automation and the editor at
# once; only that test is built in this tree. Run without address-space
# randomisation where that is allowed: this compiler's ThreadSanitizer cannot
# start on kernels that randomise more address bits than it expects.
TSAN_RUN := $(shell setarch $$(uname -m) -R true >/dev/null 2>&1 && echo setarch $$(uname -m) -R)
test-tsan: deps
	cmake -S . -B $(BUILD_TSAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_TSAN=ON \
	  -DQZ_BUILD_BENCH=OFF -DQZ_BUILD_TOOLS=OFF
	cmake --build $(BUILD_TSAN) -j $(JOBS) --target plugin_threads_test
	TSAN_OPTIONS=halt_on_error=1 \
	  $(TSAN_RUN) ctest --test-dir $(BUILD_TSAN) --output-on-failure --no-tests=error -R '^plugin_threads_test[.]'

# Everything under Wine, with windows on an X server of the run's own: the
# 32-bit tree, and the 64-bit tree under wine64.
test-win32: deps-win32 build
	./tools/with-xvfb.sh ctest --test-dir $(BUILD_WIN32) --output-on-failure -j $(JOBS)

test-win64: deps-win32 build
	./tools/with-xvfb.sh ctest --test-dir $(BUILD_WIN64) --output-on-failure -j $(JOBS)

test-format: deps
	./tools/check-format.sh

test: deps-win32 test-format test-release test-asan test-tsan test-win32 test-win64

demo: build
	./$(BUILD)/bin/qz-deess --demo --out-dir demo-out --force --plot demo-out/demo.png

# Google Benchmark's suite of the audio core, the renderer's, then the .so
# and each Windows DLL (under Wine) timed by the same small host, with
# ratios. CORE=N pins the core suite and the hosts to one processor core.
CORE ?=
PIN  := $(if $(CORE),taskset -c $(CORE))
bench: build deps-bench
	@./tools/ensure-packages.sh $(WIN32_PACKAGES) || echo "(without Wine the DLLs are not timed)"
	$(PIN) ./$(BUILD)/bin/qz-bench
	./bench/render_bench.sh ./$(BUILD)/bin/qz-deess
	CORE=$(CORE) ./tools/bench-hosts.sh $(BUILD) $(BUILD_WIN32) $(BUILD_WIN64)

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

uninstall: build
	DESTDIR="$(DESTDIR)" cmake -DQZ_PREFIX="$(PREFIX)" -P $(BUILD)/uninstall.cmake

install-user: build
	mkdir -p "$(USER_VST)"
	install -m 0644 $(BUILD)/vst/$(PLUGIN) "$(USER_VST)/$(PLUGIN)"
	rm -rf "$(USER_LV2)/$(LV2_BUNDLE)"
	mkdir -p "$(USER_LV2)/$(LV2_BUNDLE)"
	install -m 0644 $(BUILD)/lv2/$(LV2_BUNDLE)/* "$(USER_LV2)/$(LV2_BUNDLE)/"
	@echo "Installed $(USER_VST)/$(PLUGIN) and $(USER_LV2)/$(LV2_BUNDLE)/; rescan plug-ins in your host."

uninstall-user:
	rm -f "$(USER_VST)/$(PLUGIN)"
	rm -rf "$(USER_LV2)/$(LV2_BUNDLE)"

# The .deb and the Windows zip (so the DLLs are built too): both in $(BUILD)/dist.
package: deps-cross build deps-package
	cmake --build $(BUILD) --target package-deb package-zip

package-zip: build
	cmake --build $(BUILD) --target package-zip

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_TSAN) $(BUILD_WIN32) $(BUILD_WIN64)
