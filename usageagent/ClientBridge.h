// Declares the bridge between the tracker and the usage-analytics client: the calls the tracker
// makes and the completion function the client reports to.

#pragma once

#include <cstdint>
#include <string>

class TrackerConfig;

// Receives the usage-analytics client's report (its status code); the tracker passes null.
typedef void (*ClientCompletionFunction)(int32_t status);

// The calls the tracker makes on the usage-analytics client. Texts are UTF-8 bytes; none of the
// calls waits for or looks at the client's result.
void ClientInitialize(const TrackerConfig& config);
void ClientStart(TrackerConfig config, ClientCompletionFunction completion, bool synchronize, bool inProductMessages);
void ClientStopAndSync(int32_t timeoutSeconds, ClientCompletionFunction completion);
void ClientTrackEvent(const std::string& category, const std::string& name, ClientCompletionFunction completion,
                      double value);
void ClientSetPrivacyMode(int32_t mode, ClientCompletionFunction completion);
void ClientSetCustomProperty(const std::string& value, int32_t index, ClientCompletionFunction completion);
// The agent's loop stores each pass's records together, and waits at its end for the last
// synchronisation, which otherwise runs beside the loop.
void ClientBeginRecordGroup();
void ClientCommitRecordGroup();
void ClientWaitForSynchronization();
