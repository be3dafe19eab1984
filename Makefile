# Todo el trabajo lo hacen scripts/ y CMake; aquí solo se delega.
BUILD ?= build
JOBS ?= 2
PREFIX ?= /usr/local

.PHONY: all deps build run test install package bench fuzz test-asan screenshots prueba-escritorio clean

all: build

deps:
	@scripts/instalar-dependencias.sh

build: deps
	@scripts/compilar.sh "$(BUILD)" "$(JOBS)"

run: build
	@scripts/ejecutar.sh "$(BUILD)"

test: build
	@scripts/probar.sh "$(BUILD)" "$(JOBS)"

# Instala el mismo árbol que el paquete bajo PREFIX (y DESTDIR, si se da).
install: build
	@cmake --install "$(BUILD)" --prefix "$(PREFIX)"

package: build
	@scripts/empaquetar.sh "$(BUILD)"

screenshots: build
	@scripts/capturas.sh "$(BUILD)"

prueba-escritorio: build
	@scripts/prueba-escritorio.sh "$(BUILD)"

bench: deps
	@scripts/bench.sh "$(JOBS)"

fuzz: deps
	@scripts/fuzz.sh "$(JOBS)"

test-asan: deps
	@BUILD_TYPE=Debug CMAKE_EXTRA="-DVELANDRA_SANITIZERS=ON" scripts/compilar.sh build-asan "$(JOBS)"
	@scripts/probar.sh build-asan "$(JOBS)"

clean:
	rm -rf "$(BUILD)" build-asan build-bench build-fuzz
