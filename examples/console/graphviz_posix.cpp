// dot on POSIX systems: posix_spawnp with an argument vector, the text sent through a socket pair
// (a send that cannot raise SIGPIPE, should dot end before it has read everything).
#include <cerrno>
#include <cstring>

#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "graphviz.h"

extern char** environ;

namespace {

void send_all(int socket, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = send(socket, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // dot stopped reading: its exit status tells why
    sent += static_cast<std::size_t>(n);
  }
}

}  // namespace

t_drawn draw_with_dot(const std::string& dot_text, const std::string& format, const std::string& file,
                      std::string& why) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    why = std::strerror(errno);
    return t_drawn::failed;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 0);  // dot's standard input; the copy stays open
  std::string program = "dot";
  std::string type = "-T" + format;
  std::string output = "-o";
  std::string target = file;
  char* arguments[] = {program.data(), type.data(), output.data(), target.data(), nullptr};
  pid_t child = 0;
  const int started = posix_spawnp(&child, "dot", &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  if (started != 0) {
    close(ends[0]);
    why = std::strerror(started);
    return started == ENOENT ? t_drawn::not_installed : t_drawn::failed;
  }
  send_all(ends[0], dot_text);
  close(ends[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      why = std::strerror(errno);
      return t_drawn::failed;
    }
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return t_drawn::done;
  why = WIFEXITED(status) ? "dot ended with status " + std::to_string(WEXITSTATUS(status))
                          : "dot ended by signal " + std::to_string(WTERMSIG(status));
  return t_drawn::failed;
}
