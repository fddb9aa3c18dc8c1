#pragma once

// Registers the resource bundles of the static library with Qt. Call once in
// main() and in tests that read ":/..." paths.
void kvInitResources();
