// Ghostscript as an independent interpreter of the PostScript output.
#include "testing/postscript/gsrunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace {

// write may take only part of the data, so the loop goes on with the rest. Any error or a zero
// count gives up.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Empty lines and a CR before the line end are dropped, so the checks below compare bare messages.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace

// Looks for an executable gs in each PATH directory without running it; an unset PATH means not
// available.
bool GhostscriptAvailable() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string dirs(path);
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    // The last directory has no colon after it; taking the end of the string puts `start` past the
    // size and ends the loop.
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/gs";
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

GsRun RunGhostscript(std::string_view job, const std::string& device, int timeoutSeconds,
                     const std::string& outputFile) {
  // An early return hands back the defaults, with `started` false, which GsProblems turns into "gs
  // did not start".
  GsRun run;
  // mkstemp writes the real name over the X's, so this has to be a writable array.
  char path[] = "/tmp/kvps-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return run;
  bool written = WriteAll(fd, job);
  close(fd);
  if (!written) {
    unlink(path);
    return run;
  }
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0) return run;
  if (pipe(errPipe) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With /dev/null as its input, gs cannot wait for or consume the input of the test program.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  posix_spawn_file_actions_addclose(&actions, outPipe[0]);
  posix_spawn_file_actions_addclose(&actions, errPipe[0]);
  // argv holds pointers into these strings, so they are named variables that live past the spawn
  // call.
  std::string deviceArg = "-sDEVICE=" + device;
  // The job is a file name, never text on the command line.
  std::string fileArg = path;
  std::string outputArg = "-sOutputFile=" + outputFile;
  // -dNOPAUSE and -dBATCH keep gs from waiting after a page or at the end of the job. Without an
  // output file, -dQUIET fills the slot and only repeats -q, as a null there would end the list
  // early.
  char* argv[] = {const_cast<char*>("gs"),
                  const_cast<char*>("-q"),
                  const_cast<char*>("-dSAFER"),
                  const_cast<char*>("-dNOPAUSE"),
                  const_cast<char*>("-dBATCH"),
                  deviceArg.data(),
                  outputFile.empty() ? const_cast<char*>("-dQUIET") : outputArg.data(),
                  const_cast<char*>("-f"),
                  fileArg.data(),
                  nullptr};
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, "gs", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write ends. While it held them, the reads below would never see the
  // end of the output and each run would last until the deadline.
  close(outPipe[1]);
  close(errPipe[1]);
  if (rc != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    unlink(path);
    return run;
  }
  run.started = true;
  // One deadline covers the whole run, so a job that keeps printing cannot extend it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  // Both pipes are watched together. Draining one to its end first could leave gs blocked on the
  // other once that one is full.
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open = 2;
  while (open > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      run.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    // The wait is recomputed each round. When poll times out no events are set, and the next round
    // takes the time-out branch.
    int ready = poll(fds, 2, static_cast<int>(left));
    if (ready < 0) break;
    for (int k = 0; k < 2; ++k) {
      // A closed pipe may report only a hang-up without POLLIN; the read then returns 0 and the
      // pipe is retired.
      if (fds[k].fd < 0 || (fds[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buffer[4096];
      ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[k]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[k].fd);
        // poll ignores entries with a negative descriptor.
        fds[k].fd = -1;
        --open;
      }
    }
  }
  for (pollfd& p : fds)
    if (p.fd >= 0) close(p.fd);
  int status = 0;
  // Collects the child, including one killed above, so that no zombie is left.
  waitpid(pid, &status, 0);
  // A gs ended by a signal has no exit code and gets -1, so GsProblems reports it as well as the
  // time-out.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  unlink(path);
  return run;
}

std::vector<GsBox> HiResBoxes(const GsRun& run) {
  std::vector<GsBox> boxes;
  for (const std::string& line : Lines(run.err)) {
    GsBox b;
    // In the format "%%%%" stands for the two percent signs of the line. Lines without all four
    // numbers are skipped.
    if (std::sscanf(line.c_str(), "%%%%HiResBoundingBox: %lf %lf %lf %lf", &b.llx, &b.lly, &b.urx,
                    &b.ury) == 4)
      boxes.push_back(b);
  }
  return boxes;
}

std::vector<std::string> GsProblems(const GsRun& run, int pages, const std::string& device) {
  std::vector<std::string> problems;
  if (!run.started) return {"gs did not start"};
  if (run.timedOut) problems.push_back("gs timed out");
  if (run.exitCode != 0) problems.push_back("gs exit code " + std::to_string(run.exitCode));
  std::vector<std::string> err = Lines(run.err);
  // The bbox device prints two lines a page, so 3 pages expect 6. With other devices every stderr
  // line is a problem.
  size_t expected = device == "bbox" ? 2u * static_cast<size_t>(pages) : 0u;
  size_t boxes = 0;
  for (const std::string& line : err) {
    bool box = line.rfind("%%BoundingBox:", 0) == 0 || line.rfind("%%HiResBoundingBox:", 0) == 0;
    if (box && device == "bbox") {
      ++boxes;
      continue;
    }
    problems.push_back("stderr: " + line);
  }
  if (boxes != expected)
    problems.push_back(std::to_string(boxes) + " bounding-box lines for " + std::to_string(pages) +
                       " pages");
  std::vector<std::string> out = Lines(run.out);
  int page = 0;
  for (const std::string& line : out) {
    // Pages must come in order from 1. If page 2 is announced first, it is reported as a stray
    // line and the count stays at 0.
    if (line == "%%[Page: " + std::to_string(page + 1) + "]%%") {
      ++page;
    } else if (line != "%%[LastPage]%%") {
      problems.push_back("stdout: " + line);
    }
  }
  if (page != pages)
    problems.push_back(std::to_string(page) + " page messages for " + std::to_string(pages));
  if (out.empty() || out.back() != "%%[LastPage]%%")
    problems.push_back("stdout does not end with %%[LastPage]%%");
  return problems;
}

namespace {

// One "P5" image of a concatenation from `at`, 8 bits a pixel; false when
// the header or the pixels are not there.
bool ReadPgm(const std::string& file, size_t* at, GsInk* ink) {
  // `*at` must lie within the file, and it moves past the image only on success.
  size_t i = *at;
  if (file.compare(i, 2, "P5") != 0) return false;
  i += 2;
  long values[3] = {0, 0, 0};
  for (long& value : values) {
    // A comment runs to its line end. Without one, find returns npos, which ends the loop and
    // makes the next check fail.
    while (i < file.size() && (std::isspace(static_cast<unsigned char>(file[i])) || file[i] == '#'))
      i = file[i] == '#' ? file.find('\n', i) : i + 1;
    if (i >= file.size() || !std::isdigit(static_cast<unsigned char>(file[i]))) return false;
    while (i < file.size() && std::isdigit(static_cast<unsigned char>(file[i])))
      value = value * 10 + (file[i++] - '0');
  }
  ++i;  // the one white-space character before the pixels
  const long width = values[0], height = values[1];
  // Only a maximum of 255, one byte a pixel, is read. The min keeps the subtraction from wrapping
  // when the file ends right after the header and `i` is one past the end.
  if (values[2] != 255 || width <= 0 || height <= 0 ||
      file.size() - std::min(file.size(), i) < size_t(width) * size_t(height))
    return false;
  const auto* p = reinterpret_cast<const unsigned char*>(file.data()) + i;
  for (long y = 0; y < height; ++y) {
    for (long x = 0; x < width; ++x, ++p) {
      if (*p == 255) continue;
      ink->darkness += 255u - *p;
      // Columns need a minimum and a maximum, as each row starts again at the left. Rows only go
      // down, so the first row with ink is the top and the latest one the bottom.
      if (ink->left < 0 || x < ink->left) ink->left = int(x);
      if (x > ink->right) ink->right = int(x);
      if (ink->top < 0) ink->top = int(y);
      ink->bottom = int(y);
    }
  }
  *at = i + size_t(width) * size_t(height);
  return true;
}

}  // namespace

// Renders all pages into one temporary file as images laid end to end, then measures them one by
// one. `error` is written only on failure, so the caller should pass it in empty.
std::vector<GsInk> RenderInk(std::string_view job, std::string* error) {
  char path[] = "/tmp/kvps-ink-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    *error = "no file for the rendering";
    return {};
  }
  // Only the name is needed; gs opens the file itself.
  close(fd);
  const GsRun run = RunGhostscript(job, "pgmraw", 60, path);
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  unlink(path);
  if (!run.started || run.timedOut || run.exitCode != 0) {
    *error = "gs failed: " + run.err.substr(0, 2000);
    return {};
  }
  std::vector<GsInk> pages;
  // Each ReadPgm call moves `at` to the next image. One unreadable page discards the pages before
  // it too.
  for (size_t at = 0; at < file.size();) {
    GsInk ink;
    if (!ReadPgm(file, &at, &ink)) {
      *error = "the rendering of page " + std::to_string(pages.size() + 1) + " cannot be read";
      return {};
    }
    pages.push_back(ink);
  }
  if (pages.empty()) *error = "no page rendered";
  return pages;
}

std::string TbcpUnquote(std::string_view bytes) {
  if (!bytes.empty() && bytes.front() == '\x04') bytes.remove_prefix(1);
  if (bytes.substr(0, 2) == "\x01M") bytes.remove_prefix(2);
  // This comes before the unquoting, so a quoted 0x04, which is sent as 0x01 0x44, is not taken
  // for the end mark.
  if (!bytes.empty() && bytes.back() == '\x04') bytes.remove_suffix(1);
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    // For example 0x01 0x44 becomes 0x04. A lone 0x01 as the last byte has nothing to combine with
    // and is kept.
    if (bytes[i] == '\x01' && i + 1 < bytes.size()) {
      out += static_cast<char>(bytes[++i] ^ 0x40);
    } else {
      out += bytes[i];
    }
  }
  return out;
}
