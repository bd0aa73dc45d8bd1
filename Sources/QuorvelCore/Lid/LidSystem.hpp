#pragma once

#include <optional>
#include <string>

#include "QuorvelCore/Lid/LidTypes.hpp"
#include "QuorvelCore/Support/Date.hpp"

namespace quorvel {

/// Everything lid mode needs of the Mac. Any operation may block for seconds; failures come back
/// only through the results (false, none or an error text). After start-up every call runs on the
/// lid queue; `hasLid` and `isAdmin` are asked once on the main thread before that.
class LidSystem {
public:
    /// The end given to the guard for a session without a timer: the first instant of 4001 UTC.
    static constexpr Date distantFuture{63113904000.0};

    virtual ~LidSystem() = default;

    virtual bool hasLid() = 0;
    /// May block for seconds.
    virtual bool isAdmin() = 0;
    /// Both sleep commands of the sudoers rule run without a password right now.
    virtual bool ruleAllowsCommands() = 0;
    /// Tells a missing rule from a rejected one.
    virtual bool ruleFileExists() = 0;
    /// true: system sleep is switched off; none: the flag could not be read.
    virtual std::optional<bool> sleepDisabled() = 0;
    /// true switches sleep off, false back on; none on success, else the error text.
    virtual std::optional<std::string> setSleepDisabled(bool disabled) = 0;
    virtual bool sleepNow() = 0;
    /// An external display and mains power keep a closed Mac awake, so it must not be put to sleep.
    virtual bool clamshellAwake() = 0;
    /// none: unknown.
    virtual std::optional<bool> lidClosed() = 0;
    /// none when the Mac has no internal battery.
    virtual std::optional<BatteryReading> battery() = 0;
    virtual ThermalLevel thermal() = 0;
    /// Darkening keeps the previous brightness (also across a crash) so that false can restore it.
    virtual bool setInternalDisplayDark(bool dark) = 0;
    /// Sets the built-in display back to a brightness kept by an earlier darkening, if any.
    virtual void restoreSavedBrightness() = 0;
    /// Installs or rewrites the crash guard for a session ending at `until`; false when it could
    /// not be set up.
    virtual bool beginGuard(Date until) = 0;
    virtual void endGuard() = 0;
    /// A session marker of another process or an earlier boot exists.
    virtual bool staleSession() = 0;
};

} // namespace quorvel
