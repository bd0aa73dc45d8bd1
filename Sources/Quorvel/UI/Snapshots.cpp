/*
 * Renders a fixed series of app screens to PNG files. run() creates the folder, and scenes()
 * stages the model through stage() and calls draw once per named scene. draw hands a fresh content
 * maker to the Renderer, which builds the content in an offscreen key window for each of the two
 * appearances, lets the main loop run for a settle time, captures the window into an image and
 * queues it. Queued images are encoded and written through writeReplacing while the next image
 * waits, and by finish(). run() reports success only when every requested image got its file.
 */
#include "Quorvel/UI/Snapshots.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string_view>
#include <utility>

#include "Quorvel/App/AppModel.hpp"
#include "Quorvel/App/Updater.hpp"
#include "Quorvel/UI/AnnouncementCenter.hpp"
#include "Quorvel/UI/FirstRunView.hpp"
#include "Quorvel/UI/LidPanelView.hpp"
#include "Quorvel/UI/MenuBarLidPreview.hpp"
#include "Quorvel/UI/PopoverView.hpp"
#include "Quorvel/UI/SettingsView.hpp"
#include "ViewKit/Graphics/Painter.hpp"
#include "ViewKit/Views/HostingView.hpp"
#include "ViewKit/Views/Shapes.hpp"
#include "ViewKit/Views/Style.hpp"

namespace quorvel {

namespace fs = std::filesystem;

namespace {

/// A borderless window that can become key, so the content draws as in the active application's key
/// window.
class KeyWindow final : public viewkit::Window {
public:
    using viewkit::Window::Window;
    // Lets makeKey take effect on a borderless window.
    bool canBecomeKey() const override { return true; }
};

// A file-name suffix and the appearance the window is set to for that image.
struct Variant {
    std::string_view suffix;
    std::string_view appearanceName;
};
// Every scene is drawn once for each entry, so each scene gives two files.
constexpr std::array<Variant, 2> variants{
    {{"light", viewkit::appearanceNameAqua}, {"dark", viewkit::appearanceNameDarkAqua}}};

/// One image's content: what builds its tree, and how its component reaches the host to be built
/// again.
struct Content {
    // Called each time the host builds the tree.
    std::function<viewkit::View()> body;
    // Receives the host's rebuild callback. It may be null for content that never asks for a
    // rebuild, and renderVariant checks for that.
    std::function<void(std::function<void()>)> connect;
};
/// Makes a fresh content for each image, so nothing is shared between windows.
using ContentMaker = std::function<Content()>;

// Both lambdas share the same component, so the rebuild callback set through connect belongs to
// the very object whose body is drawn; the padding is applied on every build.
template <class Component> Content hosted(std::shared_ptr<Component> component, viewkit::EdgeInsets space) {
    Content content;
    content.body = [component, space] { return component->body().padding(space); };
    content.connect = [component](std::function<void()> rebuild) {
        component->onNeedsRebuild = std::move(rebuild);
    };
    return content;
}

// Stands in for every view action during a snapshot run, which has nothing to act on.
void doNothing() {}

/// The staging inputs at their defaults but for what `set` changes.
Snapshots::Stage inputs(const std::function<void(Snapshots::Stage&)>& set) {
    // Default-constructed, so every input that `set` leaves alone keeps Stage's default.
    Snapshots::Stage stage;
    set(stage);
    return stage;
}

/// The file's bytes written beside it, then moved over it; an errno value when that fails.
std::optional<int> writeReplacing(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    // The temporary file is ".<name>.XXXXXX" in the same folder, so the later rename stays within
    // one file system and replaces the file in one step. mkstemp fills in the Xs in place, which
    // is why `partial` is a mutable string.
    std::string hidden(".");
    hidden.append(path.filename().string()).append(".XXXXXX");
    std::string partial = (path.parent_path() / hidden).string();
    // When creating the file fails, its errno is returned and nothing is left behind.
    const int descriptor = ::mkstemp(partial.data());
    if (descriptor < 0)
        return errno;
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from `done`. An EINTR is retried,
    // and a write of zero bytes is reported as EIO.
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            const int error = wrote < 0 ? errno : EIO;
            ::close(descriptor);
            ::unlink(partial.c_str());
            return error;
        }
        done += static_cast<std::size_t>(wrote);
    }
    // Readable as any file the owner writes, not only as a temporary one.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(descriptor, 0666 & ~mask);
    // A failing close can still mean lost data, so the partial file is removed rather than
    // renamed.
    if (::close(descriptor) != 0) {
        const int error = errno;
        ::unlink(partial.c_str());
        return error;
    }
    // rename replaces any file already at `path`; on failure, the partial file is removed.
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(partial.c_str());
        return error;
    }
    return std::nullopt;
}

