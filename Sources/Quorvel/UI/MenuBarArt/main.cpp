// Writes the menu-bar images into a folder (the application bundle's Resources): "<name>.png" at one
// pixel per point and "<name>@2x.png" at two.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "Quorvel/UI/MenuBarArt/MenuBarArt.hpp"

int main(int argc, char** argv) {
    // Wrong usage exits with 2. Failing to create the folder or to write a file exits with 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvel-menubar-art FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    // The error_code overload reports failure instead of throwing, and a folder that already
    // exists is not an error.
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "quorvel-menubar-art: could not create %s: %s\n", folder.c_str(),
                     error.message().c_str());
        return 1;
    }
    for (auto name : quorvel::MenuBarArt::names()) {
        for (int scale : {1, 2}) {
            auto image = quorvel::MenuBarArt::draw(name, scale);
            std::string file(name);
            file += scale == 1 ? ".png" : "@2x.png";
            auto failure = image.isValid() ? image.writePNG(folder / file)
                                           : std::optional<std::string>("the image could not be drawn");
            // The first failure stops the run, and files already written are left in place.
            if (failure) {
                std::fprintf(stderr, "quorvel-menubar-art: %s: %s\n", file.c_str(), failure->c_str());
                return 1;
            }
        }
    }
    return 0;
}
