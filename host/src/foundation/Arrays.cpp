// The value arrays. Storage grows geometrically; an allocation that fails leaves the array as it
// was and reports kInsufficientMemory instead of throwing.
#include <maya/MArgList.h>
#include <maya/MDoubleArray.h>
#include <maya/MFloatArray.h>
#include <maya/MFloatPointArray.h>
#include <maya/MIntArray.h>
#include <maya/MStringArray.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace {

// Shared storage logic for the flat arrays. Each function takes the caller's data pointer, length
// and capacity by reference, so one template serves every array class that the macro below
// defines.
template <typename T> struct Store {
    // Elements are moved with malloc and memcpy and never constructed or destroyed, which is only
    // correct for trivially copyable types.
    static_assert(std::is_trivially_copyable<T>::value, "flat arrays hold plain values");

    // Ensures room for wanted elements and keeps the first length of them. Capacity starts at 8
    // and doubles until it covers wanted: from capacity 0, wanted 20 goes 8, 16, 32, and from 100,
    // wanted 101 gives 200.
    static bool reserve(T*& data, unsigned length, unsigned& capacity, unsigned wanted) {
        if (wanted <= capacity) return true;
        unsigned grown = capacity < 8 ? 8 : capacity;
        while (grown < wanted)
            grown = grown > 0x7FFFFFFFu ? wanted : grown * 2;
        // If the doubled byte count does not fit in size_t, which can happen where size_t is 32
        // bits, this retries with exactly wanted and gives up only if that is still too large.
        if (static_cast<unsigned long long>(grown) * sizeof(T) > static_cast<size_t>(-1)) {
            grown = wanted;
            if (static_cast<unsigned long long>(grown) * sizeof(T) > static_cast<size_t>(-1))
                return false;
        }
        // The old block is freed only after the new one is allocated and filled, so a failed
        // malloc leaves data, length and capacity untouched.
        T* bigger = static_cast<T*>(std::malloc(static_cast<size_t>(grown) * sizeof(T)));
        if (!bigger) return false;
        if (length) std::memcpy(static_cast<void*>(bigger), data, length * sizeof(T));
        std::free(data);
        data = bigger;
        capacity = grown;
        return true;
    }
    // Replaces the contents with count values. A larger block is sized to exactly count, with no
    // growth slack, and old contents are not carried over because they are overwritten at once. On
    // allocation failure nothing changes.
    static bool assign(T*& data, unsigned& length, unsigned& capacity, const T* values,
                       unsigned count) {
        if (count > capacity) {
            T* fresh = static_cast<T*>(std::malloc(static_cast<size_t>(count) * sizeof(T)));
            if (!fresh) return false;
            std::free(data);
            data = fresh;
            capacity = count;
        }
        if (count) std::memcpy(static_cast<void*>(data), values, count * sizeof(T));
        length = count;
        return true;
    }
    // Growing fills the new slots with fill: going from length 3 to 5 writes fill into slots 3 and
    // 4. Shrinking only lowers length and keeps the capacity.
    static MStatus setLength(T*& data, unsigned& length, unsigned& capacity, unsigned wanted,
                             const T& fill) {
        if (!reserve(data, length, capacity, wanted)) return MStatus::kInsufficientMemory;
        for (unsigned i = length; i < wanted; ++i)
            data[i] = fill;
        length = wanted;
        return MStatus::kSuccess;
    }
    static MStatus append(T*& data, unsigned& length, unsigned& capacity, const T& value) {
        // At the maximum length, length + 1 would wrap to 0, so that case is refused before
        // reserve is called.
        if (length == 0xFFFFFFFFu) return MStatus::kInsufficientMemory;
        if (!reserve(data, length, capacity, length + 1)) return MStatus::kInsufficientMemory;
        data[length++] = value;
        return MStatus::kSuccess;
    }
};

} // namespace

