// What the host and its start service say to each other over their socket: length-prefixed frames, one
// request (a desktop entry's path) and, for each, a frame that says the service has taken it (before it
// starts anything) and one answer (started, or why not), and after the answer to a launch that started, one
// note once its first second is known: the application's launch failed within it, or it did not.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// The longest frame either side takes; a longer one ends the conversation.
constexpr std::size_t kMaxStartFrame = 64 * 1024;

// Writes one frame of at most `maxBytes`; false when the other side is gone (never raises SIGPIPE).
bool sendFrame(int socket, std::string_view payload, std::size_t maxBytes);
// Reads one frame of at most `maxBytes`, waiting at most `timeoutMs` (negative: for ever); nullopt at the end
// of the conversation, on a time-out, an error or a frame past the bound. `timedOut` (when given) says which.
std::optional<std::string> receiveFrame(int socket, int timeoutMs, std::size_t maxBytes,
                                        bool* timedOut = nullptr);

// Writes one frame; false when the other side is gone (never raises SIGPIPE).
bool sendStartFrame(int socket, std::string_view payload);
// Reads one frame, waiting at most `timeoutMs` (negative: for ever); nullopt at the end of the conversation,
// on a time-out, an error or a frame past the bound. `timedOut` (when given) says which.
std::optional<std::string> receiveStartFrame(int socket, int timeoutMs, bool* timedOut = nullptr);

// The frame the service sends as soon as it has read a request, before it starts the application: a request
// the host sent but never saw taken was not acted on.
std::string takenFrame();
bool isTakenFrame(const std::string& frame);

// The answer to one request: "1" when the application was started, else "0" and the reason.
std::string startAnswer(bool started, const std::string& error);
// Reads an answer back; false with the reason in `error` for a refusal.
bool readStartAnswer(const std::string& answer, std::string* error);

// A note on how the first second of a started launch went. `request` counts the requests the service
// received, from 1.
struct LaunchNote {
  std::uint64_t request{0};
  std::string failure;  // empty: the launch did not fail within its first second
};
// How long after its start a launch is watched for a failure.
constexpr int kLaunchWatchMs = 1000;
std::string launchNoteFrame(const LaunchNote& note);
// The note in a frame, or nullopt when the frame is not a note (an answer, or nothing the protocol knows).
std::optional<LaunchNote> readLaunchNote(const std::string& frame);

// The service's side: answers requests on `socket` until the host closes it, and watches each launch it
// started for its first second. Returns the process's exit status.
int serveStarts(int socket);

}  // namespace host
