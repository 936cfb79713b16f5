/*
 * Program entry: runs DravikMain on the command line with DravikRelease103.
 */
#include "DravikRelease.h"
#include "DravikStartup.h"

int main(int argc, char** argv)
{
    return DravikMain(argc, argv, DravikRelease103);
}
