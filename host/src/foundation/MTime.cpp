// Times and the UI time unit.
#include <maya/MTime.h>

namespace {

// The unit a new time takes when none, or an invalid one, is given; shared by every MTime in the
// process and changed only by `setUIUnit`.
MTime::Unit g_uiUnit = MTime::kFilm;

// Relies on the real units lying strictly between `kInvalid` and `kLast` in the enum.
bool valid(MTime::Unit unit) {
    return unit > MTime::kInvalid && unit < MTime::kLast;
}

// Units per second; frame rates and milliseconds are whole numbers, so conversions between them
// stay exact for whole frames.
double perSecond(MTime::Unit unit) {
    switch (unit) {
    case MTime::kHours:
        return 1.0 / 3600.0;
    case MTime::kMinutes:
        return 1.0 / 60.0;
    case MTime::kSeconds:
        return 1.0;
    case MTime::kMilliseconds:
        return 1000.0;
    case MTime::kGames:
        return 15.0;
    case MTime::kFilm:
        return 24.0;
    case MTime::kPALFrame:
        return 25.0;
    case MTime::kNTSCFrame:
        return 30.0;
    case MTime::kShowScan:
        return 48.0;
    case MTime::kPALField:
        return 50.0;
    case MTime::kNTSCField:
        return 60.0;
    default:
        return 24.0;
    }
}

// Hours and minutes return whole seconds instead of inverting their fractional rates.
double secondsPer(MTime::Unit unit) {
    switch (unit) {
    case MTime::kHours:
        return 3600.0;
    case MTime::kMinutes:
        return 60.0;
    default:
        return 1.0 / perSecond(unit);
    }
}

} // namespace

// The UI unit is read at construction; a later `setUIUnit` does not change existing times.
MTime::MTime() : value_(0.0), unit_(g_uiUnit) {}

MTime::MTime(double value, Unit unit) : value_(value), unit_(valid(unit) ? unit : g_uiUnit) {}

MStatus MTime::setValue(double value) {
    value_ = value;
    return MStatus::kSuccess;
}

MStatus MTime::setUnit(Unit unit) {
    if (!valid(unit)) return MStatus::kInvalidParameter;
    unit_ = unit;
    return MStatus::kSuccess;
}

double MTime::as(Unit unit) const {
    if (!valid(unit)) return 0.0;
    if (unit == unit_) return value_;
    // Any conversion that involves hours or minutes goes through seconds per unit, so no
    // fractional rate is divided: 2 hours as minutes is 2*3600/60 = 120.
    if (unit_ == kHours || unit_ == kMinutes || unit == kHours || unit == kMinutes)
        return value_ * secondsPer(unit_) / secondsPer(unit);
    // Otherwise the value scales by the ratio of rates: 48 film frames as PAL frames is 48*25/24 =
    // 50.
    return value_ * perSecond(unit) / perSecond(unit_);
}

MTime::Unit MTime::uiUnit() {
    return g_uiUnit;
}

MStatus MTime::setUIUnit(Unit unit) {
    if (!valid(unit)) return MStatus::kInvalidParameter;
    g_uiUnit = unit;
    return MStatus::kSuccess;
}

bool MTime::operator==(const MTime& o) const {
    // The other time is converted into this time's unit and the doubles are compared exactly.
    return value_ == o.as(unit_);
}

bool MTime::operator<(const MTime& o) const {
    return value_ < o.as(unit_);
}
