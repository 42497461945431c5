# Two commands on a fresh machine:
#   make demo   builds vexil and renders examples/bucky.coo to examples/bucky.tga
#   make test   builds vexil and runs every test
# Each first installs the Debian packages it needs (scripts/install-deps);
# INSTALL_DEPS=true skips that where they come from elsewhere.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
INSTALL_DEPS ?= scripts/install-deps

.PHONY: all build demo test bench clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

demo:
	$(INSTALL_DEPS) build
	$(MAKE) --no-print-directory $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target vexil
	cd examples && ../$(BUILD)/vexil /ibucky.coo /tbucky.tga /h400 /w400 /x20 /fatomic.def /cvalid.qzl /l

test:
	$(INSTALL_DEPS) build tests
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVEXIL_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench:
	$(INSTALL_DEPS) build bench
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DVEXIL_BENCH=ON -DVEXIL_TESTS=OFF
	cmake --build $(BUILD)-bench -j $(JOBS)
	$(BUILD)-bench/bench/vexil_bench
	$(BUILD)-bench/bench/vexil_render_bench
	$(BUILD)-bench/bench/vexil_tree_bench

clean:
	rm -rf $(BUILD) $(BUILD)-bench
