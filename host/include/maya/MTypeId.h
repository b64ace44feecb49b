/*
 * Wraps one unsigned type id. A default id is 0, and two ids are equal exactly when their numbers
 * match.
 */
#pragma once
#include <maya/MTypes.h>

class MTypeId {
public:
    MTypeId() : id_(0) {}
    MTypeId(unsigned id) : id_(id) {}
    unsigned id() const { return id_; }
    bool operator==(const MTypeId& o) const { return id_ == o.id_; }
    bool operator!=(const MTypeId& o) const { return id_ != o.id_; }

private:
    unsigned id_;
};
