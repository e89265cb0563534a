/*
 * Hands the command line to clientMain and returns its exit code.
 */
#include "app/Startup.h"

int main(int argc, char** argv) { return clientMain(argc, argv); }
