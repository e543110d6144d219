# The two entry points: `make run` and `make test`. Builds go to build/.
JOBS ?= $(shell n=$$(nproc); [ $$n -gt 6 ] && n=6; echo $$n)
KAVRO_TEST_JOBS ?= 4
BUILD := build
ASAN_BUILD := build/asan
FUZZ_BUILD := build/fuzz
ARGS ?=

.PHONY: run test deps configure build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD)/main -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD)/main -j $(JOBS)

# The sign-in switches (any argument exactly one of them, as the shell decides) start the
# command-line mode, which needs no display.
run: build
	@cli=; for a in $(ARGS); do case "$$a" in --kavro-signin-state|--kavro-signout) cli=1;; esac; done; \
	if [ -z "$$cli" ] && [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "make run: no display (DISPLAY is not set); start the shell from a desktop session" >&2; exit 1; fi
	$(BUILD)/main/kavro-internet $(ARGS)

test: build
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKAVRO_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRO_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	KAVRO_TEST_JOBS=$(KAVRO_TEST_JOBS) tests/harness/run-tests $(BUILD)/main $(ASAN_BUILD) $(FUZZ_BUILD)
