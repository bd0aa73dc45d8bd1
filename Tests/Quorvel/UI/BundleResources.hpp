#pragma once

#include <filesystem>

// The menu-bar images as the build draws them into the bundle.
inline const std::filesystem::path resources = QUORVEL_BUNDLE_RESOURCES;
