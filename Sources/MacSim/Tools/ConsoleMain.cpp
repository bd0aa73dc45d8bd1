// The owner's console client: sends one command to the application running on a simulated Mac and
// prints its answer; a screenshot's picture is saved where the caller named it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "MacSim/ConsoleClient.hpp"
#include "MacSim/Sandbox.hpp"
#include "MacSim/UniqueFile.hpp"

namespace {

namespace fs = std::filesystem;
using macsim::ConsoleProtocol;
using macsim::ConsoleReply;

constexpr const char* programUsage = "usage: macsim-console SANDBOX COMMAND [ARGUMENT…]";

void print(std::FILE* stream, const std::string& text) {
    if (!text.empty())
        std::fprintf(stream, "%s\n", text.c_str());
}

int finish(const ConsoleReply& reply) {
    if (reply.status == ConsoleReply::Status::ok)
        print(stdout, reply.text);
    else
        print(stderr, "mac: " + reply.text);
    return static_cast<int>(reply.status);
}

/// What stands at the path a picture is written to.
struct Target {
    bool free = false; // nothing at all
    /// What stands there when a picture must not take its place. A symbolic link counts too: a
    /// rename would replace the link rather than write where it points, and whoever made it meant
    /// something by it.
    std::optional<std::string> other;
};

Target target(const fs::path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0)
        return {errno == ENOENT, std::nullopt}; // other failures are the write's to report
    if (S_ISREG(info.st_mode))
        return {};
    if (S_ISLNK(info.st_mode))
        return {false, "a symbolic link"};
    if (S_ISDIR(info.st_mode))
        return {false, "a folder"};
    if (S_ISFIFO(info.st_mode))
        return {false, "a named pipe"};
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return {false, "a device"};
    if (S_ISSOCK(info.st_mode))
        return {false, "a socket"};
    return {false, "no regular file"};
}

std::string refusal(const std::string& name, const std::string& kind) {
    return name + " is " + kind + "; a screenshot goes only to a new file or over a regular one.";
}

std::string writeFailure(const std::string& name, int error) {
    return "Could not write " + name + ": " + std::strerror(error) + ".";
}

/// Moves the finished picture to the file: over a regular file, or to a free name without replacing
/// whatever comes there meanwhile. The failure as a sentence.
std::optional<std::string> place(const fs::path& temporary, const fs::path& file, const std::string& name) {
    // A second look only when something took the free name between the look and the move.
    for (int look = 0; look < 2; ++look) {
        const Target found = target(file);
        if (found.other)
            return refusal(name, *found.other);
        int result = found.free
                         ? ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE)
                         : ::rename(temporary.c_str(), file.c_str());
        if (result != 0 && found.free && errno == EINVAL) { // a file system that cannot refuse to replace
            result = ::link(temporary.c_str(), file.c_str());
            if (result == 0)
                ::unlink(temporary.c_str());
        }
        if (result == 0)
            return std::nullopt;
        if (!found.free || errno != EEXIST)
            return writeFailure(name, errno);
    }
    return writeFailure(name, EEXIST);
}

/// Writes the bytes whole or not at all: a temporary file beside the target, then a rename. The
/// failure as a sentence; the target is left as it was.
std::optional<std::string> save(const fs::path& file, const std::string& name, const std::string& bytes) {
    const fs::path temporary =
        file.parent_path() / ("." + file.filename().string() + "." + std::to_string(::getpid()) + ".part");
    macsim::UniqueFile output(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!output)
        return writeFailure(name, errno);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(output.get(), bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            const int error = count < 0 ? errno : EIO;
            ::unlink(temporary.c_str());
            return writeFailure(name, error);
        }
        written += static_cast<std::size_t>(count);
    }
    if (::close(output.release()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return writeFailure(name, error);
    }
    auto failure = place(temporary, file, name);
    if (failure)
        ::unlink(temporary.c_str());
    return failure;
}

/// What is wrong with the arguments of a command, the client's own (the screenshot's file) or those
/// the console takes; none when nothing is.
std::optional<ConsoleReply> wrongArguments(const std::string& command,
                                           const std::vector<std::string>& arguments) {
    if (command != "screenshot")
        return ConsoleProtocol::checkArguments(command, arguments);
    if (arguments.size() != 1 || arguments[0].empty())
        return ConsoleReply::usage(ConsoleProtocol::usage("screenshot"));
    std::error_code error;
    if (fs::is_directory(arguments[0], error))
        return ConsoleReply::usage(arguments[0] + " is a folder; name the file to write.");
    return std::nullopt;
}

int screenshot(const fs::path& stateFolder, const std::vector<std::string>& arguments) {
    // The file is the caller's: its name never travels, the picture comes back as bytes.
    const fs::path file = arguments[0];
    // Refused before the picture is taken, and again when it is written.
    if (const auto other = target(file).other)
        return finish(ConsoleReply::failed(refusal(arguments[0], *other)));
    auto reply = macsim::ConsoleClient::send(stateFolder, {"screenshot"});
    if (reply.status != ConsoleReply::Status::ok)
        return finish(reply);
    if (reply.data.empty())
        return finish(ConsoleReply::failed("The screenshot came back empty."));
    if (const auto failure = save(file, arguments[0], reply.data))
        return finish(ConsoleReply::failed(*failure));
    print(stdout, reply.text);
    print(stdout, "Saved " + arguments[0] + ".");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        print(stderr, programUsage);
        return static_cast<int>(ConsoleReply::Status::usage);
    }
    std::error_code error;
    const fs::path root = fs::absolute(argv[1], error).lexically_normal();
    const std::vector<std::string> words(argv + 2, argv + argc);
    if (words.empty())
        return finish(ConsoleReply::usage("Which command?\n" + ConsoleProtocol::usage()));
    if (!ConsoleProtocol::knows(words[0]))
        return finish(
            ConsoleReply::usage("Unknown command \"" + words[0] + "\".\n" + ConsoleProtocol::usage()));
    // Checked before anything is sent, so wrong arguments are told alike whether an application runs or not.
    const std::vector<std::string> arguments(words.begin() + 1, words.end());
    if (const auto wrong = wrongArguments(words[0], arguments))
        return finish(*wrong);
    if (!macsim::Sandbox::isUsableRoot(root) || !fs::is_directory(root, error))
        return finish(
            {ConsoleReply::Status::unreachable, "There is no simulated Mac in " + root.string() + ".", {}});

    const fs::path stateFolder = macsim::Sandbox(root).stateFolder();
    if (words[0] == "screenshot")
        return screenshot(stateFolder, arguments);
    return finish(macsim::ConsoleClient::send(stateFolder, words));
}
