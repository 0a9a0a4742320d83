# Ostrabel: `make run` starts the desktop program, `make test` runs every test suite.
# Both install what a fresh Debian 12 machine lacks first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: setup web host build run test test-host test-web test-e2e bench clean

setup:
	@tools/setup.sh

web:
	cd web && npm run build

host: web
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD_DIR) -j $(JOBS)

build: setup host

run: build
	tools/run-desktop.sh $(BUILD_DIR)/ostrabel

test: build
	$(MAKE) --no-print-directory test-host test-web test-e2e

test-host:
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

test-web:
	cd web && npx tsc -b && npx vitest run --passWithNoTests

# Whole-program tests: the page in headless Chromium and the desktop executable under Xvfb.
test-e2e:
	cd web && OSTRABEL_EXE=$(abspath $(BUILD_DIR))/ostrabel npx vitest run -c vitest.e2e.config.ts --passWithNoTests

bench: build
	bench/run.sh $(abspath $(BUILD_DIR))

clean:
	rm -rf $(BUILD_DIR) web/dist
