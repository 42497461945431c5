# Two commands on a fresh machine:
#   make demo   builds vexil, renders examples/bucky.coo with the classic command
#               and docs/molecules/caffeine.xyz with vexil render
#   make test   builds vexil and the Python module and runs every test
# make python builds the Python module alone, into $(BUILD)/python;
# make docs the documentation site, into $(BUILD)/docs/html.
# JOBS=N builds (and runs the tests) on N cores instead of all of them.
# Each first installs the Debian packages it needs (scripts/install-deps);
# INSTALL_DEPS=true skips that where they come from elsewhere.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
INSTALL_DEPS ?= scripts/install-deps
# Debian's interpreter: the python3 first on PATH may be another one.
PYTHON ?= /usr/bin/python3

.PHONY: all build demo test python docs bench clean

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
	$(BUILD)/vexil render docs/molecules/caffeine.xyz -o $(BUILD)/caffeine.png --orient
	@echo "make demo: examples/bucky.tga is the classic command's picture, $(BUILD)/caffeine.png vexil render's"

test:
	$(INSTALL_DEPS) build tests python
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVEXIL_TESTS=ON -DVEXIL_PYTHON=ON -DPython_EXECUTABLE=$(PYTHON)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

python:
	$(INSTALL_DEPS) build python
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVEXIL_PYTHON=ON -DPython_EXECUTABLE=$(PYTHON)
	cmake --build $(BUILD) -j $(JOBS) --target vexil_python

# The site: the guide, the reference, the gallery drawn by the build itself
# with build/vexil, the Python API from the module. Any warning, failed
# example or broken link inside the site fails it.
docs:
	$(INSTALL_DEPS) build python docs
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVEXIL_PYTHON=ON -DPython_EXECUTABLE=$(PYTHON)
	cmake --build $(BUILD) -j $(JOBS) --target vexil vexil_python
	rm -rf $(BUILD)/docs
	VEXIL=$(CURDIR)/$(BUILD)/vexil PYTHONPATH=$(CURDIR)/$(BUILD)/python PYTHONDONTWRITEBYTECODE=1 \
	    $(PYTHON) -m sphinx -W --keep-going -q -b html -d $(BUILD)/docs/doctrees docs $(BUILD)/docs/html
	$(PYTHON) docs/check_links.py $(BUILD)/docs/html
	@echo "make docs: $(BUILD)/docs/html/index.html"

bench:
	$(INSTALL_DEPS) build bench python
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DVEXIL_BENCH=ON -DVEXIL_TESTS=OFF -DVEXIL_PYTHON=ON -DPython_EXECUTABLE=$(PYTHON)
	cmake --build $(BUILD)-bench -j $(JOBS)
	$(BUILD)-bench/bench/vexil_bench
	$(BUILD)-bench/bench/vexil_render_bench
	$(BUILD)-bench/bench/vexil_reading_bench
	$(BUILD)-bench/bench/vexil_selection_bench
	$(BUILD)-bench/bench/vexil_tree_bench
	if [ -x $(BUILD)-bench/bench/vexil_embree_trace ]; then VEXIL=$(BUILD)-bench/vexil bench/embree_vs_vexil.sh; \
	else echo "make bench: no Embree 3 (libembree-dev): the comparison with it left out"; fi
	VEXIL=$(BUILD)-bench/vexil bench/phase_scaling.sh
	bench/formats.sh $(BUILD)-bench/vexil
	PYTHONPATH=$(BUILD)-bench/python $(PYTHON) bench/python_bench.py $(BUILD)-bench/vexil

clean:
	rm -rf $(BUILD) $(BUILD)-bench
