/*
 * Exercises apmatrix through construction, copying, assignment, resizing and its fatal errors.
 * Most checks fill a matrix with numbers derived from the cell positions and then look for the
 * same numbers, so a moved or lost cell shows. The bad-index and bad-size cases run in child
 * processes, since the matrix answers them with a message and exit code 1.
 */
#include "apmatrix.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

using ::testing::ExitedWithCode;

namespace {

// A matrix whose every cell holds a value made from its position.
apmatrix<int> numbered(int rows, int cols) {
    // The values stay distinct as long as there are at most 100 columns: cell (1, 1) holds 101,
    // cell (2, 3) holds 203.
    apmatrix<int> m(rows, cols);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            m[r][c] = 100 * r + c;
        }
    }
    return m;
}

// Goes by the matrix's own dimensions, so a matrix of the wrong shape can still pass, and one
// without rows always does. Callers that care about the shape check it separately.
bool holdsNumbers(const apmatrix<int>& m) {
    for (int r = 0; r < m.numrows(); ++r) {
        // Comes before the cells are read, because an index past a short row would end the process
        // and not just fail the test.
        if (m[r].length() != m.numcols()) {
            return false;
        }
        for (int c = 0; c < m.numcols(); ++c) {
            if (m[r][c] != 100 * r + c) {
                return false;
            }
        }
    }
    return true;
}

// The room grid is handed to its drawing code by value, as the game does.
int countWalls(apmatrix<char> grid) {
    // The bounds are fixed, so the grid must be at least 20 by 10. The first index is x and the
    // second y.
    int walls = 0;
    for (int x = 0; x < 20; ++x) {
        for (int y = 0; y < 10; ++y) {
            walls += grid[x][y] == 'X';
        }
    }
    // Changes the parameter's own copy; the caller then checks that its corner is still 'X'.
    grid[0][0] = '?';
    return walls;
}

void markExitHandler() { (void)::write(2, "[exit handlers ran]\n", 20); }

}  // namespace

TEST(ApmatrixTest, Construction) {
    const apmatrix<char> empty;
    EXPECT_EQ(empty.numrows(), 0);
    EXPECT_EQ(empty.numcols(), 0);

    const apmatrix<char> dots(2, 3, '.');
    ASSERT_EQ(dots.numrows(), 2);
    ASSERT_EQ(dots.numcols(), 3);
    for (int r = 0; r < 2; ++r) {
        ASSERT_EQ(dots[r].length(), 3);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(dots[r][c], '.');
        }
    }

    // The column count is kept even though there is no row to carry it.
    const apmatrix<char> noRows(0, 5);
    EXPECT_EQ(noRows.numrows(), 0);
    EXPECT_EQ(noRows.numcols(), 5);
}

TEST(ApmatrixTest, RoomGridAsTheGameUsesIt) {
    apmatrix<char> level(20, 10);
    for (int x = 0; x < 20; ++x) {
        for (int y = 0; y < 10; ++y) {
            level[x][y] = (x == 0 || x == 19 || y == 0 || y == 9) ? 'X' : ' ';
        }
    }
    // Two openings in the border: one becomes a blank, the other a '$', and neither counts as a
    // wall.
    level[1][0] = ' ';
    level[18][9] = '$';
    // Two sides of 20 cells, two sides of the 8 cells left between them, less the two openings:
    // 54.
    EXPECT_EQ(countWalls(level), 2 * 20 + 2 * 8 - 2);
    EXPECT_EQ(level[0][0], 'X');
    EXPECT_EQ(level[19][9], 'X');
    EXPECT_EQ(level[18][9], '$');
}

TEST(ApmatrixTest, CopiesAndAssignmentsAreIndependent) {
    apmatrix<int> source = numbered(3, 4);
    apmatrix<int> copy(source);
    // Starts as 1 x 1, so the assignment has to change the shape as well as the cells.
    apmatrix<int> assigned(1, 1, -1);
    assigned = source;
    copy[0][0] = -1;
    assigned[2][3] = -1;
    EXPECT_TRUE(holdsNumbers(source));
    EXPECT_EQ(copy[0][0], -1);
    EXPECT_EQ(assigned[2][3], -1);
    // Different addresses in a row that was not written to show that the rows are not shared until
    // the first change.
    EXPECT_NE(&copy[1][0], &source[1][0]);
    EXPECT_NE(&assigned[1][0], &source[1][0]);
}

