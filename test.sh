#!/usr/bin/env bash
# Installs what is missing, builds the program and its tests with
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
. cmake/packages.sh
kv_install_packages
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_BUILD_TESTS=ON -DKV_BUILD_BENCH=ON -DKV_SHARED_LIBS=ON
cmake --build build/test -j "$(kv_jobs)"
cd build/test
ctest --output-on-failure -j "$(kv_jobs)" "$@"
