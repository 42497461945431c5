# Two commands on a fresh machine:
#   make demo   builds vexil and renders examples/bucky.coo to examples/bucky.tga
#   make test   builds vexil and runs every test
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build demo test bench clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	cd examples && ../$(BUILD)/vexil /ibucky.coo /tbucky.tga /h400 /w400 /x20 /fatomic.def /cvalid.qzl /l

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench:
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DVEXIL_BENCH=ON -DVEXIL_TESTS=OFF
	cmake --build $(BUILD)-bench -j $(JOBS)
	$(BUILD)-bench/bench/vexil_bench
	$(BUILD)-bench/bench/vexil_render_bench

clean:
	rm -rf $(BUILD) $(BUILD)-bench