TEST(ApmatrixTest, AssignmentTakesTheSourceDimensions) {
    apmatrix<int> small = numbered(2, 3);
    small = numbered(4, 5);
    EXPECT_EQ(small.numrows(), 4);
    EXPECT_EQ(small.numcols(), 5);
    EXPECT_TRUE(holdsNumbers(small));

    // The same object now shrinks; rows or columns left over from the 4 x 5 shape would show in
    // its dimensions.
    small = numbered(1, 2);
    EXPECT_EQ(small.numrows(), 1);
    EXPECT_EQ(small.numcols(), 2);
    EXPECT_TRUE(holdsNumbers(small));

    apmatrix<int> m = numbered(2, 2);
    // Assigning a matrix to itself must not release the cells before they have been copied.
    const apmatrix<int>& alias = m;
    m = alias;
    EXPECT_EQ(m.numrows(), 2);
    EXPECT_TRUE(holdsNumbers(m));
}

TEST(ApmatrixTest, ResizeKeepsTheCellsInsideBothShapes) {
    // Going from 2 x 3 to 3 x 2 loses column 2 and gains row 2. The 2 x 2 block common to both
    // shapes must survive; nothing is expected of the values in the new cells.
    apmatrix<int> m = numbered(2, 3);
    m.resize(3, 2);
    ASSERT_EQ(m.numrows(), 3);
    ASSERT_EQ(m.numcols(), 2);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(m[r].length(), 2);
    }
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(m[r][c], 100 * r + c);
        }
    }

    // Drops a row and widens the others in one step; 101 is still the number of cell (1, 1).
    m.resize(2, 4);
    EXPECT_EQ(m[1][1], 101);
    EXPECT_EQ(m[1].length(), 4);

    m.resize(0, 0);
    EXPECT_EQ(m.numrows(), 0);
    EXPECT_EQ(m.numcols(), 0);
}

// The exit handler's mark after the message shows an ordinary exit, unlike a failed apassert,
// which skips the handlers.
TEST(ApmatrixDeathTest, BadRowIndexReportsAndExitsThroughTheNormalPath) {
    EXPECT_EXIT(
        {
            std::atexit(markExitHandler);
            apmatrix<char> level(20, 10);
            level[20][0] = 'x';
        },
        ExitedWithCode(1), "^Illegal matrix index: 20 max index = 19\n\\[exit handlers ran\\]\n$");
}

TEST(ApmatrixDeathTest, BadIndexMessages) {
    apmatrix<char> level(20, 10);
    const apmatrix<char>& constant = level;
    EXPECT_EXIT(level[-1][0], ExitedWithCode(1), "^Illegal matrix index: -1 max index = 19\n$");
    // The row is valid here, so the complaint comes from the row's own check and speaks of a
    // vector index.
    EXPECT_EXIT(level[0][10], ExitedWithCode(1), "^Illegal vector index: 10 max index = 9\n$");
    EXPECT_EXIT(constant[20], ExitedWithCode(1), "^Illegal matrix index: 20 max index = 19\n$");
    EXPECT_EXIT(constant[19][-1], ExitedWithCode(1), "^Illegal vector index: -1 max index = 9\n$");
    // An empty matrix has no valid index, so the reported maximum is 0 - 1 = -1.
    EXPECT_EXIT(apmatrix<char>()[0], ExitedWithCode(1),
                "^Illegal matrix index: 0 max index = -1\n$");
    // The resize happens in the child process; the parent's level keeps its 20 rows.
    EXPECT_EXIT(
        {
            level.resize(0, 0);
            level[0];
        },
        ExitedWithCode(1), "^Illegal matrix index: 0 max index = -1\n$");
}

// Either dimension is enough for a rejection, and the message gives both. 32768 is the first value
// above the limit, and resize applies the same check as the constructors.
TEST(ApmatrixDeathTest, DimensionsOutsideZeroTo32767AreRejected) {
    EXPECT_EXIT(apmatrix<char> m(-1, 3), ExitedWithCode(1), "^Illegal matrix size: -1 x 3\n$");
    EXPECT_EXIT(apmatrix<char> m(3, -1, '.'), ExitedWithCode(1), "^Illegal matrix size: 3 x -1\n$");
    EXPECT_EXIT(apmatrix<char> m(2, 32768), ExitedWithCode(1),
                "^Illegal matrix size: 2 x 32768\n$");
    EXPECT_EXIT(
        {
            apmatrix<char> m(2, 2);
            m.resize(2, -5);
        },
        ExitedWithCode(1), "^Illegal matrix size: 2 x -5\n$");
}
