#include "FileStreamTestSupport.h"

#include <sys/wait.h>
#include <unistd.h>

#include "base/streams/GFileBase.h"

namespace file_stream_test {

FileHolder::FileHolder(const std::string& path, uint32_t mode)
{
    int opened[2];
    int release[2];
    if (pipe(opened) != 0 || pipe(release) != 0)
        return;
    child_ = fork();
    if (child_ == 0) {
        close(opened[0]);
        close(release[1]);
        char answer = '0';
        GFileBase<PUNIXFileImp> file(GPathName(path.c_str()), false);
        try {
            file.OpenOnce(mode);
            answer = '1';
        } catch (...) {
        }
        (void)!write(opened[1], &answer, 1);
        char end;
        while (read(release[0], &end, 1) > 0) {
        }
        _exit(0);
    }
    close(opened[1]);
    close(release[0]);
    release_ = release[1];
    char answer = '0';
    open_ = read(opened[0], &answer, 1) == 1 && answer == '1';
    close(opened[0]);
}

FileHolder::~FileHolder()
{
    if (release_ != -1)
        close(release_);
    if (child_ > 0)
        waitpid(child_, nullptr, 0);
}

}  // namespace file_stream_test