// Defines every out-of-line member of a flat array class in terms of Store<T>, with Zero as the
// fill when setLength grows. Constructors cannot return a status, so a failed allocation leaves
// the array empty. set checks the index against length, unlike operator[], and clear keeps the
// block for reuse.
#define FRASKEL_FLAT_ARRAY(Array, T, Zero)                                                         \
    Array::Array() : data_(nullptr), length_(0), capacity_(0) {}                                   \
    Array::Array(unsigned length, T initial) : data_(nullptr), length_(0), capacity_(0) {          \
        Store<T>::setLength(data_, length_, capacity_, length, initial);                           \
    }                                                                                              \
    Array::Array(const T* values, unsigned count) : data_(nullptr), length_(0), capacity_(0) {     \
        if (values) Store<T>::assign(data_, length_, capacity_, values, count);                    \
    }                                                                                              \
    Array::Array(const Array& other) : data_(nullptr), length_(0), capacity_(0) {                  \
        Store<T>::assign(data_, length_, capacity_, other.data_, other.length_);                   \
    }                                                                                              \
    Array::~Array() {                                                                              \
        std::free(data_);                                                                          \
    }                                                                                              \
    Array& Array::operator=(const Array& other) {                                                  \
        if (this != &other)                                                                        \
            Store<T>::assign(data_, length_, capacity_, other.data_, other.length_);               \
        return *this;                                                                              \
    }                                                                                              \
    MStatus Array::setLength(unsigned length) {                                                    \
        return Store<T>::setLength(data_, length_, capacity_, length, Zero);                       \
    }                                                                                              \
    MStatus Array::append(T value) {                                                               \
        return Store<T>::append(data_, length_, capacity_, value);                                 \
    }                                                                                              \
    MStatus Array::set(T value, unsigned index) {                                                  \
        if (index >= length_) return MStatus::kInvalidParameter;                                   \
        data_[index] = value;                                                                      \
        return MStatus::kSuccess;                                                                  \
    }                                                                                              \
    MStatus Array::clear() {                                                                       \
        length_ = 0;                                                                               \
        return MStatus::kSuccess;                                                                  \
    }

// MFloatPoint must pass the trivially-copyable static_assert in Store for this line to compile.
FRASKEL_FLAT_ARRAY(MIntArray, int, 0)
FRASKEL_FLAT_ARRAY(MFloatArray, float, 0.0f)
FRASKEL_FLAT_ARRAY(MDoubleArray, double, 0.0)
FRASKEL_FLAT_ARRAY(MFloatPointArray, MFloatPoint, MFloatPoint())

// MStringArray holds strings that own memory, so it copies element by element.
MStringArray::MStringArray() : data_(nullptr), length_(0), capacity_(0) {}

// Starts empty and delegates to operator=, so copying follows the same reuse and failure rules.
MStringArray::MStringArray(const MStringArray& other) : data_(nullptr), length_(0), capacity_(0) {
    *this = other;
}

MStringArray::~MStringArray() {
    delete[] data_;
}

MStringArray& MStringArray::operator=(const MStringArray& other) {
    if (this == &other) return *this;
    if (other.length_ > capacity_) {
        MString* fresh = new (std::nothrow) MString[other.length_];
        if (!fresh) return *this;
        delete[] data_;
        data_ = fresh;
        capacity_ = other.length_;
    }
    for (unsigned i = 0; i < other.length_; ++i)
        data_[i] = other.data_[i];
    for (unsigned i = other.length_; i < length_; ++i)
        data_[i] = MString();
    length_ = other.length_;
    return *this;
}

unsigned MStringArray::length() const {
    return length_;
}

// Grows like Store::reserve, doubling from 8. Each slot is a constructed MString, so the old
// strings are copied into the new block by assignment before the old block is deleted. Shrinking
// resets the slots from length up to the old length to empty strings and keeps the capacity.
MStatus MStringArray::setLength(unsigned length) {
    if (length > capacity_) {
        unsigned grown = capacity_ < 8 ? 8 : capacity_;
        while (grown < length)
            grown = grown > 0x3FFFFFFFu ? length : grown * 2;
        MString* fresh = new (std::nothrow) MString[grown];
        if (!fresh) return MStatus::kInsufficientMemory;
        for (unsigned i = 0; i < length_; ++i)
            fresh[i] = data_[i];
        delete[] data_;
        data_ = fresh;
        capacity_ = grown;
    }
    for (unsigned i = length; i < length_; ++i)
        data_[i] = MString();
    length_ = length;
    return MStatus::kSuccess;
}

