/*
 * Passes the command line to kvMain, whose result becomes the exit status.
 */
#include "app/kvmain.h"

int main(int argc, char** argv)
{
    return kvMain(argc, argv);
}
