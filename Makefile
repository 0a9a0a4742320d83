# Ostrabel: `make run` starts the desktop program, `make test` runs every test suite.
# Both install what a fresh Debian 12 machine lacks first; each stage says how long it took.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

# The Node that tools/setup.sh unpacks when the machine's own is too old for the page comes first
# on PATH for every target.
export PATH := $(CURDIR)/.tools/node/bin:$(PATH)

# Runs a stage and prints its time on the clock and its CPU time.
STAGE = @tools/stage.sh

# `make test` prints the time of every stage again at its end.
ifneq ($(filter test,$(MAKECMDGOALS)),)
export OSTRABEL_STAGE_TIMES := $(abspath $(BUILD_DIR))/stage-times.txt
$(shell rm -f '$(OSTRABEL_STAGE_TIMES)')
endif

CMAKE_CONFIGURE = cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

.PHONY: setup setup-system setup-npm web host-libraries host host-all hosted build build-all run run-web test test-suites check \
	check-web check-host \
	test-host test-host-after-build test-web test-e2e test-e2e-web test-e2e-desktop test-hosted web-hosted-test bench clean

# What the machine lacks: the Debian packages and Node, then the npm packages.
setup: setup-npm

setup-system:
	$(STAGE) 'setup system' tools/setup.sh system

setup-npm: setup-system
	$(STAGE) 'setup npm' tools/setup.sh npm

# The page, as the host serves it. Its types are checked by `make check`.
web: setup-npm
	$(STAGE) 'build page' sh -c 'cd web && npx vite build --logLevel warn'

# The host's libraries that do not embed the page, so that they compile while the npm packages
# install and the page builds (`make test` runs them side by side).
host-libraries: setup-system
	$(STAGE) 'build host libraries' sh -c \
		'$(CMAKE_CONFIGURE) && cmake --build $(BUILD_DIR) -j $(JOBS) --target ostrabel_core ostrabel_commands ostrabel_bridge'

# The desktop program (the executable and its web-process extension).
host: web host-libraries
	$(STAGE) 'build host' sh -c '$(CMAKE_CONFIGURE) && cmake --build $(BUILD_DIR) -j $(JOBS) --target ostrabel'

# The program and the host tests (the benchmarks are built by `make bench`).
host-all: web host-libraries
	$(STAGE) 'build host' sh -c '$(CMAKE_CONFIGURE) && cmake --build $(BUILD_DIR) -j $(JOBS)'

# The hosted backend of web mode (hosted/): its gateway, compiled to hosted/dist.
hosted: setup-npm
	$(STAGE) 'build hosted' sh -c 'cd hosted && npx tsc -p tsconfig.json'

build: host hosted

build-all: host-all hosted

run: build
	tools/run-desktop.sh $(BUILD_DIR)/ostrabel

# Web mode on this machine: the hosted backend stand-in and the page's web build on loopback,
# with seeded owner, member and viewer accounts printed on the console.
run-web: build
	tools/run-web.sh

# Suites that need PostgreSQL run beside one throw-away cluster, stopped when they end. Only they
# run it without fsync (their data dies with the run); `make run-web` and production never do.
WITH_PG = $(if $(OSTRABEL_PG_HOST),,hosted/tools/with-postgres.sh --no-fsync)

# One make for the whole run, so that each stage starts as soon as what it needs is built: the
# browser tests once the page's two builds and the gateway exist (they need no host), the desktop
# tests once the program is built, each beside the other, since both spend most of their time
# waiting (on the browser, the window and the backend). The compiles, the gates and the other
# suites fill the cores beside them at a lower priority, so that a loaded machine still answers the
# window and the browser in time; make starts the stages in the order listed, the costliest first.
# Each suite that needs PostgreSQL starts a throw-away cluster of its own.
TEST_JOBS ?= 4

test:
	$(MAKE) --no-print-directory -j$(TEST_JOBS) --output-sync=target test-suites NICE='nice -n 10'
	@echo "Stage times on $$(nproc) cores, load $$(cut -d' ' -f1-3 /proc/loadavg) at the end:" && cat '$(OSTRABEL_STAGE_TIMES)'

test-suites: test-e2e-web test-e2e-desktop test-host-after-build check-host check-web test-web test-hosted

# Inside `make test` the suites beside the end-to-end tests wait for the program, so that a place is
# free for the desktop tests the moment it is built, and the page's builds and the host's have the
# cores to themselves until then.
ifneq ($(filter test-suites,$(MAKECMDGOALS)),)
check-web test-web test-hosted: | host
endif

test-host-after-build: host
	$(STAGE) 'build host tests' $(NICE) cmake --build $(BUILD_DIR) -j $(JOBS)
	$(MAKE) --no-print-directory test-host

# The gates that hold the code's habits; `make test` runs them too. clang-tidy reads the compile
# database of the host's build, so `make check` builds the host first.
check: host hosted
	$(MAKE) --no-print-directory -j2 --output-sync=target check-web check-host

# The page: strict types; ESLint (type-aware rules, the rules of hooks); the layer rule and the
# list of modules waiting for their feature (web/.dependency-cruiser.cjs, web/src/WAITING.md);
# Prettier's format.
check-web: setup-npm
	$(STAGE) 'check page' $(NICE) sh -c 'cd web && npm run --silent check'

# The host: clang-format's format, then clang-tidy over every source of the program, several at a
# time (a finding fails, as a compiler warning fails the build itself; the host tests and the
# benchmarks, which it leaves out, build with every warning an error).
check-host: host
	$(STAGE) 'check host' $(NICE) sh -c 'tools/check_format.sh && tools/check_tidy.sh $(BUILD_DIR) $(JOBS)'

test-host:
	$(STAGE) 'host tests' sh -c 'cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)'

test-web: setup-npm
	$(STAGE) 'page tests' sh -c 'cd web && npx vitest run --passWithNoTests'

# The page's test build for web mode (the hosted backend stand-in's address built in).
web-hosted-test: setup-npm
	$(STAGE) 'build page (web mode test build)' sh -c \
		'cd web && npx vite build --logLevel warn --mode hosted-test --outDir dist-hosted --emptyOutDir'

# Whole-program tests: the page in headless Chromium (browser tests, which need the page's two builds
# and the gateway, not the host) and the desktop executable under Xvfb (desktop tests).
test-e2e: test-e2e-web test-e2e-desktop

E2E = cd web && OSTRABEL_EXE=$(abspath $(BUILD_DIR))/ostrabel npx vitest run -c vitest.e2e.config.ts --passWithNoTests

test-e2e-web: web web-hosted-test hosted
	$(STAGE) 'browser tests' $(WITH_PG) sh -c '$(E2E) e2e/web'

test-e2e-desktop: host
	$(STAGE) 'desktop tests' sh -c '$(E2E) e2e/desktop'

# The gateway's contract against a real PostgreSQL (some tests start the built command line).
test-hosted: hosted
	$(STAGE) 'hosted tests' $(WITH_PG) sh -c 'cd hosted && npx vitest run'

bench: build-all web-hosted-test
	$(STAGE) 'build benchmarks' cmake --build $(BUILD_DIR) -j $(JOBS) --target benches
	bench/run.sh $(abspath $(BUILD_DIR))

clean:
	rm -rf $(BUILD_DIR) web/dist web/dist-hosted web/dist-web-local hosted/dist