MStatus MStringArray::append(const MString& element) {
    if (length_ == 0xFFFFFFFFu) return MStatus::kInsufficientMemory;
    MString copy(element); // element may live in this array
    // setLength may move the strings to a new block, which would leave a reference into the old
    // one dangling, so the copy taken above is what gets stored.
    MStatus status = setLength(length_ + 1);
    if (!status) return status;
    data_[length_ - 1] = copy;
    return MStatus::kSuccess;
}

MStatus MStringArray::clear() {
    return setLength(0);
}

// No bounds check: index must be below length(), and the const overload below follows the same
// rule.
MString& MStringArray::operator[](unsigned index) {
    return data_[index];
}

const MString& MStringArray::operator[](unsigned index) const {
    return data_[index];
}

// MArgList
MArgList::MArgList() : args_(new (std::nothrow) MStringArray) {}

// args_ comes from a nothrow new and may be null. Every MArgList member checks it, so a failed
// allocation acts as an empty list, and addArg refuses it with kInsufficientMemory.
MArgList::MArgList(const MArgList& other) : args_(new (std::nothrow) MStringArray) {
    if (args_ && other.args_) *args_ = *other.args_;
}

MArgList::~MArgList() {
    delete args_;
}

MArgList& MArgList::operator=(const MArgList& other) {
    if (this != &other && args_ && other.args_) *args_ = *other.args_;
    return *this;
}

unsigned MArgList::length(MStatus* ReturnStatus) const {
    if (ReturnStatus) *ReturnStatus = MStatus::kSuccess;
    return args_ ? args_->length() : 0;
}

MString MArgList::asString(unsigned index, MStatus* ReturnStatus) const {
    if (!args_ || index >= args_->length()) {
        if (ReturnStatus) *ReturnStatus = MStatus::kInvalidParameter;
        return MString();
    }
    if (ReturnStatus) *ReturnStatus = MStatus::kSuccess;
    return (*args_)[index];
}

namespace {
// Accepts text only if strtod consumes all of it: "2.5" gives 2.5, while "" and "12abc" fail.
// strtod allows leading whitespace, but trailing characters fail the end check.
bool parseNumber(const MString& text, double& value) {
    const char* s = text.asChar();
    if (!*s) return false;
    char* end = nullptr;
    value = std::strtod(s, &end);
    return end && *end == '\0';
}
} // namespace

// Reads the argument as a double, then rejects values outside the int range with
// kInvalidParameter, and NaN too, since it fails both comparisons. In-range values are truncated
// toward zero, so "-2.9" gives -2 and "3e9" fails. If asDouble fails, its 0.0 passes the range
// check, so the result is 0 with asDouble's failure status.
int MArgList::asInt(unsigned index, MStatus* ReturnStatus) const {
    double value = asDouble(index, ReturnStatus);
    if (!(value >= -2147483648.0 && value <= 2147483647.0)) {
        if (ReturnStatus) *ReturnStatus = MStatus::kInvalidParameter;
        return 0;
    }
    return static_cast<int>(value);
}

// An index at or past length() gets kInvalidParameter from asString, and a string that does not
// parse gets kInvalidParameter here. Every failure returns 0.0.
double MArgList::asDouble(unsigned index, MStatus* ReturnStatus) const {
    MStatus status;
    MString text = asString(index, &status);
    double value = 0.0;
    if (status && !parseNumber(text, value)) status = MStatus::kInvalidParameter;
    if (ReturnStatus) *ReturnStatus = status;
    return status ? value : 0.0;
}

// Arguments are stored as text and parsed only when read through asInt or asDouble.
MStatus MArgList::addArg(const MString& arg) {
    if (!args_) return MStatus::kInsufficientMemory;
    return args_->append(arg);
}
