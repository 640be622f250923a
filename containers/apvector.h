// apvector: a one-dimensional array of itemType whose length changes only by
// resize or assignment, with a bounds check on every subscript.
//
// Each vector owns its array, taken with array new and given back with array
// delete; copies and assignments allocate a fresh array and copy element by
// element. Fresh elements are default-initialised (indeterminate for char).
// A bad index writes "Illegal vector index: K max index = M" on std::cerr and
// exits with status 1.
//
// Sizes: 0 to 32767; any other size prints "Illegal vector size: N" and exits 1 before allocating.
#ifndef APVECTOR_H
#define APVECTOR_H

#include <cstdlib>
#include <iostream>

template <class itemType>
class apvector {
public:
    apvector();
    apvector(int size);
    apvector(int size, const itemType& fillValue);
    apvector(const apvector& vec);
    ~apvector();

    apvector& operator=(const apvector& rhs);

    int length() const;

    itemType& operator[](int k);
    const itemType& operator[](int k) const;

    void resize(int newSize);

private:
    static int checkedSize(int size);
    void checkIndex(int k) const;

    int mySize;        // number of elements, 0 to 32767
    itemType* myList;  // exactly mySize elements; null only for a default vector
};

template <class itemType>
apvector<itemType>::apvector() : mySize(0), myList(nullptr) {}

template <class itemType>
apvector<itemType>::apvector(int size) : mySize(checkedSize(size)), myList(new itemType[mySize]) {}

template <class itemType>
apvector<itemType>::apvector(int size, const itemType& fillValue) : apvector(size) {
    for (int k = 0; k < mySize; ++k) {
        myList[k] = fillValue;
    }
}

template <class itemType>
apvector<itemType>::apvector(const apvector& vec)
    : mySize(vec.mySize), myList(new itemType[vec.mySize]) {
    for (int k = 0; k < mySize; ++k) {
        myList[k] = vec.myList[k];
    }
}

template <class itemType>
apvector<itemType>::~apvector() {
    delete[] myList;
}

// The array is replaced on every assignment between two vectors, even of the
// same length. The new array is filled before the old one is released.
template <class itemType>
apvector<itemType>& apvector<itemType>::operator=(const apvector& rhs) {
    if (this == &rhs) {
        return *this;
    }
    itemType* newList = new itemType[rhs.mySize];
    for (int k = 0; k < rhs.mySize; ++k) {
        newList[k] = rhs.myList[k];
    }
    delete[] myList;
    myList = newList;
    mySize = rhs.mySize;
    return *this;
}

template <class itemType>
int apvector<itemType>::length() const {
    return mySize;
}

template <class itemType>
itemType& apvector<itemType>::operator[](int k) {
    checkIndex(k);
    return myList[k];
}

template <class itemType>
const itemType& apvector<itemType>::operator[](int k) const {
    checkIndex(k);
    return myList[k];
}

// Keeps the first min(old, new) elements; added elements are fresh. A new
// array is made even when the length does not change.
template <class itemType>
void apvector<itemType>::resize(int newSize) {
    checkedSize(newSize);
    const int numToCopy = newSize < mySize ? newSize : mySize;
    itemType* newList = new itemType[newSize];
    for (int k = 0; k < numToCopy; ++k) {
        newList[k] = myList[k];
    }
    delete[] myList;
    myList = newList;
    mySize = newSize;
}

template <class itemType>
int apvector<itemType>::checkedSize(int size) {
    if (size < 0 || size > 32767) {
        std::cerr << "Illegal vector size: " << size << std::endl;
        std::exit(1);
    }
    return size;
}

template <class itemType>
void apvector<itemType>::checkIndex(int k) const {
    if (k < 0 || k >= mySize) {
        std::cerr << "Illegal vector index: " << k << " max index = " << mySize - 1 << std::endl;
        std::exit(1);
    }
}

#endif
