// Starts one of the host's service programs (the start service, the icon service): a small process that
// speaks to the host over a socket pair and shares nothing else with it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace host {

struct ServiceProcess {
  int socket{-1};  // the host's end, close-on-exec
  pid_t pid{0};
};

// Whether the service's standard error is the host's (where it says why it cannot go on) or /dev/null.
enum class ServiceErrors { ToHost, Discarded };

// Runs `program` as `name`: its end of the socket as descriptor 3, /dev/null as its standard input and output
// (a reader of the host's pipes sees their end when the host ends, whatever the service does), and nothing
// else of the host's. Nothing when the socket or the process cannot be made.
std::optional<ServiceProcess> startServiceProcess(const std::string& program, const char* name,
                                                  ServiceErrors errors);

}  // namespace host
