/*
 * Builds each LidNotice case through `only`, which sets the case on a default notice so unused
 * payload fields stay equal in comparisons; each named constructor then fills the one field its
 * case carries.
 */
#include "QuorvelCore/Lid/LidNotice.hpp"

#include <utility>

namespace quorvel {

namespace {

LidNotice only(LidNotice::Case which) {
    LidNotice notice;
    notice.which = which;
    return notice;
}

} // namespace

LidNotice LidNotice::refused(LidStartRefusal refusal) {
    LidNotice notice = only(Case::refused);
    notice.refusal = std::move(refusal);
    return notice;
}

LidNotice LidNotice::endedByItself(LidEnd end) {
    LidNotice notice = only(Case::endedByItself);
    notice.end = std::move(end);
    return notice;
}

LidNotice LidNotice::ended(LidStopReason reason) {
    LidNotice notice = only(Case::ended);
    notice.reason = reason;
    return notice;
}

LidNotice LidNotice::guardMissing() {
    return only(Case::guardMissing);
}

LidNotice LidNotice::restoreOver() {
    return only(Case::restoreOver);
}

} // namespace quorvel
