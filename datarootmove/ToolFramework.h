// Declares the tool's start and stop of the base library and the private temporary folder it
// makes for its run.

#pragma once

class GPathName;
class GString;

// Starts the base library's module chain and gives the tool its own temporary folder, registered
// as the temporary-files special folder for the run. False when either fails.
bool startFramework(const GString& name);
// Stops the base library's module chain.
void stopFramework();

// Makes the folder `name` inside the temporary-files special folder ours and registers it: a
// folder already there is used only when it is a real folder of our user that no one else may
// write to; otherwise a fresh folder with a unique name beside it is made. Throws GException.
GPathName makeTemporaryFolder(const GString& name);
