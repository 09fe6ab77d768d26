/*
 * Launches xdg-open for an address that passes the check and returns without waiting, keeping the
 * child's pid in a list that the next accepted call sweeps first.
 */
#include "platform/native/open_page_native.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/base/log.h"
#include "platform/services/device.h"

extern char** environ;

namespace bf {

namespace {
// Children not yet reaped. xdg-open returns quickly, but the game must not wait for it, so each
// call collects whichever earlier ones have ended.
std::vector<pid_t>& Children() {
  static std::vector<pid_t> children;
  return children;
}

void ReapEnded() {
  std::vector<pid_t>& children = Children();
  for (std::size_t i = 0; i < children.size();) {
    int status = 0;
    const pid_t r = waitpid(children[i], &status, WNOHANG);
    // waitpid gives 0 for a child still running, which stays listed; ECHILD means no such child is
    // left to wait for.
    if (r == children[i] || (r < 0 && errno == ECHILD)) {
      // The last pid fills the gap and i stays put to test it next: [7, 8, 9] with 7 ended becomes
      // [9, 8].
      children[i] = children.back();
      children.pop_back();
    } else {
      ++i;
    }
  }
}
}  // namespace

bool OpenPageNative(const std::string& address) {
  if (!IsOpenablePageAddress(address)) {
    Log("refused to open \"" + PrintableAddress(address) + "\"");
    return false;
  }
  ReapEnded();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

  // argv takes non-const pointers, hence these local copies.
  std::string program = "xdg-open";
  std::string argument = address;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  // The error comes back as the result, not in errno; 0 says nothing about whether the page
  // opened.
  const int rc = posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);

  if (rc != 0) {
    if (rc == ENOENT) {
      Log("open page: xdg-open was not found on PATH; not opened: " + address);
    } else {
      Log("open page: xdg-open could not be started (" + std::string(std::strerror(rc)) + "); not opened: " + address);
    }
    return false;
  }
  Children().push_back(pid);
  return true;
}

}  // namespace bf
