# Front door: make test builds everything with sanitizers and runs every test.
# A job for each core, but no more than one for each 1.8 GB of free memory:
# a test file built with the sanitizers takes 0.6 GB at the median and up to
# 2.1 GB, and the few heavy ones seldom build at once.
JOBS ?= $(shell awk -v n=$$(nproc) '/^MemAvailable/ { j = int($$2 / 1800000); if (j < 1) j = 1; print (j < n ? j : n) }' /proc/meminfo)
RELEASE := build/release
TEST := build/test

.PHONY: deps build test bench clean run app records lut fonts golden colour

deps:
	@scripts/deps.sh
	@scripts/npm-deps.sh web
	@scripts/npm-deps.sh internal/server/agent/acp/testagent
	@scripts/npm-deps.sh internal/server/agent/tools/mcpclient
	@scripts/npm-deps.sh internal/motion/render/script
	@scripts/npm-deps.sh agent

$(RELEASE)/build.ninja: | deps
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTULVO_TESTS=OFF -DTULVO_BENCH=ON

$(TEST)/build.ninja: | deps
	cmake -S . -B $(TEST) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTULVO_SANITIZE=ON -DTULVO_TESTS=ON

build: deps $(RELEASE)/build.ninja
	cmake --build $(RELEASE) -j $(JOBS)
	cd web && npm run build

test: deps $(TEST)/build.ninja
	cmake --build $(TEST) -j $(JOBS)
	ctest --test-dir $(TEST) -j $(shell nproc) -LE desktop --output-on-failure --no-tests=error
	ctest --test-dir $(TEST) -L desktop --output-on-failure --no-tests=error
	cd web && npx tsc --noEmit && npx vitest run
	cd web && npx vite build && TULVO_BACKEND=$(CURDIR)/$(TEST)/cmd/tulvo-backend/tulvo-backend npx vitest run -c vitest.browser.config.ts

# The page's record types, written from the backend's field tables; a test
# fails while the committed file differs.
records: deps $(TEST)/build.ninja
	cmake --build $(TEST) -j $(JOBS) --target tulvo-records
	$(TEST)/cmd/tulvo-records/tulvo-records --ts > web/src/lib/records.gen.ts.new
	mv web/src/lib/records.gen.ts.new web/src/lib/records.gen.ts

# The tone-mapping table the backend carries, from its generator; a test
# fails while the committed file differs.
lut: deps $(TEST)/build.ninja
	cmake --build $(TEST) -j $(JOBS) --target tulvo-lut
	$(TEST)/cmd/tulvo-lut/tulvo-lut > internal/render/pq2020-709-hable.cube.new
	mv internal/render/pq2020-709-hable.cube.new internal/render/pq2020-709-hable.cube

# The colour programs the backend carries, from their generator; a test
# fails while the committed file differs.
colour: deps
	/usr/bin/python3 scripts/colour_programs.py write > internal/colour/programs.json.new
	mv internal/colour/programs.json.new internal/colour/programs.json

# The embedded title faces' manifest (package versions and SHA-256 sums) and
# licences, from a build of the fonts; a test fails while they differ.
fonts: deps $(TEST)/build.ninja
	cmake --build $(TEST) -j $(JOBS) --target text_fonts
	/usr/bin/python3 scripts/fonts.py manifest internal/text/fonts/manifest.tsv \
	  $(TEST)/internal/text/font-packages/node_modules $(TEST)/internal/text/fonts

# The golden title pictures, drawn again into internal/text/testdata/titles;
# every other run of the test compares against them.
golden: deps $(TEST)/build.ninja
	cmake --build $(TEST) -j $(JOBS) --target text_test
	TULVO_GOLDEN_WRITE=1 $(TEST)/internal/text/text_test --gtest_filter='TitleGolden.EachTitleDrawsItsCommittedPicture'

bench: build
	@for b in $(RELEASE)/bench/*_bench; do echo "== $$b"; \
	  case $$b in *shell_start_bench) xvfb-run -a -s "-screen 0 1920x1080x24" $$b;; *) $$b;; esac; done
	node bench/builtin_agent_bench.mjs
	cd web && TULVO_BACKEND=$(CURDIR)/$(RELEASE)/cmd/tulvo-backend/tulvo-backend npx vitest run -c vitest.bench.config.ts

# The backend in the foreground with folders under the user's home; the page
# address with its token is printed once host.json is written.
RUN_DATA ?= $(or $(XDG_DATA_HOME),$(HOME)/.local/share)/io.tulvolabs.editor
RUN_PROJECTS ?= $(or $(XDG_VIDEOS_DIR),$(HOME)/Videos)/tulvolabs
run: deps $(RELEASE)/build.ninja
	cmake --build $(RELEASE) -j $(JOBS) --target tulvo-backend tulvo-helpers
	cd web && npm run build
	@mkdir -p "$(RUN_DATA)"; \
	$(RELEASE)/cmd/tulvo-backend/tulvo-backend -data "$(RUN_DATA)" -projects "$(RUN_PROJECTS)" -dist web/dist \
	  -agent-cmd node -agent-script $(RELEASE)/cmd/tulvo-backend/agent/agent.mjs & pid=$$!; \
	trap 'kill -TERM $$pid' INT TERM; \
	for i in $$(seq 200); do grep -Eqs "\"pid\": $$pid\b" "$(RUN_DATA)/host.json" && break; kill -0 $$pid 2>/dev/null || break; sleep 0.1; done; \
	grep -Eqs "\"pid\": $$pid\b" "$(RUN_DATA)/host.json" && python3 -c 'import json, sys; h = json.load(open(sys.argv[1])); print("open " + h["url"] + "/?token=" + h["token"] + "  (Ctrl-C stops it)")' "$(RUN_DATA)/host.json"; \
	wait $$pid || wait $$pid

# The desktop program, which starts (or adopts) its backend itself.
app: $(RELEASE)/build.ninja
	cmake --build $(RELEASE) -j $(JOBS) --target tulvo-editor tulvo-helpers
	$(RELEASE)/shell/tulvo-editor

clean:
	rm -rf build