/// Draws each scene's view light and dark in windows of its own and writes the images. An image is
/// encoded and written while the next one settles, in time the wait leaves idle; `finish` writes what
/// is left.
class Renderer {
public:
    // services and log are held by reference and must outlive the renderer.
    Renderer(const Snapshots::Services& services, fs::path folder, FileLog& log)
        : services(services), folder(std::move(folder)), log(log) {}
    // Writes anything still queued when finish was not called; after finish the queue is already
    // empty.
    ~Renderer() { finish(); }
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    void render(const std::string& scene, const ContentMaker& make) {
        // Counted before rendering, so wroteAll turns false when an image could not be made,
        // encoded or written.
        asked += static_cast<int>(variants.size());
        for (const auto& variant : variants)
            renderVariant(scene + "-" + std::string(variant.suffix) + ".png", variant, make());
    }

    /// Writes the images still waiting; the number of files written by the whole run.
    int finish() {
        writePending();
        return written;
    }
    /// Whether every image asked for so far has its file.
    bool wroteAll() const { return pending.empty() && written == asked; }

private:
    struct Pending {
        std::string fileName;
        viewkit::Image image;
    };

    void renderVariant(const std::string& fileName, const Variant& variant, Content content) {
        auto& server = *services.windowServer;
        auto& loop = *services.mainLoop;
        const auto appearance = viewkit::appearanceNamed(variant.appearanceName);

        // Over the window background, hosted in the variant's appearance, at its fitting size.
        auto root = [body = content.body] {
            return body().background(viewkit::ShapeView(
                viewkit::Rectangle(), viewkit::Style(viewkit::SemanticColor::windowBackground)));
        };
        viewkit::Environment environment;
        environment.textSystem = server.textSystem();
        // Only the dark appearance sets dark; the other variant draws light.
        environment.dark = appearance == viewkit::Appearance::dark;
        // Text is measured on the pixel grid: measured at the scale the window will have, the fitting
        // size is the one the window lays out.
        const auto screen = server.mainScreen();
        // Without a main screen the scale falls back to 1.
        environment.backingScale = screen ? screen->backingScale : 1;
        auto host = std::make_shared<viewkit::HostingView>(services.mainLoop, root, environment);
        if (content.connect) {
            // A weak pointer, so the component does not keep the host alive; a rebuild asked for
            // after the host is gone is ignored.
            content.connect([weak = std::weak_ptr(host)] {
                if (auto alive = weak.lock())
                    alive->setNeedsRebuild();
            });
        }
        // The size is fitted first, and the window is then made at that size.
        const viewkit::Size size = host->fittingSize();
        host->setFrameSize(size);

        // A window of its own, far off every screen, key and in the variant's appearance.
        auto window =
            std::make_shared<KeyWindow>(server, viewkit::Rect{{0, 0}, size}, viewkit::StyleMask::borderless);
        // Moved to Snapshots::offscreenOrigin on both axes before it is shown, so it is never
        // drawn on a screen.
        window->setFrameOrigin({Snapshots::offscreenOrigin, Snapshots::offscreenOrigin});
        window->orderFront();
        window->makeKey();
        window->setAppearance(appearance);
        window->setContentView(host);
        // Content that grows or shrinks while it settles keeps its window around it.
        window->setContentSizeFollowsContent(true);
        // Builds at once, so the settle time starts from built content.
        host->rebuildNow();

        // The content's posted work, timers and layout passes run meanwhile. Once the first of them
        // are done the window draws its content afresh, and keeps that drawing unless the content
        // changes or was still moving by itself when the drawing began; the images taken before are
        // written after that.
        struct Prepared {
            double drawnAt;
            double motionEnd;
        };
        // Shared with the scheduled task; it stays empty when the task has not run before the
        // settle time ends.
        auto prepared = std::make_shared<std::optional<Prepared>>();
        // Fires prepareSeconds later, within the settle run. It draws once, records when drawing
        // began and the host's motionEnd, and then writes the images queued by earlier variants
        // while this one waits.
        auto prepare = loop.scheduleOnce(Snapshots::prepareSeconds,
                                         [this, window, host, prepared, clock = services.mainLoop] {
                                             // Drawing takes time: what moves is drawn as it was when
                                             // the drawing began.
                                             const double drawnAt = clock->now();
                                             window->setNeedsDisplay();
                                             window->picture();
                                             *prepared = Prepared{drawnAt, host->motionEnd()};
                                             writePending();
                                         });
        // Runs posted work, timers and layout for settleSeconds of wall time.
        loop.runUntil(loop.wallNow().addingSeconds(Snapshots::settleSeconds));
        // Invalidated so the task cannot run once this window is taken down.
        prepare.invalidate();
        // The window is marked for display again when no prepared drawing exists, or when motion
        // ends after that drawing began. For example, a drawing at 2.0 with motion ending at 2.5
        // could show a moving frame.
        if (!*prepared || std::max((*prepared)->motionEnd, host->motionEnd()) > (*prepared)->drawnAt)
            window->setNeedsDisplay();

        // The content at the window's scale, with its layers as they are now; written while the
        // next image settles.
        viewkit::Image image = viewkit::Image::make(window->frame().size(), window->backingScaleFactor());
        // An invalid image is skipped and leaves `written` short of `asked`.
        if (image.isValid()) {
            viewkit::Painter painter(image);
            // The picture is drawn at the loop's current time.
            window->drawPicture(painter, loop.now());
            pending.push_back({fileName, std::move(image)});
        }

        // Taken down whether or not an image came of it.
        window->setContentView(nullptr);
        window->orderOut();
    }

