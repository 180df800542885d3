// Implements exclusive creation of files and folders through O_EXCL and mkdir, without following
// a symbolic link at the final name.

#include "PMacExclusiveCreate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "compat/macos/FileErrorsCompat.h"
#include "base/messages/GExceptionContext.h"
#include "GPathName.h"
#include "PMacFileSystem.h"
#include "PMacFolderWalk.h"

namespace {

// Returns 0 when the item was made, EEXIST when the name is taken, else the error number.
int MakeFile(const std::string& path)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    close(fd);
    return 0;
}

int MakeFolder(const std::string& path)
{
    return mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
}

bool Create(const GPathName& path, int (*make)(const std::string&))
{
    GExceptionContextScope context(path);
    const std::string native = PMacNativeBytes(path);
    if (native.empty())
        PMacThrowIfError(bdNamErr);
    const int error = make(native);
    path.ResetFileRef();
    if (error == EEXIST)
        return false;
    PMacThrowIfError(FSCompatErrorFromErrno(error));
    return true;
}

}  // namespace

bool PMacCreateNewFile(const GPathName& path)
{
    return Create(path, MakeFile);
}

bool PMacCreateNewFolder(const GPathName& path)
{
    return Create(path, MakeFolder);
}
