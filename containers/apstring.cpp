#include "apstring.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string_view>

#include "apassert.h"

namespace {

// Lengths are signed 16-bit values, so this is the longest text a string holds.
constexpr int maxLength = 32767;

[[noreturn]] void tooLong(long long length) {
    std::cerr << "apstring too long: " << length << " characters, limit " << maxLength << std::endl;
    std::exit(1);
}

// The white space that ends a word; fixed here so that no locale can widen it.
bool isWhiteSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

// Byte order with bytes taken as 0 to 255; a prefix orders before the longer text.
int compare(const apstring& lhs, const apstring& rhs) {
    const int shorter = lhs.length() < rhs.length() ? lhs.length() : rhs.length();
    const int result = std::memcmp(lhs.c_str(), rhs.c_str(), shorter);
    if (result != 0) {
        return result;
    }
    return lhs.length() - rhs.length();
}

}  // namespace

apstring::apstring() : myLength(0), myCapacity(1), myCstring(new char[1]) { myCstring[0] = '\0'; }

apstring::apstring(const char* s) {
    apassert(s != 0);  // NOLINT(modernize-use-nullptr): the report reads "s != 0"
    const std::size_t len = std::strlen(s);
    if (len > static_cast<std::size_t>(maxLength)) {
        tooLong(static_cast<long long>(len));
    }
    myLength = static_cast<int>(len);
    myCapacity = myLength + 1;
    myCstring = new char[myCapacity];
    std::memcpy(myCstring, s, myCapacity);
}

apstring::apstring(const apstring& str) : apstring(str.myCstring, str.myLength) {}

apstring::apstring(const char* text, int count)
    : myLength(count), myCapacity(count + 1), myCstring(new char[count + 1]) {
    std::memcpy(myCstring, text, count);
    myCstring[count] = '\0';
}

apstring::~apstring() { delete[] myCstring; }

apstring& apstring::operator=(const apstring& rhs) {
    if (this == &rhs) {
        return *this;
    }
    if (myCapacity < rhs.myLength + 1) {
        char* newBuffer = new char[rhs.myLength + 1];
        delete[] myCstring;
        myCstring = newBuffer;
        myCapacity = rhs.myLength + 1;
    }
    myLength = rhs.myLength;
    std::memcpy(myCstring, rhs.myCstring, myLength + 1);
    return *this;
}

apstring& apstring::operator=(const char* s) {
    apassert(s != 0);  // NOLINT(modernize-use-nullptr): the report reads "s != 0"
    const std::size_t len = std::strlen(s);
    if (len > static_cast<std::size_t>(maxLength)) {
        tooLong(static_cast<long long>(len));
    }
    const int newLength = static_cast<int>(len);
    if (myCapacity < newLength + 1) {
        // s cannot lie in our own buffer here: it would be short enough to fit.
        char* newBuffer = new char[newLength + 1];
        delete[] myCstring;
        myCstring = newBuffer;
        myCapacity = newLength + 1;
    }
    // s may point into our own buffer (s = s.c_str() + 1), hence memmove.
    std::memmove(myCstring, s, newLength + 1);
    myLength = newLength;
    return *this;
}

apstring& apstring::operator=(char ch) {
    if (myCapacity < 2) {
        char* newBuffer = new char[2];
        delete[] myCstring;
        myCstring = newBuffer;
        myCapacity = 2;
    }
    myLength = 1;
    myCstring[0] = ch;
    myCstring[1] = '\0';
    return *this;
}

int apstring::length() const { return myLength; }

const char* apstring::c_str() const { return myCstring; }

void apstring::checkIndex(int k) const {
    if (k < 0 || k >= myLength) {
        std::cerr << "index out of range: " << k
                  << " string: " << std::string_view(myCstring, myLength) << std::endl;
        std::exit(1);
    }
}

char& apstring::operator[](int k) {
    checkIndex(k);
    return myCstring[k];
}

char apstring::operator[](int k) const {
    checkIndex(k);
    return myCstring[k];
}

