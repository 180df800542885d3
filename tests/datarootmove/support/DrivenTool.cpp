// The tool as its tests and benchmarks run it: the same program from the same library, with
// the scripted driver answering its windows and the waits a test would sit out set from the
// environment (BRIVEL_DRM_SERVICE_EXIT_WAIT_MS, BRIVEL_DRM_SERVICE_WAIT_S).
#include <QCoreApplication>

#include "ScriptedDriver.h"
#include "datarootmove/BrivelDataServiceClient.h"
#include "datarootmove/DataRootMoveTool.h"

namespace {

void installDriver()
{
    const ScriptedDriver::Script script = ScriptedDriver::scriptFromEnvironment();
    if (!script.answer.isEmpty())
        new ScriptedDriver(script, QCoreApplication::instance());
    bool set = false;
    const int exitWait = qEnvironmentVariableIntValue("BRIVEL_DRM_SERVICE_EXIT_WAIT_MS", &set);
    if (set)
        setServiceExitWait(exitWait);
    const int serviceWait = qEnvironmentVariableIntValue("BRIVEL_DRM_SERVICE_WAIT_S", &set);
    if (set)
        setServiceWaitLimit(serviceWait);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installDriver)

int main(int argc, char** argv)
{
    return runDataRootMove(argc, argv);
}
