/*
 * Starts a program with posix_spawn. Its standard input comes from /dev/null, its output and
 * errors both go to one descriptor, and it can optionally start in a given folder. Every signal's
 * disposition is reset to the default and nothing is blocked. The setup object owns the file
 * actions and attributes for one start, and the caller gets back the child's pid or the spawn
 * error number.
 */
#include "MacSim/Spawn.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cstring>

namespace macsim {

namespace {

/// The file actions and attributes of one start, released however it ends.
class SpawnSetup {
public:
    SpawnSetup(int output, const std::optional<std::filesystem::path>& folder) {
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        // Output and errors share the one descriptor, so their text interleaves in the order it is
        // written.
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
        if (folder)
            posix_spawn_file_actions_addchdir_np(&actions, folder->c_str());
        posix_spawnattr_init(&attributes);
        sigset_t all;
        sigset_t none;
        // Every signal, the C library's own included: sigfillset leaves those out, and posix_spawn
        // would then start the program with them ignored.
        std::memset(&all, 0xff, sizeof all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        // An empty mask means the child starts with no signals blocked, whatever the calling
        // thread blocks.
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

} // namespace

// The pointers point into `texts`, so `texts` must outlive the returned list and stay unchanged.
// The trailing null ends the list, as exec-style calls expect.
std::vector<char*> cStrings(const std::vector<std::string>& texts) {
    std::vector<char*> list;
    for (const auto& text : texts)
        list.push_back(const_cast<char*>(text.c_str()));
    list.push_back(nullptr);
    return list;
}

Spawned spawnProcess(const std::string& program, const std::vector<std::string>& argv,
                     const std::vector<std::string>& environment, int output,
                     const std::optional<std::filesystem::path>& folder) {
    SpawnSetup setup(output, folder);
    Spawned spawned;
    // posix_spawn returns an error number and does not set errno. Both temporary pointer lists
    // live until the end of this full expression, which covers the call.
    spawned.error = ::posix_spawn(&spawned.pid, program.c_str(), &setup.actions, &setup.attributes,
                                  cStrings(argv).data(), cStrings(environment).data());
    if (spawned.error != 0)
        spawned.pid = 0;
    return spawned;
}

} // namespace macsim
