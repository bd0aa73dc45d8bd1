/*
 * Installs two sh scripts at /usr/bin/open and /usr/bin/hdiutil of the sandbox. Each is prefixed
 * with a shebang and a root= line holding the quoted sandbox folder, so the bodies reach every
 * file through $root. log reads back the lines a tool appended under the state folder "tools".
 */
#include "MacSim/SimRelaunchTools.hpp"

#include <filesystem>
#include <fstream>

namespace macsim {

namespace fs = std::filesystem;

namespace {

// Single-quotes a text for sh, turning each ' into '\'' (close, escaped quote, reopen). Example:
// it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Refuses relative paths and any path with a ".." component. It logs the path before launching,
// then starts the first regular executable file in glob order, in the background and detached from
// its standard streams. If there is none, it exits 1, but the path is already logged.
const char* openScript =
    R"(# Stand-in for open on the simulated Mac: opens an application bundle given by its Mac path.
if [ $# -ne 1 ]; then echo "Usage: open <application>" >&2; exit 1; fi
case "$1" in
  */..|*/../*) echo "The file $1 does not exist." >&2; exit 1 ;;
  /*) ;;
  *) echo "The file $1 does not exist." >&2; exit 1 ;;
esac
bundle="$root$1"
if [ ! -d "$bundle" ]; then echo "The file $1 does not exist." >&2; exit 1; fi
mkdir -p "$root/.macsim/tools"
printf '%s\n' "$1" >> "$root/.macsim/tools/open.log"
for program in "$bundle"/Contents/MacOS/*; do
  if [ -f "$program" ] && [ -x "$program" ]; then
    "$program" </dev/null >/dev/null 2>&1 &
    exit 0
  fi
done
echo "The application $1 cannot be opened." >&2
exit 1
)";

// Accepts only a single name directly under /Volumes and rejects "." and ".." components. It
// removes both the volume folder and the volume table's file of that name.
const char* hdiutilScript = R"(# Stand-in for hdiutil on the simulated Mac: detach only.
if [ "$1" != detach ] || [ -z "$2" ]; then echo "Usage: hdiutil detach <mount point> [-quiet]" >&2; exit 1; fi
point="$2"
name="${point#/Volumes/}"
case "$point" in
  */..|*/../*|*/.|*/./*) name="" ;;
  /Volumes/*) ;;
  *) name="" ;;
esac
case "$name" in */*) name="" ;; esac
if [ -z "$name" ] || [ ! -d "$root$point" ]; then
  echo "hdiutil: detach failed - No such file or directory" >&2
  exit 1
fi
mkdir -p "$root/.macsim/tools"
printf 'detach %s\n' "$point" >> "$root/.macsim/tools/hdiutil.log"
rm -rf "$root$point"
rm -f "$root/.macsim/volumes/$name"
if [ "$3" != -quiet ]; then echo "\"$point\" ejected."; fi
exit 0
)";

bool writeTool(const SimPathMap& paths, const std::string& name, const char* body) {
    fs::path file = paths.real("/usr/bin/" + name);
    std::error_code error;
    // The error is not checked here. A missing folder makes the stream fail below instead.
    fs::create_directories(file.parent_path(), error);
    {
        std::ofstream stream(file, std::ios::trunc);
        stream << "#!/bin/sh\nroot=" << quoted(paths.root().string()) << "\n" << body;
        // flush is false when the file could not be opened or written.
        if (!stream.flush())
            return false;
    }
    // Mode 755, so the scripts can be run as programs.
    fs::permissions(file,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    error);
    return !error;
}

} // namespace

bool SimRelaunchTools::install(const SimPathMap& paths) {
    // open is written first, and a failure there leaves hdiutil unwritten.
    return writeTool(paths, "open", openScript) && writeTool(paths, "hdiutil", hdiutilScript);
}

std::vector<std::string> SimRelaunchTools::log(const SimPathMap& paths, const std::string& tool) {
    std::vector<std::string> lines;
    // A tool that has not run has no log, and gives an empty list.
    std::ifstream stream(paths.state("tools") / (tool + ".log"));
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

} // namespace macsim
