# Thin wrapper: every target calls a script or CMake.
.PHONY: test cuda bench setup run

setup:
	@scripts/setup.sh

test: setup
	@scripts/test.sh

cuda:
	@scripts/cuda.sh

bench: setup
	@scripts/bench.sh

run:
	@scripts/run.sh