    void writePending() {
        // Each entry is popped after one try, so a failed encode or write is not retried; an empty
        // encoding is skipped without a log entry.
        for (; !pending.empty(); pending.pop_front()) {
            const Pending& next = pending.front();
            const auto bytes = next.image.encodePNG();
            if (bytes.empty())
                continue;
            // The errno from writeReplacing goes into the log, and only writes that succeed are
            // counted.
            if (const auto error = writeReplacing(folder / next.fileName, bytes))
                log.error("Could not write " + next.fileName + ".", PlatformError::fromErrno(*error));
            else
                ++written;
        }
    }

    const Snapshots::Services& services;
    fs::path folder;
    FileLog& log;
    // First in, first out, so files are written in the order they were rendered.
    std::deque<Pending> pending;
    int written = 0;
    int asked = 0;
};

} // namespace

// The arguments are scanned from the end, so the last one starting with `flag` wins, and nullopt
// is returned when none does. An empty rest means the current directory; otherwise the rest is
// made absolute, and if either lookup fails the rest is kept as given. After normalising, a
// trailing separator is dropped, so "<flag>shots/" becomes "<current>/shots", while a root such as
// "/" is kept.
std::optional<fs::path> Snapshots::folder(const std::vector<std::string>& arguments) {
    const std::string_view prefix(flag);
    for (auto argument = arguments.rbegin(); argument != arguments.rend(); ++argument) {
        if (!argument->starts_with(prefix))
            continue;
        const fs::path named(argument->substr(prefix.size()));
        std::error_code error;
        fs::path path = named.empty() ? fs::current_path(error) : fs::absolute(named, error);
        if (error)
            path = named;
        path = path.lexically_normal();
        // A directory's path is written without its closing separator.
        if (!path.has_filename() && path.has_relative_path())
            path = path.parent_path();
        return path;
    }
    return std::nullopt;
}

