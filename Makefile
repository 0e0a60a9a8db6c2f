# Front door: `make run` shows the intro, `make test` builds and tests.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run record test web serve-web clean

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

# The web page in build/web (needs emscripten), and a server for it.
WEB_PORT ?= 8000
web: configure
	cmake --build $(BUILD) --target web -j$(JOBS)

serve-web: web
	@echo "vumintro: http://127.0.0.1:$(WEB_PORT)/"
	python3 -m http.server --bind 127.0.0.1 --directory $(BUILD)/web $(WEB_PORT)

clean:
	rm -rf $(BUILD)
