/*
 * Builds the grouped form out of stacks, padding and a drawn background. Each section keeps only
 * its non-empty rows, gives each the full width and a minimum height, and parts neighbouring rows
 * with inset dividers. The rows stack on a rounded box, with an optional bold header above that is
 * marked for accessibility. Sections that end up with no rows are skipped, and the rest stack with
 * fixed spacing inside a margin.
 */
#include "ViewKit/Views/Form.hpp"

namespace viewkit {
namespace {

constexpr double margin = 20;
constexpr double sectionSpacing = 16;
constexpr double rowInset = 10;
constexpr double rowPadding = 8;
constexpr double rowMinimumHeight = 22;
constexpr double cornerRadius = 7;

// Both fill and edge are drawn in white on dark appearance and in black on light, at a low alpha.
// The alpha of the edge rises to 0.25 with increased contrast.
View sectionBackground() {
    return Canvas([](Painter& painter, Rect rect, const Environment& environment) {
        Path box;
        box.addRoundedRect(rect, cornerRadius);
        const double ink = environment.dark ? 1 : 0;
        painter.fill(box, Color::white(ink, environment.dark ? 0.04 : 0.03));
        // A width of 1 / scale keeps the edge at one device pixel: 0.5 points at scale 2.
        painter.strokeInside(box,
                             Color::white(ink, environment.increasedContrast ? 0.25
                                               : environment.dark            ? 0.09
                                                                             : 0.08),
                             1 / painter.scale());
    });
}

} // namespace

View LabeledContent(View label, View content) {
    return HStack(VerticalAlignment::center, std::nullopt,
                  {std::move(label), Spacer(12), std::move(content)});
}

View Form(std::vector<FormSection> sections) {
    std::vector<View> column;
    for (auto& section : sections) {
        std::vector<View> rows;
        for (auto& row : section.rows) {
            if (row.isEmpty())
                continue;
            // Dividers go only between kept rows, so three rows get two dividers and none comes
            // first.
            if (!rows.empty())
                rows.push_back(Divider().padding(EdgeInsets{0, rowInset, 0, rowInset}));
            // Rows stretch to the box's width and are leading-aligned, so short rows line up at
            // the leading edge. The minimum height keeps one-line rows the same height.
            rows.push_back(row.frame(FrameLimits{.maxWidth = infinity, .minHeight = rowMinimumHeight},
                                     Alignment::leading)
                               .padding(EdgeInsets{rowPadding, rowInset, rowPadding, rowInset}));
        }
        if (rows.empty())
            continue;
        View box = VStack(HorizontalAlignment::leading, 0, std::move(rows)).background(sectionBackground());
        View header = section.header ? Text(*section.header)
                                           .font(Font::system(13, FontWeight::semibold))
                                           .accessibilityAddTraits(Traits{.header = true})
                                           .padding(EdgeInsets{0, 2, 0, 0})
                                     : View();
        // The header is pushed even when absent; only the box is certain to show.
        column.push_back(VStack(HorizontalAlignment::leading, 6, {header, box}));
    }
    // The column takes the full width offered and aligns to the top-leading corner, so a narrow
    // form sits at the top left rather than centred.
    return VStack(HorizontalAlignment::leading, sectionSpacing, std::move(column))
        .padding(margin)
        .frame(FrameLimits{.maxWidth = infinity}, Alignment::topLeading);
}

} // namespace viewkit