EngineSnapshot Snapshots::sample(Sample which, Date start) {
    // Every sample starts active, with no problem, cursor movement on, an idle threshold of 120
    // and active since 768 seconds before start; each case changes only what differs.
    EngineSnapshot snapshot;
    snapshot.state = EngineState::active;
    snapshot.problem = ProblemReason::none;
    snapshot.cursorMovement = true;
    snapshot.idleThreshold = 120;
    snapshot.activeSince = start.addingSeconds(-768);
    switch (which) {
    case Sample::active:
        break;
    case Sample::ring:
        // Motion starts 1.25 seconds after start.
        snapshot.motionStartsAt = start.addingSeconds(1.25);
        break;
    case Sample::paused:
        snapshot.state = EngineState::paused;
        // A paused engine has no active-since time.
        snapshot.activeSince = std::nullopt;
        break;
    case Sample::locked:
        snapshot.state = EngineState::locked;
        break;
    case Sample::keepAwakeFailed:
        snapshot.keepAwakeFailed = true;
        break;
    case Sample::accessMissing:
        snapshot.state = EngineState::problem;
        snapshot.problem = ProblemReason::accessibilityMissing;
        break;
    case Sample::problemUnknown:
        snapshot.state = EngineState::problem;
        snapshot.problem = ProblemReason::unknown;
        break;
    case Sample::cursorOff:
        snapshot.cursorMovement = false;
        break;
    }
    return snapshot;
}

LidEnd Snapshots::sampleLidEnd(Date start) {
    // The lid end is dated 10800 seconds, three hours, before start, with the reason battery.
    return LidEnd{LidEnd::Reason::battery, start.addingSeconds(-10800), true, 20};
}

// Writes each staged input, so most values from the previous scene never carry over. The
// exceptions are settings.enabled, which changes only when the stage has a snapshot, and
// accessGranted, which changes only when it has an access value. Each settings change copies,
// edits and republishes the whole settings value.
void Snapshots::stage(AppModel& model, const Stage& inputs) {
    auto changeSettings = [&model](const std::function<void(AppSettings&)>& change) {
        AppSettings settings = model.settings.get();
        change(settings);
        model.settings.set(std::move(settings));
    };
    changeSettings([&](AppSettings& settings) { settings.cursorMovement = inputs.cursorMovement; });
    model.lidEndRecord.set(inputs.lidEnd ? std::optional(LidEndRecord{*inputs.lidEnd, false}) : std::nullopt);
    // The outer optional is always set, so even an empty holder is published as a value.
    model.previewLidHolder.set(std::optional<std::optional<LidHolder>>(inputs.holder));
    model.lidOn.set(inputs.lidOn);
    // Lid mode is set both on the model and in the settings.
    changeSettings([&](AppSettings& settings) { settings.lidModeOn = inputs.lidOn; });
    changeSettings([&](AppSettings& settings) { settings.autoOffStoppedAt = inputs.stoppedAt; });
    model.autoOffDeadline.set(inputs.deadline);
    model.showRating.set(inputs.rating);
    model.showShortcutOffer.set(inputs.offer);
    if (inputs.snapshot) {
        model.snapshot.set(*inputs.snapshot);
        // enabled is false only for a paused snapshot.
        changeSettings(
            [&](AppSettings& settings) { settings.enabled = inputs.snapshot->state != EngineState::paused; });
    }
    // Cleared on every stage, so no scene shows a notice left from before.
    model.notice.set(std::nullopt);
    model.lidUntil.set(inputs.lidUntil);
    if (inputs.access)
        model.accessGranted.set(*inputs.access);
}

