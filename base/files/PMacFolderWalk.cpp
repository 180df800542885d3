// Implements the record of one folder walk: the real path of its root and the folders entered,
// by device and inode, so that a walk never loops or leaves its tree.

#include "PMacFolderWalk.h"

#include <sys/stat.h>

#include <cstdlib>

#include "GPathName.h"
#include "GPathText.h"

namespace {

std::string RealPath(const std::string& path)
{
    if (path.empty())
        return std::string();
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return std::string();
    std::string result(resolved);
    std::free(resolved);
    return result;
}

}  // namespace

std::string PMacNativeBytes(const GPathName& path)
{
    std::u16string units;
    if (!GPathUnitsOf(path.GetNativePath(), units))
        return std::string();
    return GPathUTF8Of(units);
}

PMacFolderWalk::PMacFolderWalk(const GPathName& root) : root_(PMacNativeBytes(root))
{
}

const std::string& PMacFolderWalk::RealRoot() const
{
    if (realRoot_.empty())
        realRoot_ = RealPath(root_);
    return realRoot_;
}

bool PMacFolderWalk::Enter(const GPathName& folder)
{
    struct stat status;
    if (stat(PMacNativeBytes(folder).c_str(), &status) != 0)
        return true;
    return Enter(status.st_dev, status.st_ino);
}

bool PMacFolderWalk::Enter(dev_t device, ino_t inode)
{
    return entered_.insert({device, inode}).second;
}

bool PMacFolderWalk::Holds(const GPathName& path) const
{
    const std::string real = RealPath(PMacNativeBytes(path));
    const std::string& root = RealRoot();
    if (real.empty() || root.empty())
        return false;
    if (root == "/")
        return true;
    return real.compare(0, root.size(), root) == 0 && (real.size() == root.size() || real[root.size()] == '/');
}
