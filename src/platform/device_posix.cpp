// The native backend of ShowUrlToPlayer (platform/device.h): xdg-open, when there is a display.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/device.h"
#include "platform/log.h"

namespace ml {

bool ShowUrlToPlayer(const std::string& url) {
  // Headless runs and tests have no one to show a browser to.
  const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  if (!display || std::getenv("ML_NO_URL_OPENER")) {
    Debug::Log("device: would open ", url, " (no display)");
    return true;
  }
  Debug::Log("device: opening ", url);
  // Two forks, so the opener is never left a zombie; exec without a shell, so the address is
  // one argument whatever it holds.
  const pid_t child = fork();
  if (child < 0) {
    Debug::LogWarning("device: cannot start the browser");
    return false;
  }
  if (child == 0) {
    if (fork() == 0) {
      const int devnull = open("/dev/null", O_RDWR);
      if (devnull >= 0) {
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
      }
      const char* argv[] = {"xdg-open", url.c_str(), nullptr};
      execvp("xdg-open", const_cast<char* const*>(argv));
      _exit(127);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return true;
}

}  // namespace ml
