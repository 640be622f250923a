// apstring: the game's text type, a growable string of 8-bit characters.
//
// Every string owns a NUL-terminated buffer taken with array new (one byte for
// the empty string); copies are deep and copy constructors give a buffer of
// exactly length + 1 bytes. Appending one character doubles the buffer when it
// must grow (capacities 1, 4, 10, 22, 46, ...), longer text takes exactly what
// it needs, assignment keeps the buffer when it is big enough, and no buffer
// ever shrinks. A bad index writes "index out of range: ..." on std::cerr and
// exits with status 1; a null text pointer fails apassert (status 3).
//
// Words read by >> end at exactly space, \t, \n, \v, \f and \r, whatever the locale.
//
// Length: at most 32767 characters; going past prints "apstring too long: ..." and exits 1.
// NUL: a NUL inside a string is carried faithfully (copied, compared, searched, written by length).
#ifndef APSTRING_H
#define APSTRING_H

#include <iosfwd>

// The result of find when nothing is found.
inline constexpr int npos = -1;

class apstring {
public:
    apstring();
    apstring(const char* s);
    apstring(const apstring& str);
    ~apstring();

    apstring& operator=(const apstring& rhs);
    apstring& operator=(const char* s);
    apstring& operator=(char ch);

    int length() const;
    const char* c_str() const;

    char& operator[](int k);
    char operator[](int k) const;

    apstring& operator+=(const apstring& str);
    apstring& operator+=(char ch);

    apstring substr(int pos, int len) const;
    int find(const apstring& str) const;
    int find(char ch) const;

private:
    apstring(const char* text, int count);  // copies count bytes of text
    void append(const char* text, int count);
    void checkIndex(int k) const;

    int myLength;    // number of characters, 0 to 32767
    int myCapacity;  // bytes in myCstring, at least myLength + 1
    char* myCstring;
};

apstring operator+(const apstring& lhs, const apstring& rhs);
apstring operator+(char ch, const apstring& str);
apstring operator+(const apstring& str, char ch);

bool operator==(const apstring& lhs, const apstring& rhs);
bool operator!=(const apstring& lhs, const apstring& rhs);
bool operator<(const apstring& lhs, const apstring& rhs);
bool operator<=(const apstring& lhs, const apstring& rhs);
bool operator>(const apstring& lhs, const apstring& rhs);
bool operator>=(const apstring& lhs, const apstring& rhs);

std::ostream& operator<<(std::ostream& os, const apstring& str);
std::istream& operator>>(std::istream& is, apstring& str);
std::istream& getline(std::istream& is, apstring& str);

#endif
