// apmatrix: a two-dimensional array of itemType, held as a vector of row
// vectors, with a bounds check on the row subscript; m[r][c] reaches a cell.
//
// Copies are deep (every row is copied) and the row table frees every row.
// A bad row index writes "Illegal matrix index: K max index = M" on std::cerr
// and exits with status 1; a bad column index is caught by the row, with the
// vector's message.
//
// Sizes: 0 to 32767 each; others print "Illegal matrix size: R x C" and exit 1, changing nothing.
#ifndef APMATRIX_H
#define APMATRIX_H

#include <cstdlib>
#include <iostream>

#include "apvector.h"

template <class itemType>
class apmatrix {
public:
    apmatrix();
    apmatrix(int rows, int cols);
    apmatrix(int rows, int cols, const itemType& fillValue);
    apmatrix(const apmatrix& mat);
    ~apmatrix();

    apmatrix& operator=(const apmatrix& rhs);

    int numrows() const;
    int numcols() const;

    apvector<itemType>& operator[](int k);
    const apvector<itemType>& operator[](int k) const;

    void resize(int newRows, int newCols);

private:
    void checkIndex(int k) const;

    int myRows;  // number of rows, the length of myMatrix
    int myCols;  // number of columns, the length of every row
    apvector<apvector<itemType>> myMatrix;
};

template <class itemType>
apmatrix<itemType>::apmatrix() : myRows(0), myCols(0), myMatrix(0) {}

template <class itemType>
apmatrix<itemType>::apmatrix(int rows, int cols) : myRows(0), myCols(0), myMatrix(0) {
    resize(rows, cols);
}

template <class itemType>
apmatrix<itemType>::apmatrix(int rows, int cols, const itemType& fillValue) : apmatrix(rows, cols) {
    for (int j = 0; j < myRows; ++j) {
        for (int k = 0; k < myCols; ++k) {
            (*this)[j][k] = fillValue;
        }
    }
}

// The row table's copy constructor copies each row with the row's own
// assignment, a deep copy.
template <class itemType>
apmatrix<itemType>::apmatrix(const apmatrix& mat)
    : myRows(mat.myRows), myCols(mat.myCols), myMatrix(mat.myMatrix) {}

template <class itemType>
apmatrix<itemType>::~apmatrix() = default;

template <class itemType>
apmatrix<itemType>& apmatrix<itemType>::operator=(const apmatrix& rhs) {
    if (this == &rhs) {
        return *this;
    }
    myMatrix.resize(rhs.myRows);
    myRows = rhs.myRows;
    myCols = rhs.myCols;
    for (int k = 0; k < myRows; ++k) {
        myMatrix[k] = rhs.myMatrix[k];
    }
    return *this;
}

template <class itemType>
int apmatrix<itemType>::numrows() const {
    return myRows;
}

template <class itemType>
int apmatrix<itemType>::numcols() const {
    return myCols;
}

template <class itemType>
apvector<itemType>& apmatrix<itemType>::operator[](int k) {
    checkIndex(k);
    return myMatrix[k];
}

template <class itemType>
const apvector<itemType>& apmatrix<itemType>::operator[](int k) const {
    checkIndex(k);
    return myMatrix[k];
}

// Cell (r, c) keeps its value when both lay inside the old dimensions; every
// other cell is fresh.
template <class itemType>
void apmatrix<itemType>::resize(int newRows, int newCols) {
    if (newRows < 0 || newRows > 32767 || newCols < 0 || newCols > 32767) {
        std::cerr << "Illegal matrix size: " << newRows << " x " << newCols << std::endl;
        std::exit(1);
    }
    myMatrix.resize(newRows);
    for (int k = 0; k < newRows; ++k) {
        myMatrix[k].resize(newCols);
    }
    myRows = newRows;
    myCols = newCols;
}

template <class itemType>
void apmatrix<itemType>::checkIndex(int k) const {
    if (k < 0 || k >= myRows) {
        std::cerr << "Illegal matrix index: " << k << " max index = " << myRows - 1 << std::endl;
        std::exit(1);
    }
}

#endif
