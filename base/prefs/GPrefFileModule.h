#pragma once

#include "base/files/GPathName.h"
#include "GPrefModule.h"

// A preference module kept in a preference file ("#BEGINPREFS", quoted section names each followed
// by a dictionary block, "#ENDPREFS"): loaded when made, written back only when dirty.
class GPrefFileModule : public GPrefModule {
public:
    // Loads the file; a file that cannot be read leaves the module empty (or holding what was read).
    GPrefFileModule(const GPathName& path, GEncoding* encoding);
    ~GPrefFileModule() override;  // never saves

    // Empties the module and reads the file; a missing file reads as empty, one that cannot be
    // opened throws. The module is clean afterwards.
    void LoadFile() override;
    // When dirty: the whole file is replaced (never left half-written), then the module is clean.
    // A failure throws and keeps the module dirty; without an encoding the save is refused
    // (kErrInvalidDataToEncode).
    void SaveIfDirty() override;
    // Writes the whole module to the new place.
    virtual void SetPath(const GPathName& path);

private:
    GPathName path_;
};
