# `make test`: install what is missing, check the formatting, build, and run every test twice
# (plain, then sanitized).
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGET  ?= *
JOBS       ?= $(shell nproc)
CMAKE_FLAGS = -DWERROR=ON
# A limit per test that only a hang reaches: the kill loops take minutes, and
# on a small or loaded machine several times as long (about 850 s seen).
TEST_TIMEOUT ?= 1800

.PHONY: all deps format-check family-check path-check idiom-check symbol-check check-code build test test-plain test-asan test-stress fuzz demo clean

all: build

deps:
	./scripts/install-deps

# Every tracked C and C++ file formatted by .clang-format (with the clang-format that deps installs).
format-check: deps
	./scripts/format-check

# No family of the library calls a higher one (scripts/family-calls lists the edges;
# through drav/ only at the doors of docs/ARCHITECTURE.md), and the check's own
# self-test on planted upward calls through drav/.
family-check: deps
	./scripts/family-calls
	./scripts/family-calls --self-test

# No by-path open or *at call outside core's walk, no child's output file named by
# path, no program run on a path (scripts/path-check reads the families' code as
# tokens for what ends in no symbol of its own; scripts/path-check.allow names each
# site that stays, one a line under its reason), and the check's own self-test on a
# planted step of every kind.
path-check: deps
	./scripts/path-check
	./scripts/path-check --self-test

# No second way beside a house idiom of docs/ARCHITECTURE.md (a "never ..." row:
# scripts/idiom-check names the rows, scripts/idiom-check.allow each site that
# stays, one a line under its reason), and the check's own self-test on each
# row's planted cases.
idiom-check: deps
	./scripts/idiom-check
	./scripts/idiom-check --self-test

# No by-path step or program start outside core's one way, whatever its spelling: the
# built objects' references to the library's sensitive symbols, each function's own
# (scripts/symbol-check reads the plain build, scripts/symbol-check.allow names each use
# that stays under its reason), and the check's own self-test on planted forms compiled
# with the build's flags.
symbol-check: build
	./scripts/symbol-check --build $(BUILD)
	./scripts/symbol-check --self-test --build $(BUILD)

# Every check of the code on the tree as it stands, each with its self-test; the plain
# build that the symbol check reads is made first (a build that is there is reused).
# Each check runs whatever another one found; the target fails when one did.
check-code: build
	@failed=""; \
	for check in format-check family-calls path-check idiom-check symbol-check; do \
	  case $$check in \
	    format-check) ./scripts/format-check || failed="$$failed $$check";; \
	    symbol-check) { ./scripts/symbol-check --build $(BUILD) && \
	      ./scripts/symbol-check --self-test --build $(BUILD); } || failed="$$failed $$check";; \
	    *) { ./scripts/$$check && ./scripts/$$check --self-test; } || failed="$$failed $$check";; \
	  esac; \
	done; \
	if [ -n "$$failed" ]; then echo "check-code: failed:$$failed" >&2; exit 1; fi

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS)

test-plain: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS) --timeout $(TEST_TIMEOUT)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j$(JOBS) --timeout $(TEST_TIMEOUT)

# Every check of the code (with the plain build it reads), then the plain tests, then the
# same under AddressSanitizer and UBSan.
test: check-code test-plain test-asan

# By hand: the plain build's tests on cores 0 and 1 (taskset, ctest -j2) beside
# six busy loops pinned to them, as a small loaded machine runs them.
test-stress: build
	./scripts/test-stress $(BUILD) 0,1 6

# By hand, never in CI: every libFuzzer target (clang, ASan and UBSan) in the
# sandbox for FUZZ_SECONDS each; findings land in $(FUZZ_BUILD)/fuzz-found/.
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug -DFUZZ=ON \
	  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target fuzz_targets
	./tests/fuzz/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) '$(FUZZ_TARGET)'

# An update of a simulated appliance, in the sandbox, with its progress shown.
demo: build
	./tools/demo.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
