/*
 * Packs an intro's files into a ZIP by handing them to a Node script. zip_intro checks that the
 * script exists, encodes the files as one JSON text and passes it to run_node, which starts the
 * child with a pipe at each end, sends the input, collects the output and waits for the exit. The
 * order of closing, writing, reading and waiting keeps the two processes from blocking each other.
 */
#include "host/kit/intro_zip.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/common/file_bytes.h"
#include "host/kit/web_page.h"

// POSIX leaves this declaration to the program; the child is given the same environment.
extern char** environ;

namespace kit {

namespace {

// {"files":[{"path":"...","base64":"..."},...]}: the paths are the kit's
// own names, which need no escapes.
std::string files_as_json(const std::vector<IntroFile>& files) {
    std::string json = "{\"files\":[";
    for (size_t i = 0; i < files.size(); ++i)
        json += std::string(i ? "," : "") + "{\"path\":\"" + files[i].path + "\",\"base64\":\"" +
                base64(files[i].bytes) + "\"}";
    return json + "]}\n";
}

// Reads to the end of the stream, appending to `bytes`. A pipe ends only when its last write end
// is closed, so the caller must have closed its own.
void read_all(int fd, std::vector<uint8_t>& bytes) {
    uint8_t chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
}

// Runs `node script` with `input` on its standard input; its standard
// output in `output`. The script reads all its input before it writes.
bool run_node(const std::string& script, const std::string& input, std::vector<uint8_t>& output,
              std::string& error) {
    int to_node[2], from_node[2];
    // Close-on-exec keeps the child from inheriting the pipes' other ends. If it held the write
    // end of its own input, it would never see that input end. The duplicates made as descriptors
    // 0 and 1 stay open.
    if (::pipe2(to_node, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (::pipe2(from_node, O_CLOEXEC) != 0) {
        // Taken before the closes, which may change errno.
        error = std::strerror(errno);
        ::close(to_node[0]);
        ::close(to_node[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_node[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_node[1], 1);
    const char* argv[] = {"node", script.c_str(), nullptr};
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, "node", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_node[0]);
    ::close(from_node[1]);
    // posix_spawnp returns its error number instead of setting errno.
    if (spawned != 0) {
        ::close(to_node[1]);
        ::close(from_node[0]);
        error = std::string("cannot run node (the ZIP is made by Node): ") + std::strerror(spawned);
        return false;
    }
    // A script that dies early closes its end: the write then fails
    // instead of killing this program.
    struct sigaction ignore {}, previous {};
    // Set after the spawn, because an ignored signal stays ignored across exec and the child would
    // inherit it.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    // All the input goes out before any output is read. With a script that wrote early, both sides
    // could stall on full pipes.
    bool written = host::write_all(to_node[1], input.data(), input.size());
    ::close(to_node[1]);
    ::sigaction(SIGPIPE, &previous, nullptr);
    // Drained before the wait, since a child blocked on a full pipe would never exit.
    read_all(from_node[0], output);
    ::close(from_node[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Output alone proves nothing: a script that fails midway may have written part of a ZIP, so
    // callers must go by the result.
    if (!written || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "node " + script + " failed";
        return false;
    }
    return true;
}

}  // namespace

bool zip_intro(const std::vector<IntroFile>& files, const std::string& zip_dir, std::vector<uint8_t>& zip,
               std::string& error) {
    const std::string script = zip_dir + "/zip_files.js";
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(script, ignored)) {
        error = "no ZIP script at " + script + " (the build copies it there when tools/install-deps has "
                "installed the ZIP library)";
        return false;
    }
    // read_all appends, so bytes left from an earlier call would end up in front of the new ZIP.
    zip.clear();
    return run_node(script, files_as_json(files), zip, error);
}

}  // namespace kit
