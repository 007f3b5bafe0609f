/*
 * Starts other programs with their standard streams on /dev/null and no other inherited
 * descriptors, and either waits for them to exit or leaves a detached thread to reap them. Spawn
 * builds the file actions through SpawnActions and the argument vector, then hands both to
 * posix_spawnp with the caller's environment. RunProcessAndWait and StartDetachedProcess differ
 * only in which thread calls WaitForExit. SplitCommandLine stands apart from the spawning path and
 * keeps no state between calls.
 */
#include "platform/Process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "platform/ThreadName.h"

// The calling process's environment, handed unchanged to each spawned program.
extern char** environ;

namespace {

// Only these four characters separate arguments; other whitespace, such as a form feed, stays part
// of an argument.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Owner of the spawn file actions, so that every return path destroys them.
class SpawnActions {
public:
    // ok_ records whether init succeeded, so the destructor never destroys uninitialised actions
    // and isolate refuses to add to them.
    SpawnActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
    ~SpawnActions() {
        if (ok_) posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    // Standard streams on /dev/null, every other descriptor closed: the tool must not
    // hold the program's sockets or files open, nor read the terminal.
    bool isolate() {
        if (!ok_) return false;
        // The actions run in the child in this order, so descriptors 0, 1 and 2 become /dev/null
        // before everything from 3 up is closed; any failed add makes isolate return false and
        // Spawn give up.
        return posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0) == 0 &&
               posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0) == 0 &&
               posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0) == 0 &&
               posix_spawn_file_actions_addclosefrom_np(&actions_, 3) == 0;
    }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
    bool ok_ = false;
};

// Blocks until pid ends and maps its status to one number: the exit code, 128 plus the signal
// number when killed (signal 9 gives 137), or -1 when waitpid fails or the status is neither.
int WaitForExit(pid_t pid) {
    int status = 0;
    // A signal arriving during the wait makes waitpid fail with EINTR; that case is retried rather
    // than reported.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    // i is advanced by hand because a run of backslashes consumes several characters at once.
    size_t i = 0;
    while (i < commandLine.size()) {
        char c = commandLine[i];
        // Blanks inside quotes fall through and are appended; outside quotes they end the current
        // argument only when one has begun, so runs of blanks give no empty arguments.
        if (IsBlank(c) && !quoted) {
            if (inArgument) arguments.push_back(current);
            current.clear();
            inArgument = false;
            ++i;
            continue;
        }
        // Any non-blank starts an argument, so a lone pair of quotes yields one empty argument.
        inArgument = true;
        if (c == '\\') {
            // Measures the whole run: three backslashes then a quote append one backslash and a
            // literal quote, while two backslashes then a quote append one backslash and leave the
            // quote to toggle quoting.
            size_t run = commandLine.find_first_not_of('\\', i);
            size_t count = (run == std::string::npos ? commandLine.size() : run) - i;
            bool beforeQuote = run != std::string::npos && commandLine[run] == '"';
            // The run is not followed by a quote (including a run at the end of the string), so
            // every backslash is kept as it is.
            if (!beforeQuote) {
                current.append(count, '\\');
                i += count;
                continue;
            }
            current.append(count / 2, '\\');
            i += count;
            if (count % 2 == 1) {
                current += '"';
                ++i;
            }
            continue;
        }
        // A quote only toggles quoting and is dropped, so a"b c" gives the single argument ab c.
        if (c == '"') {
            quoted = !quoted;
        } else {
            current += c;
        }
        ++i;
    }
    // The last argument has no trailing blank to push it; an unterminated quote simply runs to the
    // end of the string.
    if (inArgument) arguments.push_back(current);
    return arguments;
}

namespace {

// Starts the program isolated as RunProcessAndWait describes; -1 when it cannot start.
pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments) {
    SpawnActions actions;
    if (!actions.isolate()) return -1;
    std::vector<char*> argv;
    // argv[0] is the program string as given, and the vector ends with the null pointer exec
    // requires; the pointers borrow from program and arguments, which outlive the call.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawnp searches PATH only for a name without "/", as execvp does.
    if (posix_spawnp(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

}  // namespace

bool RunProcessAndWait(const std::string& program, const std::vector<std::string>& arguments,
                       int* exitStatus) {
    const pid_t pid = Spawn(program, arguments);
    // A spawn failure returns false and leaves *exitStatus untouched; a failed wait still returns
    // true, with -1 stored.
    if (pid < 0) return false;
    int status = WaitForExit(pid);
    if (exitStatus) *exitStatus = status;
    return true;
}

bool StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments) {
    const pid_t pid = Spawn(program, arguments);
    if (pid < 0) return false;
    // Reaped when it ends, so that it leaves no zombie behind; it may outlive us.
    std::thread([pid] {
        // The lambda holds its own copy of pid, so it needs nothing from this call once detached.
        SetCurrentThreadName("plat/reaper");
        WaitForExit(pid);
    }).detach();
    return true;
}
