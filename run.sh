#!/usr/bin/env bash
# Installs what is missing, builds an optimised program and starts it.
set -euo pipefail
cd "$(dirname "$0")"
. cmake/packages.sh
kv_install_packages
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF
cmake --build build/release -j "$(kv_jobs)"
cd build/release
exec ./kelvorante "$@"