// Appends count bytes of text. A single character doubles the buffer when it
// must grow, so building a text one character at a time reallocates rarely;
// longer text makes it exactly big enough. text may be this string's own
// buffer (s += s): it is read before the old buffer is released.
void apstring::append(const char* text, int count) {
    const int newLength = myLength + count;
    if (newLength > maxLength) {
        tooLong(newLength);
    }
    if (newLength >= myCapacity) {
        int newCapacity = newLength + 1;
        if (count == 1) {
            newCapacity *= 2;
        }
        if (newCapacity > maxLength + 1) {
            newCapacity = maxLength + 1;
        }
        char* newBuffer = new char[newCapacity];
        std::memcpy(newBuffer, myCstring, myLength);
        std::memcpy(newBuffer + myLength, text, count);
        delete[] myCstring;
        myCstring = newBuffer;
        myCapacity = newCapacity;
    } else {
        std::memcpy(myCstring + myLength, text, count);
    }
    myLength = newLength;
    myCstring[myLength] = '\0';
}

apstring& apstring::operator+=(const apstring& str) {
    append(str.myCstring, str.myLength);
    return *this;
}

apstring& apstring::operator+=(char ch) {
    append(&ch, 1);
    return *this;
}

apstring apstring::substr(int pos, int len) const {
    if (pos < 0) {
        pos = 0;
    }
    if (pos >= myLength || len <= 0) {
        return apstring();
    }
    // Compared this way round, pos + len cannot overflow.
    const int count = len > myLength - pos ? myLength - pos : len;
    return apstring(myCstring + pos, count);
}

int apstring::find(const apstring& str) const {
    const int len = str.myLength;
    for (int k = 0; k <= myLength - len; ++k) {
        if (std::memcmp(myCstring + k, str.myCstring, len) == 0) {
            return k;
        }
    }
    return npos;
}

int apstring::find(char ch) const {
    for (int k = 0; k < myLength; ++k) {
        if (myCstring[k] == ch) {
            return k;
        }
    }
    return npos;
}

apstring operator+(const apstring& lhs, const apstring& rhs) {
    apstring result(lhs);
    result += rhs;
    return result;
}

apstring operator+(char ch, const apstring& str) {
    apstring result;
    result = ch;
    result += str;
    return result;
}

apstring operator+(const apstring& str, char ch) {
    apstring result(str);
    result += ch;
    return result;
}

bool operator==(const apstring& lhs, const apstring& rhs) { return compare(lhs, rhs) == 0; }
bool operator!=(const apstring& lhs, const apstring& rhs) { return !(lhs == rhs); }
bool operator<(const apstring& lhs, const apstring& rhs) { return compare(lhs, rhs) < 0; }
bool operator<=(const apstring& lhs, const apstring& rhs) { return !(rhs < lhs); }
bool operator>(const apstring& lhs, const apstring& rhs) { return rhs < lhs; }
bool operator>=(const apstring& lhs, const apstring& rhs) { return !(lhs < rhs); }

// Written as a character array is, with the stream's width and fill, but by
// length so that a NUL inside the text is written too.
std::ostream& operator<<(std::ostream& os, const apstring& str) {
    return os << std::string_view(str.c_str(), str.length());
}

// Reads one word: leading white space is skipped when the stream skips white
// space (the default); the white space that ends the word is left unread.
std::istream& operator>>(std::istream& is, apstring& str) {
    str = "";
    char ch;
    if (is.flags() & std::ios_base::skipws) {
        while (is.get(ch) && isWhiteSpace(ch)) {
        }
    } else {
        is.get(ch);
    }
    if (!is) {
        return is;
    }
    str += ch;
    while (is.get(ch) && !isWhiteSpace(ch)) {
        str += ch;
    }
    if (is) {
        is.putback(ch);
    }
    return is;
}

// Reads up to the next line feed, which is consumed and not stored.
std::istream& getline(std::istream& is, apstring& str) {
    str = "";
    char ch;
    while (is.get(ch) && ch != '\n') {
        str += ch;
    }
    return is;
}
