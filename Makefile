BUILD ?= build
PACKAGE_BUILD ?= build-package
JOBS ?= $(shell nproc)

FUZZ_SECONDS ?= 60

.PHONY: all deps build run test test-asan fuzz bench package package-check clean

all: build

deps:
	bash scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -G Ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/kavelpad

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Every test again under AddressSanitizer and UndefinedBehaviorSanitizer; any report fails the run.
# Leak reports are off: Qt and fontconfig keep caches for the life of the process.
test-asan: deps
	cmake -S . -B build-asan -G Ninja -DKAVEL_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	cd build-asan && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:abort_on_error=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# Each fuzz target for FUZZ_SECONDS, starting from the seeds kept in fuzz/corpus; new finds go to
# build-fuzz so that the tree stays as it is.
fuzz: deps
	cmake -S . -B build-fuzz -G Ninja -DKAVEL_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++
	cmake --build build-fuzz -j $(JOBS)
	for target in textfile findreplace recovery; do \
	  mkdir -p build-fuzz/corpus-$$target && \
	  ASAN_OPTIONS=detect_leaks=0 build-fuzz/fuzz_$$target -max_total_time=$(FUZZ_SECONDS) \
	    -print_final_stats=1 build-fuzz/corpus-$$target fuzz/corpus/$$target || exit 1; \
	done

bench: build
	$(BUILD)/kavelbench

# The Debian package, from a Release build of its own with Debian's hardening flags; the .deb lands
# in $(PACKAGE_BUILD). Only the program and its compressed documents are built, not the tests.
HARDENED = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
package: deps
	cmake -S . -B $(PACKAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
	  -DCMAKE_CXX_FLAGS="$$($(HARDENED) CPPFLAGS) $$($(HARDENED) CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(HARDENED) LDFLAGS)"
	cmake --build $(PACKAGE_BUILD) -j $(JOBS) --target kavelpad kavel_docs
	rm -f $(PACKAGE_BUILD)/kavelpad_*.deb
	cd $(PACKAGE_BUILD) && cpack

# The validators and lintian over the package, then the package unpacked into a scratch root and its
# program started from there.
package-check: package
	bash tests/check-package $(PACKAGE_BUILD)

clean:
	rm -rf $(BUILD) build-asan build-fuzz $(PACKAGE_BUILD)
