#pragma once

namespace quorvel {

/// The floating "Click to get your cursor back" hint during visible movement, as the model drives
/// it. The menu-bar code's panel implements it; `HeadlessCursorHint` stands in where nothing is
/// drawn. Main thread only.
class CursorHint {
public:
    virtual ~CursorHint() = default;

    /// Keeps the hint up for another 2.5 s, placing it beside the pointer when it was hidden.
    virtual void show() = 0;
    /// Takes the hint down at once.
    virtual void hide() = 0;
};

/// A hint that draws nothing and remembers what it was asked.
class HeadlessCursorHint final : public CursorHint {
public:
    void show() override {
        ++shows;
        visible = true;
    }
    void hide() override {
        ++hides;
        visible = false;
    }

    bool isVisible() const { return visible; }
    int showCalls() const { return shows; }
    int hideCalls() const { return hides; }

private:
    bool visible = false;
    int shows = 0;
    int hides = 0;
};

} // namespace quorvel
