#pragma once

#include <QString>

// The tool's name: given to the framework start, naming its temporary folder and counted by the
// single-instance check.
extern const QString kToolName;

// The whole run of the data-root move tool, from the Qt application to the result shown: 0 after
// a completed move, -1 otherwise.
int runDataRootMove(int argc, char** argv);
