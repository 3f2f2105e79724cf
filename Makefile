# make run   installs what the build needs, builds (Release, build/) and starts the program.
# make test  installs what the tests need, builds them and the benchmarks with sanitizers (build-test/)
#            and runs the tests.
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: deps build run test bench clean

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQL_BUILD_TESTS=OFF
	cmake --build build -j $(JOBS)

run: build
	@if [ -x build/bin/vortle ]; then build/bin/vortle $(ARGS); \
	else echo "The desktop program is not part of this build yet; build/bin holds the tools built so far."; fi

test: deps
	cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" -DQL_SANITIZE=ON -DQL_BUILD_BENCH=ON
	cmake --build build-test -j $(JOBS)
	cd build-test && ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in build/bin/bench_*; do [ -x "$$b" ] && "$$b"; done; true

clean:
	rm -rf build build-test
