#pragma once
#include <maya/MStatus.h>

class FND_EXPORT MTime {
public:
    enum Unit {
        kInvalid,
        kHours,
        kMinutes,
        kSeconds,
        kMilliseconds,
        kGames,     // 15 fps
        kFilm,      // 24 fps
        kPALFrame,  // 25 fps
        kNTSCFrame, // 30 fps
        kShowScan,  // 48 fps
        kPALField,  // 50 fps
        kNTSCField, // 60 fps
        kLast
    };

    // A new time is 0 in the current UI unit.
    MTime();
    MTime(double value, Unit unit = uiUnit());

    double value() const { return value_; }
    Unit unit() const { return unit_; }
    MStatus setValue(double value);
    MStatus setUnit(Unit unit);
    // The same instant expressed in another unit.
    double as(Unit unit) const;

    // The unit the user interface shows times in: film (24 fps) unless changed.
    static Unit uiUnit();
    static MStatus setUIUnit(Unit unit);

    bool operator==(const MTime& o) const;
    bool operator!=(const MTime& o) const { return !(*this == o); }
    bool operator<(const MTime& o) const;

private:
    double value_;
    Unit unit_;
};
