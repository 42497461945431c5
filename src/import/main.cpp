/*
 * Runs the importer on the standard streams and exits with its status.
 */
#include "import/cli.h"

int main(int argc, char** argv) { return vexil::import::run_import(argc, argv, stdout, stderr); }
