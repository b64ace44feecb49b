/*
 * Numeric data kinds: kInvalid, then scalars, then 2- and 3-component tuples of short, long, float
 * and double, with kLast as the bound. kInt has the same value as kLong.
 */
#pragma once
#include <maya/MFnData.h>

class OPENMAYA_EXPORT MFnNumericData : public MFnData {
public:
    enum Type {
        kInvalid = 0,
        kBoolean,
        kByte,
        kChar,
        kShort,
        k2Short,
        k3Short,
        kLong,
        kInt = kLong,
        k2Long,
        k3Long,
        kFloat,
        k2Float,
        k3Float,
        kDouble,
        k2Double,
        k3Double,
        kLast
    };
    MFn::Type type() const override;
};
