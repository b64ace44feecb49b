// Strings and string arrays.
#include <maya/MString.h>
#include <maya/MStringArray.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Owned copy of [text, text+length), NUL-terminated; nullptr for the empty string or when memory
// runs out (the string then reads as empty rather than failing).
char* duplicate(const char* text, unsigned length) {
    // Empty strings own no buffer, so every other method treats `data_ == nullptr` as the empty
    // string and `asChar` maps it to "".
    if (!text || length == 0) return nullptr;
    char* copy = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// A null pointer counts as empty. Lengths are capped at 0xFFFFFFF0, the same bound `operator+=`
// keeps on joined lengths, so a length plus its terminator always fits.
unsigned boundedLength(const char* text) {
    if (!text) return 0;
    size_t n = std::strlen(text);
    return n > 0xFFFFFFF0u ? 0xFFFFFFF0u : static_cast<unsigned>(n);
}

} // namespace

MString::MString() : data_(nullptr), length_(0) {}

MString::MString(const char* text) : data_(nullptr), length_(0) {
    unsigned n = boundedLength(text);
    data_ = duplicate(text, n);
    // If the copy fails, the length falls back to 0 so `length_` never claims bytes that `data_`
    // does not hold.
    length_ = data_ ? n : 0;
}

// Copies exactly `length` bytes, so embedded NUL bytes are kept; a null text or a non-positive
// length gives the empty string.
MString::MString(const char* text, int length) : data_(nullptr), length_(0) {
    if (text && length > 0) {
        data_ = duplicate(text, static_cast<unsigned>(length));
        length_ = data_ ? static_cast<unsigned>(length) : 0;
    }
}

MString::MString(const MString& other) : data_(duplicate(other.data_, other.length_)), length_(0) {
    length_ = data_ ? other.length_ : 0;
}

MString::~MString() {
    std::free(data_);
}

// The new copy is made before the old buffer is freed, so self-contents survive until copied; if
// allocation fails the target ends up empty.
MString& MString::operator=(const MString& other) {
    if (this != &other) {
        char* copy = duplicate(other.data_, other.length_);
        std::free(data_);
        data_ = copy;
        length_ = copy ? other.length_ : 0;
    }
    return *this;
}

MString& MString::operator=(const char* text) {
    return *this = MString(text);
}

// Never returns null, so callers may pass the result straight to C string functions.
const char* MString::asChar() const {
    return data_ ? data_ : "";
}

unsigned MString::length() const {
    return length_;
}

MString MString::operator+(const MString& other) const {
    MString result(*this);
    result += other;
    return result;
}

MString MString::operator+(const char* other) const {
    MString result(*this);
    result += other;
    return result;
}

// Leaves the string unchanged, with no error, when the joined length would pass 0xFFFFFFF0 or
// memory runs out. For example "ab" += "cd" gives total 4, allocates five bytes, copies "abcd" and
// writes the NUL at index 4.
MString& MString::operator+=(const MString& other) {
    if (other.length_ == 0) return *this;
    if (length_ > 0xFFFFFFF0u - other.length_) return *this;
    unsigned total = length_ + other.length_;
    char* joined = static_cast<char*>(std::malloc(static_cast<size_t>(total) + 1));
    if (!joined) return *this;
    if (length_) std::memcpy(joined, data_, length_);
    std::memcpy(joined + length_, other.data_, other.length_);
    joined[total] = '\0';
    std::free(data_);
    data_ = joined;
    length_ = total;
    return *this;
}

MString& MString::operator+=(const char* other) {
    return *this += MString(other);
}

// 16 bytes hold any 32-bit int with its sign and NUL ("-2147483648" is 11 characters).
MString& MString::operator+=(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return *this += text;
}

MString& MString::operator+=(double value) {
    char text[32];
    // %.17g prints enough significant digits for the text to read back as the same double.
    std::snprintf(text, sizeof text, "%.17g", value);
    return *this += text;
}

// Compares raw bytes, so embedded NULs count; two empty strings are equal without touching their
// null buffers.
bool MString::operator==(const MString& other) const {
    return length_ == other.length_ &&
           (length_ == 0 || std::memcmp(data_, other.data_, length_) == 0);
}

bool MString::operator==(const char* other) const {
    // The C string is measured with strlen, so only its bytes up to the first NUL take part.
    unsigned n = boundedLength(other);
    return length_ == n && (n == 0 || std::memcmp(data_, other, n) == 0);
}

// Orders by bytes of the common prefix, then shorter first: "ab" < "abc" and "abc" < "abd".
bool MString::operator<(const MString& other) const {
    unsigned n = length_ < other.length_ ? length_ : other.length_;
    int c = n ? std::memcmp(data_, other.data_, n) : 0;
    return c < 0 || (c == 0 && length_ < other.length_);
}

// Empty pieces are dropped: "a,,b," split on ',' gives "a" and "b". The loop runs to i ==
// `length_` so the last piece is flushed; for the empty string that is the only step and `data_`
// is never read.
MStatus MString::split(char separator, MStringArray& pieces) const {
    pieces.clear();
    unsigned start = 0;
    for (unsigned i = 0; i <= length_; ++i) {
        if (i == length_ || data_[i] == separator) {
            if (i > start) {
                MString piece(data_ + start, static_cast<int>(i - start));
                // A piece shorter than requested means its copy failed; pieces already appended
                // stay in the array.
                if (piece.length() != i - start) return MStatus::kInsufficientMemory;
                pieces.append(piece);
            }
            start = i + 1;
        }
    }
    return MStatus::kSuccess;
}

int MString::index(char c) const {
    for (unsigned i = 0; i < length_; ++i)
        if (data_[i] == c) return static_cast<int>(i);
    return -1;
}

int MString::rindex(char c) const {
    for (unsigned i = length_; i > 0; --i)
        if (data_[i - 1] == c) return static_cast<int>(i - 1);
    return -1;
}

// The end index is inclusive and clamped to the last character; a negative start becomes 0. For
// example "hello".substring(1, 3) is "ell" and substring(3, 99) is "lo".
MString MString::substring(int start, int end) const {
    if (start < 0) start = 0;
    if (length_ == 0 || end < start || static_cast<unsigned>(start) >= length_) return MString();
    if (static_cast<unsigned>(end) >= length_) end = static_cast<int>(length_) - 1;
    return MString(data_ + start, end - start + 1);
}

MString operator+(const char* left, const MString& right) {
    return MString(left) + right;
}
