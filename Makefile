# make run   - set up, build and start Vanu on your X11 desktop (no display:
#              a private demo desktop)
# make test  - set up, build and run every test
# make bench - the benchmarks
# make install [PREFIX=~/.local] [DESTDIR=...] - install (default prefix /usr/local);
#              sets up and builds only the program, not the tests
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
ifeq ($(CI),true)
CMAKE_FLAGS += -DVANU_WERROR=ON
endif

.PHONY: setup configure build test run demo bench install format clean

setup:
	bash scripts/setup

configure: setup
	cmake -S . -B $(BUILD) -G Ninja -DVANU_TESTS=ON $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# A test on a real window manager that fails is run again, up to twice:
# some window managers still lose a switch now and then under load (see the
# README); a fault that shows every time still fails the run. The tests that
# needed more than one run are named after it, so that a fault that shows
# only now and then stays visible.
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE wm
	cd $(BUILD) && { ctest --output-on-failure -j $(JOBS) -L wm --repeat until-pass:3; \
		rc=$$?; bash "$(CURDIR)/scripts/retried-tests" .; exit $$rc; }

run: build
	@if [ -n "$$DISPLAY" ]; then exec $(BUILD)/bin/Vanu; else bash scripts/demo $(BUILD); fi

demo: build
	bash scripts/demo $(BUILD)

bench: build
	bash bench/run $(BUILD)

# Only what building the program needs, and only the program and what is
# installed with it. A "~" that the shell left as it is means the home folder.
install:
	bash scripts/setup --build
	cmake -S . -B $(BUILD) -G Ninja -DVANU_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	cmake --install $(BUILD) --prefix "$(patsubst ~%,$(HOME)%,$(PREFIX))"

format:
	find app core settings windows platform tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD)
