# Front door: make test builds everything with sanitizers and runs every test.
JOBS ?= $(shell nproc)
RELEASE := build/release
TEST := build/test

.PHONY: deps build test bench clean

deps:
	@scripts/deps.sh
	@scripts/web-deps.sh

$(RELEASE)/build.ninja: | deps
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTULVO_TESTS=OFF -DTULVO_BENCH=ON

$(TEST)/build.ninja: | deps
	cmake -S . -B $(TEST) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTULVO_SANITIZE=ON -DTULVO_TESTS=ON

build: deps $(RELEASE)/build.ninja
	cmake --build $(RELEASE) -j $(JOBS)
	cd web && npm run build

test: deps $(TEST)/build.ninja
	cmake --build $(TEST) -j $(JOBS)
	ctest --test-dir $(TEST) -j $(JOBS) --output-on-failure --no-tests=error
	cd web && npx tsc --noEmit && npx vitest run

bench: build
	@for b in $(RELEASE)/bench/*_bench; do echo "== $$b"; $$b; done

clean:
	rm -rf build
