#pragma once

class GPathName;

// Exclusive creation for unique names: an item is made only when nothing has the name yet, and an
// item already there is left exactly as it is. True when made, false when the name is taken;
// any other failure is thrown (with the path as context). The parent folder must exist.
bool PMacCreateNewFile(const GPathName& path);    // mode 0666, filtered by the umask
bool PMacCreateNewFolder(const GPathName& path);  // mode 0777, filtered by the umask
