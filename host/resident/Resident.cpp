#include "resident/Resident.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Host.h"
#include "display/DisplayFactory.h"
#include "platform/services/AppCatalogue.h"
#include "render/Renderer.h"
#include "resident/ControlSocket.h"
#include "resident/EndSignals.h"
#include "resident/ResidentLoop.h"

namespace host {

namespace {

Host* runningHost = nullptr;

// The display's connection broke where its library ends the process: what was written is flushed first.
void settleBeforeExit() {
  if (runningHost) runningHost->settleWrites();
}

}  // namespace

int runResident(Options options) {
  std::string error;
  const auto folder = control::folder(&error);
  if (!folder) {
    say(error);
    return 1;
  }
  ControlServer server;
  pid_t running = 0;
  if (!server.listen(*folder, &error, &running)) {
    say(error);
    return 1;
  }
  // From here on a command may wait in the socket's queue: when the host cannot go on, it hears why.
  const auto fail = [&server](const std::string& message, int status) {
    say(message);
    std::string line = "error: " + message;
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    server.failAll(line);
    return status;
  };
  if (!installEndSignals())
    return fail(std::string("cannot install the signal handlers: ") + std::strerror(errno), 1);

  const std::unique_ptr<Display> display = openDisplay(&error);
  if (!display) return fail(error, 1);
  display->whenLost(settleBeforeExit);
  const auto wanted = options.output ? std::optional(std::to_string(*options.output)) : std::nullopt;
  const auto output = display->chooseOutput(wanted, &error);
  // An output the option names that the display does not have is a bad option.
  if (!output) return options.output ? fail("option --output: " + error, 2) : fail(error, 1);
  const double scale = options.scaleGiven ? options.scale : output->scale;
  options.screen = ljp::Size{output->width / scale, output->height / scale};
  options.orientation = 1;
  if (!options.catalogueGiven) options.catalogue = "xdg";

  Host host(options);
  installSnapshotProvider();
  if (!host.start(&error)) return fail(error, 2);
  setDesktopPicture(nullptr);
  // Read now, so that the first trigger does not wait for every desktop entry.
  ljp::ApplicationList::sharedApplicationList().applicationsFilteredUsingPredicate();
  runningHost = &host;
  say("resident on output " + std::to_string(output->index) + " (" + std::to_string(output->width) + "x" +
      std::to_string(output->height) + ", " + std::to_string(scale).substr(0, 4) +
      " pixels per point), listening on " + server.socketPath());
  const int status = ResidentLoop(host, *display, server, *output, options).run();
  // The display's picture may borrow the display's memory, which goes before the picture would.
  setDesktopPicture(nullptr);
  host.settleWrites();
  runningHost = nullptr;
  return status;
}

}  // namespace host
