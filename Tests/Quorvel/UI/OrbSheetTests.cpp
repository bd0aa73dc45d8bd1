/*
 * Renders the orb's pictures in light and then dark into one PNG for people to look at; nothing is
 * checked. For each scheme it builds four rows of five 240-point cells with uitest::render and
 * sideBySide, then stacks the rows into one half. The light and dark halves go side by side in the
 * written sheet. One cell comes from a real window on a simulated window server, so the breathing
 * layers appear as the compositor shows them at a chosen moment, not as still drawings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Dispatch/VirtualRunLoop.hpp"
#include "MacSim/SimEngineWorld.hpp"
#include "Quorvel/UI/OrbView.hpp"
#include "Tests/Quorvel/UI/ViewRendering.hpp"
#include "ViewKit/Graphics/Painter.hpp"
#include "ViewKit/Views/HostingView.hpp"
#include "ViewKit/Windows/WindowServer.hpp"

namespace {

using namespace quorvel;
using viewkit::View;

constexpr double cell = 240;

/// The orb's pictures, light and dark, at 2x: the still orb at three levels, the flat discs, each soft
/// layer alone and the breathing orb as the compositor shows it, the ring at three fills, the label
/// and the three icons.
TEST(OrbSheet, ThePicturesOfTheOrb) {
    // The loop starts at a fixed wall-clock instant so every run draws the same picture.
    auto loop = std::make_shared<dispatch::VirtualRunLoop>(0, dispatch::Date::fromUnix(1797435720));
    std::vector<viewkit::Image> halves;
    for (bool dark : {false, true}) {
        const ColorScheme scheme = dark ? ColorScheme::dark : ColorScheme::light;
        auto cellOf = [&](View view) {
            return uitest::render(
                loop, [view] { return view.frame(cell, cell); }, dark);
        };
        // Each orb gets its own OrbMotion, with hovering set before the view is built.
        auto orb = [&](OrbView::Look look, bool hovering) {
            auto motion = OrbMotion::make(loop);
            motion->hovering.set(hovering);
            return cellOf(OrbView(look, "12:34", false, std::nullopt, motion).body());
        };

        // The breathing orb at the top of its breath, as the render server composites it.
        macsim::SimEngineWorld world = macsim::SimEngineWorld::laptop();
        viewkit::WindowServer server(loop, world.displays, world.workspaceNotifications,
                                     uitest::textSystem());
        server.setSystemAppearance(dark ? viewkit::Appearance::dark : viewkit::Appearance::light);
        auto window = server.makeWindow({400, 300, cell, cell}, viewkit::StyleMask::borderless);
        window->setContentView(std::make_shared<viewkit::HostingView>(
            loop, [] { return OrbView(OrbView::Look::running, "12:34").body().frame(cell, cell); },
            uitest::environment(dark)));
        // The window's own background shows behind the orb in the composited cell.
        window->setBackgroundColor(dark ? viewkit::Color::hex(0x323232) : viewkit::Color::hex(0xECECEC));
        window->orderFront();
        loop->advance(0.1);
        // Moves to 2 seconds past a multiple of 4 plus one more loop: at now = 0.1 it advances 2 −
        // 0.1 + 4 = 5.9, landing at 6.0, halfway through a 4-second breath.
        loop->advance(2 - std::fmod(loop->now(), 4) + 4);
        viewkit::Image breathing = window->render();

        std::vector<viewkit::Image> rows{
            uitest::sideBySide({cellOf(OrbView::drawing(0.5, std::nullopt, 0, false)),
                                cellOf(OrbView::drawing(0.5, std::nullopt, 0.5, true)),
                                cellOf(OrbView::drawing(0.5, std::nullopt, 1, true)),
                                cellOf(OrbView::highContrastOrb(true)),
                                cellOf(OrbView::highContrastOrb(false))}),
            uitest::sideBySide({cellOf(OrbView::part(OrbBreath::Part::ambient, scheme)),
                                cellOf(OrbView::part(OrbBreath::Part::halo, scheme)),
                                cellOf(OrbView::part(OrbBreath::Part::glow, scheme)),
                                cellOf(OrbView::part(OrbBreath::Part::wave, scheme)), breathing}),
            uitest::sideBySide({cellOf(OrbView::ring(0, 1)), cellOf(OrbView::ring(0.6, 1)),
                                cellOf(OrbView::ring(1, 1)), orb(OrbView::Look::running, false),
                                orb(OrbView::Look::running, true)}),
            uitest::sideBySide({orb(OrbView::Look::paused, false), orb(OrbView::Look::locked, false),
                                orb(OrbView::Look::stopped, false),
                                cellOf(viewkit::ZStack(
                                    viewkit::Alignment::center,
                                    {OrbView::drawing(0.5, std::nullopt, 1, true), OrbView::ring(0.6, 1)})),
                                cellOf(viewkit::ZStack(viewkit::Alignment::center,
                                                       {OrbView::drawing(1, OrbBreath::wave(1.6), 1, true),
                                                        OrbView::sphere(1, true)}))}),
        };
        // Rows one under the other.
        double height = 0;
        for (const auto& row : rows)
            height += row.size().height;
        // Each half is as wide as its first row; every row holds five cells.
        auto half = viewkit::Image::make({rows.front().size().width, height}, 2);
        viewkit::Painter painter(half);
        double y = 0;
        for (const auto& row : rows) {
            painter.drawImage(row, {0, y, row.size().width, row.size().height});
            y += row.size().height;
        }
        halves.push_back(half);
    }
    // The light half is on the left, the dark half on the right.
    uitest::writeSheet(uitest::sideBySide(halves), "orb-sheet.png");
}

} // namespace
