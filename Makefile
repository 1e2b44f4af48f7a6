# Entry points; the scripts do the work.
.PHONY: run test build setup clean

run: setup
	bash scripts/build.sh Korvelle_Standalone
	./build/Korvelle_artefacts/Release/Standalone/Korvelle

test:
	bash scripts/test.sh

build: setup
	bash scripts/build.sh

setup:
	bash scripts/setup.sh

clean:
	rm -rf build
