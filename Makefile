# Thin wrapper: every target calls a script or CMake.
.PHONY: test cuda bench setup run sanitize tsan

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

# Every test under AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/).
sanitize: setup
	@scripts/sanitize.sh address

# Every test under ThreadSanitizer (build-tsan/; clang with libomp and libarcher).
tsan: setup
	@scripts/sanitize.sh thread
