// The owner's console client: sends one command to the application running on a simulated Mac and
// prints its answer; a screenshot's picture is saved where the caller named it.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "MacSim/ConsoleClient.hpp"
#include "MacSim/Sandbox.hpp"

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

/// Writes the bytes whole or not at all: a temporary file beside the target, then a rename.
std::optional<std::string> save(const fs::path& file, const std::string& bytes) {
    const fs::path temporary =
        file.parent_path() / ("." + file.filename().string() + "." + std::to_string(::getpid()) + ".part");
    macsim::UniqueFile output(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!output)
        return std::strerror(errno);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(output.get(), bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            const int error = count < 0 ? errno : EIO;
            ::unlink(temporary.c_str());
            return std::strerror(error);
        }
        written += static_cast<std::size_t>(count);
    }
    if (::close(output.release()) != 0 || ::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return std::strerror(error);
    }
    return std::nullopt;
}

int screenshot(const fs::path& stateFolder, const std::vector<std::string>& arguments) {
    if (arguments.size() != 1 || arguments[0].empty())
        return finish(ConsoleReply::usage(ConsoleProtocol::usage("screenshot")));
    // The file is the caller's: its name never travels, the picture comes back as bytes.
    const fs::path file = arguments[0];
    std::error_code error;
    if (fs::is_directory(file, error))
        return finish(ConsoleReply::usage(arguments[0] + " is a folder; name the file to write."));
    auto reply = macsim::ConsoleClient::send(stateFolder, {"screenshot"});
    if (reply.status != ConsoleReply::Status::ok)
        return finish(reply);
    if (reply.data.empty())
        return finish(ConsoleReply::failed("The screenshot came back empty."));
    if (const auto error = save(file, reply.data))
        return finish(ConsoleReply::failed("Could not write " + arguments[0] + ": " + *error + "."));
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
    if (!macsim::Sandbox::isUsableRoot(root) || !fs::is_directory(root, error))
        return finish(
            {ConsoleReply::Status::unreachable, "There is no simulated Mac in " + root.string() + ".", {}});

    const fs::path stateFolder = macsim::Sandbox(root).stateFolder();
    if (words[0] == "screenshot")
        return screenshot(stateFolder, {words.begin() + 1, words.end()});
    return finish(macsim::ConsoleClient::send(stateFolder, words));
}
