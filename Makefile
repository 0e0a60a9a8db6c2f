# Front door: `make run` shows the intro, `make test` builds and tests.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run record test clean

all: build

deps:
	tools/install-deps

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j$(JOBS)

run: build
	$(BUILD)/host/vumintro

# The program folders must also compile freestanding for 16-bit DOS.
test: build
	cmake --build $(BUILD) --target freestanding_check
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

clean:
	rm -rf $(BUILD)
