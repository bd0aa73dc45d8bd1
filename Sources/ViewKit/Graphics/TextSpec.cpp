/*
 * Joins a spec's runs into one string, and hashes specs for the layout cache by folding every
 * field that equality compares into one seed.
 */
#include "ViewKit/Graphics/TextSpec.hpp"

namespace viewkit {

std::string TextSpec::text() const {
    std::string all;
    for (const auto& run : runs)
        all += run.text;
    return all;
}

} // namespace viewkit

namespace {

void mix(std::size_t& seed, std::size_t value) {
    // The order of mixing matters: the same values mixed in another order give another seed.
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace

std::size_t std::hash<viewkit::TextSpec>::operator()(const viewkit::TextSpec& spec) const noexcept {
    std::size_t seed = std::hash<viewkit::Font>{}(spec.font);
    mix(seed, static_cast<std::size_t>(spec.alignment));
    // An unset width mixes a fixed constant instead of a width's hash.
    mix(seed, spec.width ? std::hash<double>{}(*spec.width) : 0x5bd1e995);
    std::hash<double> number;
    for (const auto& run : spec.runs) {
        mix(seed, std::hash<std::string>{}(run.text));
        if (run.color) {
            mix(seed, number(run.color->red));
            mix(seed, number(run.color->green));
            mix(seed, number(run.color->blue));
            mix(seed, number(run.color->alpha));
        }
        // Adding one keeps a set weight apart from an unset one, which mixes 0.
        mix(seed, run.weight ? static_cast<std::size_t>(*run.weight) + 1 : 0);
    }
    return seed;
}