// Stages and draws each scene in a fixed order. A scene that does not restage reuses the state
// before it: settings-update-available, for example, reuses the stage of "settings" with only the
// updater's preview changed, and lid-panel and menubar-lid reuse the stage of first-run-granted.
void Snapshots::scenes(AppModel& model, Updater& updater, Date start, const Draw& draw) {
    const EngineSnapshot active = sample(Sample::active, start);
    const Date lastCheck = start.addingSeconds(-10800);

    struct Opening {
        const char* name;
        Sample sample;
        bool lidOn;
    };
    // The eight opening scenes differ only in their sample and in lid mode.
    static constexpr std::array<Opening, 8> openings{{
        {"popover-active", Sample::active, false},
        {"popover-ring", Sample::ring, false},
        {"popover-paused", Sample::paused, false},
        {"popover-locked", Sample::locked, false},
        {"popover-stopped", Sample::keepAwakeFailed, false},
        {"popover-problem-access", Sample::accessMissing, false},
        {"popover-problem-unknown", Sample::problemUnknown, false},
        {"popover-lid-on", Sample::active, true},
    }};
    for (const auto& scene : openings) {
        stage(model, inputs([&](Stage& in) {
                  in.lidOn = scene.lidOn;
                  in.snapshot = sample(scene.sample, start);
              }));
        draw(scene.name, Screen::popover);
    }

    stage(model, inputs([&](Stage& in) {
              // The deadline is 14400 seconds, four hours, after start.
              in.deadline = start.addingSeconds(14400);
              in.snapshot = active;
          }));
    draw("popover-active-until", Screen::popover);

    stage(model, inputs([&](Stage& in) {
              in.cursorMovement = false;
              in.snapshot = sample(Sample::cursorOff, start);
              in.access = true;
          }));
    draw("popover-cursor-off-tip", Screen::popoverWithCursorOffTip);

    stage(model, inputs([&](Stage& in) {
              in.offer = true;
              in.snapshot = active;
          }));
    draw("popover-shortcut-offer", Screen::popover);

    stage(model, inputs([&](Stage& in) {
              in.rating = true;
              in.snapshot = active;
          }));
    draw("popover-rating", Screen::popover);

    // At least one hour; a setting of 2, for example, puts lidUntil 7200 seconds after start.
    const std::int64_t timerHours = std::max<std::int64_t>(model.settings->lidTimerHours, 1);
    stage(model, inputs([&](Stage& in) {
              in.lidOn = true;
              in.snapshot = active;
              in.lidUntil = start.addingSeconds(static_cast<double>(timerHours) * 3600);
          }));
    draw("popover-lid-on-timer", Screen::popover);

    stage(model, inputs([&](Stage& in) {
              in.holder = LidHolder::app("Vorssaint");
              in.snapshot = active;
          }));
    draw("popover-lid-held", Screen::popover);

    stage(model, inputs([&](Stage& in) {
              in.holder = LidHolder::app("Amphetamine");
              in.snapshot = sample(Sample::paused, start);
          }));
    draw("popover-lid-held-paused", Screen::popover);

    stage(model, inputs([&](Stage& in) {
              in.lidEnd = sampleLidEnd(start);
              in.snapshot = active;
          }));
    draw("popover-lid-ended", Screen::popover);

    stage(model, inputs([&](Stage& in) {
              // Stopped 600 seconds before start.
              in.stoppedAt = start.addingSeconds(-600);
              in.snapshot = sample(Sample::paused, start);
          }));
    draw("popover-paused-by-timer", Screen::popover);

    // A Mac without a lid, for this scene and the next.
    const bool hadLid = model.hasLid();
    model.setHasLid(false);
    stage(model, inputs([&](Stage& in) { in.snapshot = active; }));
    // The preview has no value and a last check three hours before start.
    updater.preview(std::nullopt, lastCheck);
    draw("popover-desktop", Screen::popover);

    // Reuses the desktop stage and preview.
    draw("settings-desktop", Screen::settings);
    model.setHasLid(hadLid);

    stage(model, inputs([&](Stage& in) { in.snapshot = active; }));
    draw("settings", Screen::settings);

    // Only the updater's preview changes; the stage of "settings" stays.
    updater.preview("1.1.0", lastCheck);
    draw("settings-update-available", Screen::settings);

    stage(model, inputs([&](Stage& in) { in.access = false; }));
    draw("first-run", Screen::firstRun);

    stage(model, inputs([&](Stage& in) { in.access = true; }));
    draw("first-run-granted", Screen::firstRun);

    draw("lid-panel", Screen::lidPanel);
    draw("menubar-lid", Screen::menuBarLidPreview);
}

