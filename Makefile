# KD-R310 service objects: two builds of one CMake project.
#   make        install what is missing, build the host and both Windows configurations
#               (32-bit in build/win32, 64-bit in build/win64)
#   make test   every test: host (plain and with sanitizers) and both Windows builds under Wine
#   make demo   the demo through the COM objects in a private Wine prefix
#   make package  the installer of both modules, build/package/KD-R310-<version>.msi
#   make bench  the receipt's speed through the COM objects against a plain writer (not a test)
#   make soak MINUTES=N  three applications on one port while faults are injected (not a test)
#   make chaos MINUTES=N BITS=32|64  the COM fuzz client, a damaging line, held locks and a
#               scribbled shared block, MINUTES each (not a test; PARTS="fuzz relay" picks parts)
#   make docs   the drawings of docs/ rendered again from their Graphviz sources
BUILD    ?= build
JOBS     ?= $(shell nproc)
CMAKE_GEN = -G Ninja

.PHONY: all setup host host-asan host-tsan fuzz win32 win64 test demo package bench soak chaos docs clean

all: setup host win32 win64

setup:
	@bash tools/setup.sh

$(BUILD)/host/build.ninja:
	cmake -S . -B $(BUILD)/host $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug

$(BUILD)/host-asan/build.ninja:
	cmake -S . -B $(BUILD)/host-asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKD_SANITIZE=address,undefined

$(BUILD)/host-tsan/build.ninja:
	cmake -S . -B $(BUILD)/host-tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKD_SANITIZE=thread

$(BUILD)/fuzz/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)/fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKD_FUZZ=ON

$(BUILD)/win32/build.ninja:
	cmake -S . -B $(BUILD)/win32 $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DKD_HOST_BUILD=$(abspath $(BUILD))/host

# The 64-bit module; its tests that mix both word sizes also use the 32-bit build.
$(BUILD)/win64/build.ninja:
	cmake -S . -B $(BUILD)/win64 $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake -DKD_HOST_BUILD=$(abspath $(BUILD))/host \
	  -DKD_WIN32_BUILD=$(abspath $(BUILD))/win32

host: $(BUILD)/host/build.ninja
	cmake --build $(BUILD)/host -j $(JOBS)

host-asan: $(BUILD)/host-asan/build.ninja
	cmake --build $(BUILD)/host-asan -j $(JOBS)

fuzz: $(BUILD)/fuzz/build.ninja
	cmake --build $(BUILD)/fuzz -j $(JOBS)

host-tsan: $(BUILD)/host-tsan/build.ninja
	cmake --build $(BUILD)/host-tsan -j $(JOBS)

win32: $(BUILD)/win32/build.ninja
	cmake --build $(BUILD)/win32 -j $(JOBS)

win64: $(BUILD)/win64/build.ninja
	cmake --build $(BUILD)/win64 -j $(JOBS)

test: setup host host-asan host-tsan fuzz win32 win64
	cd $(BUILD)/host && ctest --output-on-failure -j $(JOBS)
	cd $(BUILD)/host-asan && ctest --output-on-failure -j $(JOBS)
	cd $(BUILD)/host-tsan && ctest --output-on-failure -j $(JOBS) -L threads
	cd $(BUILD)/fuzz && ctest --output-on-failure -j $(JOBS)
	cd $(BUILD)/win32 && ctest --output-on-failure -j $(JOBS) -L wine
	cd $(BUILD)/win64 && ctest --output-on-failure -j $(JOBS) -L wine

demo: setup host win32
	bash tools/demo.sh $(BUILD)

package: setup win32 win64
	bash tools/package/build_package.sh $(BUILD)/win32 $(BUILD)/win64 $(BUILD)/package

bench: setup host win32
	bash tools/bench/run_bench.sh $(BUILD)

MINUTES ?= 20
soak: setup host win32
	bash tools/soak/soak.sh $(BUILD) $(MINUTES)

BITS ?= 32
PARTS ?=
chaos: setup host win$(BITS)
	bash tools/chaos/chaos.sh $(BUILD) $(MINUTES) $(BITS) $(PARTS)

docs: setup
	for source in docs/*.dot; do dot -Tsvg "$$source" -o "$${source%.dot}.svg"; done

clean:
	rm -rf $(BUILD)
