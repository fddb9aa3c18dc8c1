#pragma once

// The process entry, kept in the library so that tests can reach its parts.
int kvMain(int argc, char** argv);