bool Snapshots::run(const std::shared_ptr<AppModel>& model, const fs::path& folder, FileLog& log,
                    const Services& services) {
    std::error_code error;
    fs::create_directories(folder, error);
    // is_directory catches a path that exists but is not a directory. The last !error keeps an
    // error from is_directory itself rather than replacing it.
    if (!error && !fs::is_directory(folder, error) && !error)
        error = std::make_error_code(std::errc::not_a_directory);
    if (error) {
        log.error("Could not create the snapshot folder.", PlatformError::fromErrorCode(error));
        return false;
    }
    // Activated so the key windows draw as the active application's.
    if (services.application)
        services.application->activate(true);
    // Every sample time and date in scenes() is relative to this moment.
    const Date start = services.mainLoop->wallNow();

    auto announcements = std::make_shared<AnnouncementCenter>();
    // Each maker builds a new component on every call; the menu bar preview has no rebuild
    // connection.
    auto makeContent = [&](Screen screen) -> ContentMaker {
        switch (screen) {
        case Screen::popover:
        case Screen::popoverWithCursorOffTip: {
            const bool tip = screen == Screen::popoverWithCursorOffTip;
            return [model, announcements, tip] {
                return hosted(
                    std::make_shared<PopoverView>(model, doNothing, doNothing, doNothing, announcements, tip),
                    viewkit::EdgeInsets{8, 0, 8, 0});
            };
        }
        case Screen::settings:
            // Captures by reference, which holds because the makers are used only while run() is
            // running.
            return [&, announcements] {
                return hosted(
                    std::make_shared<SettingsView>(model, services.updater, services.settings(announcements)),
                    viewkit::EdgeInsets{});
            };
        case Screen::firstRun:
            return [&, start] {
                // The first run is dated four seconds before start.
                return hosted(std::make_shared<FirstRunView>(model, start.addingSeconds(-4), doNothing,
                                                             services.resources),
                              viewkit::EdgeInsets{28, 0, 0, 0});
            };
        case Screen::lidPanel:
            return [model] {
                return hosted(std::make_shared<LidPanelView>(model, doNothing, doNothing),
                              viewkit::EdgeInsets{});
            };
        case Screen::menuBarLidPreview:
            return [resources = services.resources] {
                MenuBarLidPreview preview{resources};
                return Content{[preview] { return preview.body(); }, nullptr};
            };
        }
        return nullptr;
    };

    Renderer renderer(services, folder, log);
    scenes(*model, *services.updater, start,
           [&](const std::string& scene, Screen screen) { renderer.render(scene, makeContent(screen)); });
    // The count of files written, logged next; success is judged separately by wroteAll.
    const int images = renderer.finish();
    log.info("Snapshots: " + std::to_string(images) + " images written to " + folder.string() + ".");
    return renderer.wroteAll();
}

} // namespace quorvel
