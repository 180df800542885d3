#pragma once

#include <QString>

// The tool's name: given to the framework start, naming its temporary folder and counted by the
// single-instance check.
extern const QString kToolName;

// The whole run of the data-root move tool, from the Qt application to the result shown: 0 after
// a completed move, -1 otherwise.
int runDataRootMove(int argc, char** argv);

// How long the tool waits for the data service it started to end once asked to; a service still
// running then is ended. 30 seconds unless set.
void setServiceExitWait(int milliseconds);
