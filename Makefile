# The two set-up commands: `make run` (a couple's day on two app hosts against the local stand-in servers) and
# `make test` (build with the sanitizers and run every test). Both install what they need.

BUILD_DIR ?= build-run
TEST_BUILD_DIR ?= build-test
JOBS ?= $(shell nproc)

# JOBS is a whole number from 1: anything else is refused on one line, before any target runs.
JOBS_NOT_DIGITS := $(JOBS)
$(foreach d,0 1 2 3 4 5 6 7 8 9,$(eval JOBS_NOT_DIGITS := $$(subst $(d),,$$(JOBS_NOT_DIGITS))))
ifneq ($(words $(JOBS))$(JOBS_NOT_DIGITS)$(filter 0%,$(JOBS)),1)
$(error JOBS="$(JOBS)" is not a number of parallel jobs: give a whole number from 1, e.g. JOBS=4)
endif

.PHONY: deps run test build build-test clean samples

deps:
	./scripts/install-deps

build: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTWYN_TESTS=OFF -DTWYN_BENCH=OFF
	cmake --build $(BUILD_DIR) -j $(JOBS) --target twyn_sim

# The couple's day (sim/scripts/couple-day.twyn); its pictures and contact sheet go to
# $(BUILD_DIR)/couple-day/, emptied first.
run: build
	rm -rf $(BUILD_DIR)/couple-day
	./$(BUILD_DIR)/sim/twyn_sim --script sim/scripts/couple-day.twyn --pictures $(BUILD_DIR)/couple-day

# The sample programs: $(BUILD_DIR)/platform/graphics/graphics_sample OUT.png and
# $(BUILD_DIR)/platform/ui/ui_sample_screen OUT.png draw a sample picture and a sample screen.
samples: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTWYN_TESTS=OFF -DTWYN_BENCH=OFF -DTWYN_TOOLS=ON
	cmake --build $(BUILD_DIR) -j $(JOBS) --target graphics_sample ui_sample_screen

build-test: deps
	cmake -S . -B $(TEST_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTWYN_SANITIZE=ON -DTWYN_BENCH=OFF -DTWYN_TOOLS=OFF
	cmake --build $(TEST_BUILD_DIR) -j $(JOBS)

test: build-test
	cd $(TEST_BUILD_DIR) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS) --timeout 300

clean:
	rm -rf $(BUILD_DIR) $(TEST_BUILD_DIR)
