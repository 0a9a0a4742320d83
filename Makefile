# Ostrabel: `make run` starts the desktop program, `make test` runs every test suite.
# Both install what a fresh Debian 12 machine lacks first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: setup web host hosted build run run-web test test-suites check check-web check-host test-host test-web test-e2e test-hosted bench clean

setup:
	@tools/setup.sh

web:
	cd web && npm run build

host: web
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The hosted backend of web mode (hosted/): its gateway, compiled to hosted/dist.
hosted:
	cd hosted && npx tsc -p tsconfig.json

build: setup host hosted

run: build
	tools/run-desktop.sh $(BUILD_DIR)/ostrabel

# Web mode on this machine: the hosted backend stand-in and the page's web build on loopback,
# with seeded owner, member and viewer accounts printed on the console.
run-web: build
	tools/run-web.sh

# Suites that need PostgreSQL run beside one throw-away cluster, stopped when they end. Only they
# run it without fsync (their data dies with the run); `make run-web` and production never do.
WITH_PG = $(if $(OSTRABEL_PG_HOST),,hosted/tools/with-postgres.sh --no-fsync)

test: build
	$(WITH_PG) $(MAKE) --no-print-directory test-suites

test-suites: check-web check-host
	$(MAKE) --no-print-directory -j2 --output-sync=target test-host test-hosted
	$(MAKE) --no-print-directory test-web test-e2e

# Gates that hold the code's habits: `make test` runs them first. clang-tidy reads the compile
# database of the host's build, so `make check` builds the host first.
check: setup host
	$(MAKE) --no-print-directory check-web check-host

# The page: strict types; ESLint (type-aware rules, the rules of hooks); the layer rule and the
# list of modules waiting for their feature (web/.dependency-cruiser.cjs, web/src/WAITING.md);
# Prettier's format.
check-web:
	cd web && npm run --silent check

# The host: clang-format's format, then clang-tidy over every source of the build, several at a
# time (a finding fails, as a compiler warning fails the build itself).
check-host:
	tools/check_format.sh
	tools/check_tidy.sh $(BUILD_DIR) $(JOBS)

test-host:
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

test-web:
	cd web && npx tsc -b && npx vitest run --passWithNoTests

# Whole-program tests: the page in headless Chromium and the desktop executable under Xvfb.
test-e2e:
	cd web && npx vite build --logLevel warn --mode hosted-test --outDir dist-hosted --emptyOutDir
	$(WITH_PG) sh -c 'cd web && OSTRABEL_EXE=$(abspath $(BUILD_DIR))/ostrabel npx vitest run -c vitest.e2e.config.ts --passWithNoTests'

# The gateway's contract against a real PostgreSQL (some tests start the built command line).
test-hosted: hosted
	$(WITH_PG) sh -c 'cd hosted && npx vitest run'

bench: build
	bench/run.sh $(abspath $(BUILD_DIR))

clean:
	rm -rf $(BUILD_DIR) web/dist web/dist-hosted web/dist-web-local hosted/dist
