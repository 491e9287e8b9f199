BUILD ?= build
PACKAGE_BUILD ?= build-package
JOBS ?= $(shell nproc)

FUZZ_SECONDS ?= 60

.PHONY: all deps configure build program run test test-asan fuzz bench package package-check clean

all: build

# The packages of building and running; each target below that needs more installs its own sets
# (scripts/install-deps lists them).
deps:
	bash scripts/install-deps build

configure: deps
	cmake -S . -B $(BUILD) -G Ninja

# Everything: the program, the tests and the benchmarks.
build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The program alone.
program: configure
	cmake --build $(BUILD) -j $(JOBS) --target kavelpad

run: program
	$(BUILD)/kavelpad

test: build
	bash scripts/install-deps test
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Every test again under AddressSanitizer and UndefinedBehaviorSanitizer; any report fails the run.
# Leak reports are off: Qt and fontconfig keep caches for the life of the process.
test-asan: deps
	bash scripts/install-deps test
	cmake -S . -B build-asan -G Ninja -DKAVEL_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	cd build-asan && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:abort_on_error=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# Each fuzz target for FUZZ_SECONDS, starting from the seeds kept in fuzz/corpus; new finds go to
# build-fuzz so that the tree stays as it is.
fuzz: deps
	bash scripts/install-deps fuzz
	cmake -S . -B build-fuzz -G Ninja -DKAVEL_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++
	cmake --build build-fuzz -j $(JOBS)
	for target in textfile findreplace recovery journal; do \
	  mkdir -p build-fuzz/corpus-$$target && \
	  ASAN_OPTIONS=detect_leaks=0 build-fuzz/fuzz_$$target -max_total_time=$(FUZZ_SECONDS) \
	    -print_final_stats=1 build-fuzz/corpus-$$target fuzz/corpus/$$target || exit 1; \
	done

bench: build
	$(BUILD)/kavelbench

# The Debian package, from a Release build of its own with Debian's own flags (hardening on; the
# build type adds only -DNDEBUG, not an optimisation level of its own); the .deb lands in
# $(PACKAGE_BUILD). Only the program and its compressed documents are built, not the tests. The same
# commit gives the same bytes: every time in it is SOURCE_DATE_EPOCH, the time of the changelog's
# latest entry unless it is set, and every mode is the umask 022's (folders 0755, files 0644, the
# program 0755) whatever the builder's own umask.
HARDENED = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
package: deps
	bash scripts/install-deps package
	export SOURCE_DATE_EPOCH=$${SOURCE_DATE_EPOCH:-$$(dpkg-parsechangelog -l packaging/changelog -S Timestamp)} && \
	cmake -S . -B $(PACKAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
	  -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
	  -DCMAKE_CXX_FLAGS="$$($(HARDENED) CPPFLAGS) $$($(HARDENED) CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(HARDENED) LDFLAGS)" && \
	cmake --build $(PACKAGE_BUILD) -j $(JOBS) --target kavelpad kavel_docs && \
	rm -f $(PACKAGE_BUILD)/kavelpad_*.deb && \
	cd $(PACKAGE_BUILD) && umask 022 && cpack

# The validators and lintian over the package, then the package unpacked into a scratch root and its
# program started from there.
package-check: package
	bash scripts/install-deps check
	bash tests/check-package $(PACKAGE_BUILD)

clean:
	rm -rf $(BUILD) build-asan build-fuzz $(PACKAGE_BUILD)
