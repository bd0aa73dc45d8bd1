#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ViewKit/Views/View.hpp"

namespace viewkit {

/// A section of a grouped form: an optional header above a rounded box of rows. Empty rows are left
/// out, so a row can be shown conditionally by giving an empty view.
struct FormSection {
    std::optional<std::string> header;
    std::vector<View> rows;
};

/// A row of a grouped form: the label at the leading edge, the content at the trailing edge.
View LabeledContent(View label, View content);

/// The platform's grouped form: sections one under the other, each a rounded box with a hairline
/// edge whose rows are parted by inset separators. Sections without rows are left out.
View Form(std::vector<FormSection> sections);

} // namespace viewkit
