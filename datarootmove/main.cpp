#include "DataRootMoveTool.h"

int main(int argc, char** argv)
{
    return runDataRootMove(argc, argv);
}
