// Implements starting the recording SMTP server and reading the messages it kept.
#include "tests/network/support/SmtpRecorder.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace networktest {

SmtpRecorder::SmtpRecorder(const SmtpOptions& options) : folder_("smtp")
{
    std::vector<std::string> arguments = {"/usr/bin/python3", NETWORK_TEST_SUPPORT_DIR "/smtp_recorder.py",
                                          folder_.Path()};
    if (!options.login.empty())
        arguments.insert(arguments.end(), {"--login", options.login});
    if (!options.certificate.empty())
        arguments.insert(arguments.end(), {"--cert", options.certificate, "--key", options.key});
    if (options.implicitTls)
        arguments.push_back("--implicit-tls");
    std::string line;
    if (process_.Start(arguments, &line))
        port_ = std::atoi(line.c_str());
}

std::vector<ReceivedMessage> SmtpRecorder::Messages() const
{
    std::vector<ReceivedMessage> messages;
    for (int i = 1;; ++i) {
        std::string stem = folder_.File("message" + std::to_string(i));
        std::string envelope = test_support::ReadFile(stem + ".json");
        if (envelope.empty())
            break;
        messages.push_back({test_support::ReadFile(stem + ".eml"), envelope});
    }
    return messages;
}

}  // namespace networktest
