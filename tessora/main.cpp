/*
 * Hands the command line to TessoraMain and returns its result as the exit code.
 */
#include "TessoraStartup.h"

int main(int argc, char** argv)
{
    return TessoraMain(argc, argv);
}
