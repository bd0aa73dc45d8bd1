#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Quorvel/App/AppModel.hpp"
#include "Quorvel/App/Published.hpp"
#include "QuorvelCore/Support/AppSettings.hpp"
#include "QuorvelCore/Support/Date.hpp"
#include "ViewKit/Views/View.hpp"

namespace quorvel {

/// A numbered instruction of the first-run card: the step's badge, then its text, whose runs may
/// carry their own weight.
struct Step {
    std::int64_t number = 1;
    std::vector<viewkit::TextSpan> text;

    viewkit::View body() const;
};

/// One key of the shortcut, as a small raised chip.
struct KeyCap {
    std::string text;

    viewkit::View body() const;
};

/// The first-run window's content: the running orb, what Quorvel now does, the Accessibility card
/// that asks for the permission (or says it is on), where Quorvel lives, its shortcut and the
/// buttons. It follows the model live: the card and the buttons flip the moment `accessGranted`
/// changes. Keeps no state of its own. Main thread only.
class FirstRunView {
public:
    static constexpr double width = 460;
    static constexpr const char* title = "Quorvel is on";
    static constexpr const char* askingPrefix = "macOS asks you to allow this. ";
    static constexpr const char* renamedPrefix =
        "macOS calls this control of your Mac and access to your data. ";
    static constexpr const char* whySentence = "Quorvel uses it only to move the cursor and, before it "
                                               "scrolls, to see which app — and in a browser, "
                                               "which page title — is under the cursor, so it never scrolls "
                                               "a chat or your mail. It doesn’t read what "
                                               "you type or see, and sends nothing anywhere.";

    /// `startedAt` is when the application started (the orb counts from it); `close` closes the
    /// window; `resources` is the bundle's Resources folder, where the menu-bar picture finds the
    /// status icon. Observes the model; a change calls `onNeedsRebuild`.
    FirstRunView(std::shared_ptr<AppModel> model, Date startedAt, std::function<void()> close,
                 std::filesystem::path resources = {});
    FirstRunView(const FirstRunView&) = delete;
    FirstRunView& operator=(const FirstRunView&) = delete;

    viewkit::View body() const;

    /// What Quorvel does after `minutes` without input, in one sentence.
    static std::string sentence(std::int64_t minutes);
    /// Why the permission is needed, named as the running system names it.
    static std::string whyText();
    /// The glyphs of the shortcut's keys, in order; none without a shortcut.
    static std::vector<std::string> keycaps(ShortcutChoice shortcut);

    /// Asks the view's host to build the tree again.
    std::function<void()> onNeedsRebuild;

private:
    viewkit::View orb() const;
    viewkit::View card() const;
    viewkit::View shortcutRow() const;
    viewkit::View buttons() const;

    std::shared_ptr<AppModel> model;
    Date startedAt;
    std::function<void()> close;
    std::filesystem::path resources;
    std::vector<Subscription> observations;
};

} // namespace quorvel
